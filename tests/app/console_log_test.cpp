// Log lines: the ISO 8601 UTC stamp first, one line whatever the text holds.
#include "console_log.h"

#include <gtest/gtest.h>

#include <QTimeZone>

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
