// Network text on its way into a log line: cut at 200 characters, control characters shown.
#include "transport/log_text.h"

#include <gtest/gtest.h>

namespace {

struct LogCase {
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class ForLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(ForLog, CutsAndShowsControlCharacters) {
    EXPECT_EQ(log_text::ForLog(GetParam().text).toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ForLog,
    ::testing::Values(LogCase{"Plain", "success", "success"}, LogCase{"Empty", "", ""},
                      LogCase{"FakedLine", "ok\n2026-12-22T01:00:00Z Request OK",
                              "ok\\x0a2026-12-22T01:00:00Z Request OK"},
                      LogCase{"TerminalClear", "\x1b[2J\x1b[Hgone", "\\x1b[2J\\x1b[Hgone"},
                      LogCase{"CarriageReturnTabNul", QString::fromLatin1("a\rb\tc\0d", 7),
                              "a\\x0db\\x09c\\x00d"},
                      LogCase{"DeleteAndC1",
                              QString::fromUtf8("x\x7f\xc2\x9b"
                                                "31m"),
                              "x\\x7f\\x9b31m"},
                      LogCase{"NonAsciiKept", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"),
                              QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")},
                      LogCase{"Exactly200", QString(200, u'a'), QString(200, u'a')},
                      LogCase{"Cut201", QString(201, u'a'), QString(200, u'a') + "..."},
                      LogCase{"CutCountsBeforeEscaping", QString(300, u'\n'),
                              QString("\\x0a").repeated(200) + "..."},
                      LogCase{"NoHalfPairAtTheCut",
                              QString(199, u'a') + QString::fromUtf8("\xf0\x9f\x98\x80") + "b",
                              QString(199, u'a') + "..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ForLog, AMegabyteLineStaysShort) {
    const QString huge(1 << 20, u'x');
    EXPECT_EQ(log_text::ForLog(huge).size(), log_text::kMaxLogCharacters + 3);
}

}  // namespace
