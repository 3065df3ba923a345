// Log lines: the ISO 8601 UTC stamp first, or the syslog priority for the journal; one line
// whatever the text holds; failures on stderr; --quiet and --verbose.
#include "console_log.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cstdio>
#include <regex>
#include <string>

#include "headless_run.h"

namespace {

struct LineCase {
    QDateTime moment;
    QString text;
    QString expected;
};

class LogLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LogLineTest, StampsInUtcAndKeepsOneLine) {
    EXPECT_EQ(console_log::LogLine(GetParam().moment, GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineTest,
    testing::Values(LineCase{QDateTime(QDate(2026, 12, 22), QTime(1, 30, 12), QTimeZone::utc()),
                             QStringLiteral("open URL OK"),
                             QStringLiteral("2026-12-22T01:30:12Z open URL OK")},
                    // A moment in another zone is written as UTC.
                    LineCase{QDateTime(QDate(2026, 7, 1), QTime(0, 15, 0), QTimeZone(2 * 3600)),
                             QStringLiteral("answer: success"),
                             QStringLiteral("2026-06-30T22:15:00Z answer: success")},
                    // Milliseconds are left out.
                    LineCase{QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc()),
                             QStringLiteral("x"), QStringLiteral("2027-01-02T03:04:05Z x")},
                    LineCase{QDateTime(QDate(2026, 12, 22), QTime(1, 30, 12), QTimeZone::utc()),
                             QStringLiteral("answer: two\r\nlines\n"),
                             QStringLiteral("2026-12-22T01:30:12Z answer: two  lines ")}));

}  // namespace

namespace {

using console_log::Priority;
using console_log::Verbosity;

TEST(JournalLine, StartsWithThePriorityAndKeepsOneLine) {
    EXPECT_EQ(console_log::JournalLine(Priority::Error, QStringLiteral("result: refused")),
              QStringLiteral("<3>result: refused"));
    EXPECT_EQ(console_log::JournalLine(Priority::Warning, QStringLiteral("Erreur URL at x")),
              QStringLiteral("<4>Erreur URL at x"));
    EXPECT_EQ(console_log::JournalLine(Priority::Info, QStringLiteral("a\r\nb")),
              QStringLiteral("<6>a  b"));
    EXPECT_EQ(console_log::JournalLine(Priority::Detail, QStringLiteral("open URL OK")),
              QStringLiteral("<7>open URL OK"));
}

struct ShownCase {
    Priority priority;
    bool quiet, normal, verbose;
};

class ShownTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownTest, FollowsTheVerbosity) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(console_log::Shown(c.priority, Verbosity::Quiet), c.quiet);
    EXPECT_EQ(console_log::Shown(c.priority, Verbosity::Normal), c.normal);
    EXPECT_EQ(console_log::Shown(c.priority, Verbosity::Verbose), c.verbose);
}

INSTANTIATE_TEST_SUITE_P(Priorities, ShownTest,
                         testing::Values(ShownCase{Priority::Error, true, true, true},
                                         ShownCase{Priority::Warning, true, true, true},
                                         ShownCase{Priority::Info, false, true, true},
                                         ShownCase{Priority::Detail, false, false, true}));

struct StreamCase {
    const char* value;
    bool journal;
};

class JournalStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(JournalStreamTest, MatchesDeviceAndInode) {
    EXPECT_EQ(console_log::IsJournalStream(GetParam().value, 8, 123456), GetParam().journal);
}

INSTANTIATE_TEST_SUITE_P(Values, JournalStreamTest,
                         testing::Values(StreamCase{"8:123456", true}, StreamCase{nullptr, false},
                                         StreamCase{"", false}, StreamCase{"8:123457", false},
                                         StreamCase{"9:123456", false},
                                         StreamCase{"8:123456x", false}, StreamCase{"8", false}));

// What each stream received, read back from real temporary files.
struct Written {
    std::string out, errors;
};

std::string ReadBack(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

Written WriteEach(bool journal, Verbosity verbosity) {
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    console_log::ConsoleLog log(out, errors, journal, verbosity);
    log.Error(QStringLiteral("e"));
    log.Warning(QStringLiteral("w"));
    log.Info(QStringLiteral("i"));
    log.Detail(QStringLiteral("d"));
    log.Message(Priority::Error, QStringLiteral("morvent: m"));
    return {ReadBack(out), ReadBack(errors)};
}

TEST(ConsoleLog, JournalLinesCarryPrioritiesAndNoStamp) {
    const Written w = WriteEach(true, Verbosity::Verbose);
    EXPECT_EQ(w.errors, "<3>e\n<4>w\n<3>morvent: m\n");
    EXPECT_EQ(w.out, "<6>i\n<7>d\n");
}

TEST(ConsoleLog, OtherwiseStampedWithFailuresOnStderr) {
    const Written w = WriteEach(false, Verbosity::Normal);
    const std::regex errors(
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ e\n"
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ w\nmorvent: m\n");
    EXPECT_TRUE(std::regex_match(w.errors, errors)) << w.errors;
    EXPECT_TRUE(
        std::regex_match(w.out, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ i\n")))
        << w.out;
}

TEST(ConsoleLog, QuietKeepsWarningsAndErrors) {
    const Written w = WriteEach(true, Verbosity::Quiet);
    EXPECT_EQ(w.errors, "<3>e\n<4>w\n<3>morvent: m\n");
    EXPECT_EQ(w.out, "");
}

}  // namespace
