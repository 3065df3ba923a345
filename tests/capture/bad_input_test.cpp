// Files no station should write: every read still gives a text, the request keeps its
// fifteen pieces, and nothing in a value can add a query key.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <vector>

#include "fake_clock.h"
#include "profile_files.h"
#include "snapshot.h"
#include "test_files.h"

namespace {

using capture_test::TempFolder;

// Feeds damaged station files through the snapshot reader and damaged settings files through the
// settings writer. Cases builds the inputs, several by spoiling one spot in the good entries
// below, and both parameterised tests run on the same list. The first test checks lengths,
// encoding and the date; the second writes two keys on top and reads them back. Two single tests
// follow a NUL byte and an overlong value to their exact results.
const std::string kEntries =
    "[time]\r\nlast_actualisation=\"3482476800\"\r\n"
    "[wind_direction]\r\ndeg=\"247.5\"\r\nname=\"WSW\"\r\n"
    "[wind_speed]\r\nmph=\"7.0\"\r\nkmh=\"11.2\"\r\n"
    "[outdoor_humidity]\r\npercent=\"54\"\r\n"
    "[outdoor_temperature]\r\ndeg_F=\"70.7\"\r\ndeg_C=\"21.5\"\r\n"
    "[rain_1h]\r\ninch=\"0.01\"\r\nmm=\"0.3\"\r\n"
    "[rain_24h]\r\ninch=\"0.17\"\r\nmm=\"4.2\"\r\n"
    "[pressure_relative]\r\ninHg=\"29.98\"\r\nhpa=\"1015.2\"\r\n"
    "[dewpoint]\r\ndeg_F=\"53.4\"\r\ndeg_C=\"11.9\"\r\n";

// The fixed seed gives the same bytes in each run with a given standard library, so a failure can
// be repeated. An empty alphabet means that bytes of all values may occur.
std::string Random(std::size_t size, std::string_view alphabet, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> pick(0, 255);
    std::string out(size, '\0');
    for (char& c : out) {
        const int b = pick(gen);
        c = alphabet.empty() ? static_cast<char>(b) : alphabet[b % alphabet.size()];
    }
    return out;
}

// The wanted entries come after 4 MiB of filler sections, so a reader that stops early would lose
// the date the case expects.
std::string Huge() {
    std::string text;
    for (int i = 0; text.size() < 4 * 1024 * 1024; ++i) {
        text += "[filler" + std::to_string(i) + "]\r\nvalue=\"" + std::to_string(i) + "\"\r\n";
    }
    return text + kEntries;
}

struct BadCase {
    const char* name;
    std::string bytes;
    // Where a date is expected it comes from last_actualisation, which counts seconds from 1900:
    // 3482476800 less 2208988800 is Unix time 1273488000, or 2010-05-10 10:40:00 UTC.
    const char* dateutc;  // nullptr: any date text or none
};

std::vector<BadCase> Cases() {
    // The length is given because the text holds a NUL, at which the constructor would otherwise
    // stop.
    const std::string syntax("[]=\r\n\"'; #abc\0\xff", 15);
    std::string withNul = kEntries;
    // The literal is split because \07 would be read as one octal escape. The size 6 counts two
    // digits, the NUL and "7.5".
    withNul.replace(withNul.find("247.5"), 5,
                    std::string("24\0"
                                "7.5",
                                6));
    std::string noEquals = kEntries;
    for (char& c : noEquals) c = c == '=' ? ' ' : c;
    std::string unterminated = kEntries;
    // Removes each closing bracket, so headers read "[time" and still have to open their section.
    for (std::size_t at; (at = unterminated.find("]")) != std::string::npos;) {
        unterminated.erase(at, 1);
    }
    // A second [time] section with a value of 100000 digits follows the good one. The expected
    // date is that of the first, so the earlier entry has to win.
    std::string longLines = std::string(2 * 1024 * 1024, 'x') + "\r\n" + kEntries +
                            "[time]\r\nlast_actualisation=" + std::string(100000, '7') + "\r\n";
    // The 11 characters replaced are deg= and the quoted number, so the new value has no quotes.
    longLines.replace(longLines.find("deg=\"247.5\""), 11, "deg=" + std::string(100000, 'd'));
    std::string carriageReturns = kEntries;
    // The pairs of carriage return and line feed become two carriage returns, which leaves an
    // empty line between the entries.
    for (char& c : carriageReturns) c = c == '\n' ? '\r' : c;
    return {
        {"Empty", "", ""},
        {"BinaryGarbage", Random(64 * 1024, "", 1), nullptr},
        {"GarbageOfSyntax", Random(64 * 1024, syntax, 2), nullptr},
        {"NulBytes", withNul, "2010-05-10 10:40:00"},
        {"FourMegabytes", Huge(), "2010-05-10 10:40:00"},
        {"NoEquals", noEquals, ""},
        {"UnterminatedSections", unterminated, "2010-05-10 10:40:00"},
        {"VeryLongLines", longLines, "2010-05-10 10:40:00"},
        // Old Mac line ends are line ends.
        {"OnlyCarriageReturns", carriageReturns, "2010-05-10 10:40:00"},
        {"OnlyNuls", std::string(4096, '\0'), ""},
    };
}

// Accepts unreserved URL characters and percent signs followed by two hex digits. In "24%007.5"
// the percent sign takes the two zeros with it and the check goes on at the 7. A percent sign cut
// off at the end fails, and an empty text passes.
bool EncodedOnly(std::string_view v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) continue;
        const auto hex = [&](std::size_t at) {
            // The bound is tested first, so a percent sign near the end reads nothing past the
            // text. The cast is needed because isxdigit is undefined for negative char values.
            return at < v.size() && std::isxdigit(static_cast<unsigned char>(v[at]));
        };
        if (c != '%' || !hex(i + 1) || !hex(i + 2)) {
            return false;
        }
        i += 2;
    }
    return true;
}

class BadInputTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, SnapshotStillReads) {
    TempFolder dir;
    capture_test::WriteBytes(dir.File("currdat.lst"), GetParam().bytes);
    capture_test::FakeClock clock({10, 0, 0}, {12, 0, 0});
    const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);

    EXPECT_LE(snap.values.stationTime.size(), 254u);
    for (const auto& v : snap.values.service) {
        EXPECT_LE(v.size(), 254u);
        // Whatever the file holds, a value travels as one encoded query value.
        EXPECT_TRUE(EncodedOnly(snapshot::PercentEncode(v))) << v;
    }
    for (const auto& v : snap.values.metric) EXPECT_LE(v.size(), 254u);
    if (GetParam().dateutc != nullptr) {
        EXPECT_EQ(snap.values.dateutc, GetParam().dateutc);
    } else {
        // For random bytes either no date or one of full length will do: 2010-05-10 10:40:00 has
        // 19 characters.
        EXPECT_TRUE(snap.values.dateutc.empty() || snap.values.dateutc.size() == 19u);
    }
}

// The damaged bytes are already in the settings file when the first key is written. Both keys are
// written before either is read, so the second write must not spoil the first.
TEST_P(BadInputTest, SettingsWriteOnTopStillReadsBack) {
    TempFolder dir;
    const profile_files::Places places{dir.path(), "morvent", dir.File("keys"), ""};
    const std::string cfg = profile_files::SettingsFilePath(places);
    capture_test::WriteBytes(cfg, GetParam().bytes);
    ASSERT_TRUE(profile_files::WriteCfg(places, settings_keys::ID, "IX1"));
    ASSERT_TRUE(profile_files::WriteCfg(places, settings_keys::PASSWORD, "pw"));
    EXPECT_EQ(profile_files::ReadCfg(places, settings_keys::ID), "IX1");
    EXPECT_EQ(profile_files::ReadCfg(places, settings_keys::PASSWORD), "pw");
    // A search backwards from position 0 can match just at the start, so this tests that the old
    // bytes are still there unchanged, in front of the new entries.
    EXPECT_EQ(capture_test::ReadBytes(cfg).rfind(GetParam().bytes, 0), 0u);  // appended after
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The NUL has to survive reading as well as encoding: the value keeps its six bytes, and the NUL
// turns into %00 in front of the 7.
TEST(BadInput, NulByteTravelsEncoded) {
    TempFolder dir;
    std::string text = kEntries;
    text.replace(text.find("247.5"), 5,
                 std::string("24\0"
                             "7.5",
                             6));
    capture_test::WriteBytes(dir.File("currdat.lst"), text);
    capture_test::FakeClock clock({10, 0, 0}, {10, 0, 0});
    const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
    EXPECT_EQ(snap.values.service[0], std::string("24\0"
                                                  "7.5",
                                                  6));
    EXPECT_EQ(snapshot::PercentEncode(snap.values.service[0]), "24%007.5");
}

TEST(BadInput, LongValueCutTo254) {
    TempFolder dir;
    std::string text = kEntries;
    // The quotes are replaced along with the number, so the limit is tested on an unquoted value,
    // and 254 of its 100000 characters remain.
    text.replace(text.find("\"247.5\""), 7, std::string(100000, 'd'));
    capture_test::WriteBytes(dir.File("currdat.lst"), text);
    EXPECT_EQ(profile_files::ReadCurrdat(dir.path(), "wind_direction", "deg"),
              std::string(254, 'd'));
}

}  // namespace
