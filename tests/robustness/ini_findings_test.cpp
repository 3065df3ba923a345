// Inputs the INI fuzzer found, kept as cases: an edit must read back and leave every other
// entry as it was.
#include <gtest/gtest.h>

#include <string>

#include "ini_file.h"
#include "test_files.h"

namespace {

struct EditCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* otherSection;  // an entry that must keep its value
    const char* otherKey;
    const char* otherValue;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

const EditCase kCases[] = {
    // The last line ends in a lone carriage return (a file cut inside "\r\n"): a key added
    // to that section used to join the line and change its value.
    {"LastLineEndsInCarriageReturn", "[Morvent]\r\nTInterval=5\r", "Morvent", "AutoSending",
     "Morvent", "TInterval", "5"},
    {"LastHeaderEndsInCarriageReturn", "[time]\r\nlast=1\r\n[Morvent]\r", "Morvent", "ID", "time",
     "last", "1"},
    // Without one line feed the whole text is the header line of [time].
    {"OnlyCarriageReturns", "[time]\rlast=\"3\"\r[Morvent]\rTInterval=5\r", "time", "deg",
     "Morvent", "TInterval", ""},
};

class FuzzFinding : public testing::TestWithParam<EditCase> {};

TEST_P(FuzzFinding, EditReadsBackAndKeepsTheOtherEntries) {
    const EditCase& c = GetParam();
    ASSERT_EQ(ini::FindValue(c.content, c.otherSection, c.otherKey), c.otherValue);
    const std::string edited = ini::WithValue(c.content, c.section, c.key, "fz7");
    EXPECT_EQ(ini::FindValue(edited, c.section, c.key), "fz7");
    EXPECT_EQ(ini::FindValue(edited, c.otherSection, c.otherKey), c.otherValue);
    EXPECT_EQ(edited.rfind(c.content, 0), 0u) << "every byte before stays as it was";
}

TEST_P(FuzzFinding, TheSameThroughTheFile) {
    const EditCase& c = GetParam();
    capture_test::TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    capture_test::WriteBytes(path, c.content);
    ASSERT_TRUE(ini::WriteProfileString(path, c.section, c.key, "fz7"));
    EXPECT_EQ(ini::ReadProfileString(path, c.section, c.key), "fz7");
    EXPECT_EQ(ini::ReadProfileString(path, c.otherSection, c.otherKey), c.otherValue);
}

INSTANTIATE_TEST_SUITE_P(Ini, FuzzFinding, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
