// The offset text from two clock readings, and epoch seconds as date text.
#include "clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <limits>

#include "fake_clock.h"

namespace {

using capture_test::FakeClock;
using wall_clock::TimeOfDay;

struct OffsetCase {
    const char* name;
    TimeOfDay utc;
    TimeOfDay local;
    const char* expected;
};

class UtcOffsetHoursTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(UtcOffsetHoursTest, GivesTheText) {
    const OffsetCase& c = GetParam();
    FakeClock clock(c.utc, c.local);
    const std::string text = wall_clock::UtcOffsetHours(clock);
    EXPECT_EQ(text, c.expected);
    // Read back, the text stands for the readings' difference to the second.
    const int seconds = (c.local.hour - c.utc.hour) * 3600 + (c.local.minute - c.utc.minute) * 60 +
                        (c.local.second - c.utc.second);
    EXPECT_EQ(std::llround(wall_clock::OffsetHoursValue(text) * 3600), seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, UtcOffsetHoursTest,
    testing::Values(OffsetCase{"Utc", {10, 40, 0}, {10, 40, 0}, "0"},
                    OffsetCase{"UtcPlus2", {10, 0, 0}, {12, 0, 0}, "2"},
                    OffsetCase{"UtcMinus5", {15, 0, 0}, {10, 0, 0}, "-5"},
                    OffsetCase{"UtcPlus530", {10, 0, 0}, {15, 30, 0}, "5.5"},
                    OffsetCase{"UtcPlus545", {10, 0, 0}, {15, 45, 0}, "5.75"},
                    OffsetCase{"UtcMinus930", {20, 0, 0}, {10, 30, 0}, "-9.5"},
                    OffsetCase{"EastAfterLocalMidnight", {22, 30, 0}, {0, 30, 0}, "-22"},
                    OffsetCase{"WestBeforeLocalMidnight", {2, 0, 0}, {21, 0, 0}, "19"},
                    OffsetCase{"SecondPassedBetween", {9, 59, 59}, {12, 0, 0}, "2.00027777777778"},
                    OffsetCase{"OneSecondBehind", {10, 0, 1}, {10, 0, 0}, "-0.000277777777777778"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UtcOffsetHours, ReadsUtcFirstThenLocalOnce) {
    FakeClock clock({10, 0, 0}, {12, 0, 0});
    wall_clock::UtcOffsetHours(clock);
    EXPECT_EQ(clock.utcCalls(), 1);
    EXPECT_EQ(clock.localCalls(), 1);
}

TEST(OffsetHoursValue, OnlyNumbers) {
    EXPECT_EQ(wall_clock::OffsetHoursValue("5.5"), 5.5);
    EXPECT_EQ(wall_clock::OffsetHoursValue("-22"), -22);
    for (const char* text : {"", "abc", "2x", "nan", "inf", " 2", "2,5"}) {
        EXPECT_EQ(wall_clock::OffsetHoursValue(text), 0) << text;
    }
}

struct DateCase {
    std::int64_t seconds;
    double offsetHours;
    const char* expected;
};

class FormatEpochDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(FormatEpochDateTest, FormatsTheDate) {
    const DateCase& c = GetParam();
    EXPECT_EQ(wall_clock::FormatEpochDate("yyyy-mm-dd hh:mm:ss", c.seconds, c.offsetHours),
              c.expected);
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Range, FormatEpochDateTest,
    testing::Values(
        DateCase{0, 0, "1970-01-01 00:00:00"}, DateCase{1273488000, 0, "2010-05-10 10:40:00"},
        DateCase{-86400, 0, "1969-12-31 00:00:00"}, DateCase{-1, 0, "1969-12-31 23:59:59"},
        DateCase{kMax, 0, "2038-01-19 03:14:07"}, DateCase{kMin, 0, "1901-12-13 20:45:52"},
        DateCase{951782400, 0, "2000-02-29 00:00:00"}, DateCase{68169600, 0, "1972-02-29 00:00:00"},
        DateCase{0, 2, "1970-01-01 02:00:00"}, DateCase{0, 5.5, "1970-01-01 05:30:00"},
        DateCase{0, -5, "1969-12-31 19:00:00"}, DateCase{kMax, 19, "2038-01-19 22:14:07"},
        DateCase{kMin, -22, "1901-12-12 22:45:52"},
        DateCase{0, 2.00027777777778, "1970-01-01 02:00:01"},
        DateCase{kMax + std::int64_t{1}, 0, "2038-01-19 03:14:08"},
        DateCase{2208988800, 14, "2040-01-01 14:00:00"},
        DateCase{221845392000, -12, "8999-12-31 12:00:00"},
        DateCase{253402300799, 0, "9999-12-31 23:59:59"}, DateCase{std::int64_t{1} << 51, 0, ""}));

// Leap days of the Gregorian rule (every fourth year, not the hundredth, but the 400th), and
// the ends of the years the calendar holds.
INSTANTIATE_TEST_SUITE_P(
    Calendar, FormatEpochDateTest,
    testing::Values(DateCase{4107456000 + 86399, 0, "2100-02-28 23:59:59"},
                    DateCase{4107456000 + 86400, 0, "2100-03-01 00:00:00"},
                    DateCase{4107456000 + 86400, -0.5, "2100-02-28 23:30:00"},
                    DateCase{13574563200, 0, "2400-02-29 00:00:00"},
                    DateCase{-2203977600 + 86400, 0, "1900-03-01 00:00:00"},
                    DateCase{2147472000, 0, "2038-01-19 00:00:00"},
                    DateCase{971890876800 + 86399, 0, "32767-12-31 23:59:59"},
                    DateCase{971890876800 + 86400, 0, ""}, DateCase{971890876800 + 86399, 1, ""},
                    DateCase{-1096193779200, 0, "-32767-01-01 00:00:00"},
                    // Years of fewer digits are padded to four, a sign counting as one.
                    DateCase{-61120393077, 0, "0033-03-04 01:02:03"},
                    DateCase{-62324985600, 0, "-005-01-01 00:00:00"},
                    DateCase{-1096193779200 - 1, 0, ""}, DateCase{std::int64_t{1} << 50, 0, ""}));

TEST(Seconds1900To1970, TheStationsCountAgainstTheEpoch) {
    EXPECT_EQ(wall_clock::kSeconds1900To1970, 2208988800);
}

TEST(UtcTimeOfDayOf, BeforeAndAfterTheEpochAnd2038) {
    struct Case {
        std::int64_t seconds;
        wall_clock::TimeOfDay expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},
        {-1, {23, 59, 59}},
        {86399, {23, 59, 59}},
        {1273488000 + 5 * 60 + 7, {10, 45, 7}},
        {std::int64_t{kMax} + 1, {3, 14, 8}},
        {253402300799, {23, 59, 59}},
        {-2203977600 - 3600, {23, 0, 0}},
    };
    for (const Case& c : cases) {
        const wall_clock::TimeOfDay t = wall_clock::UtcTimeOfDayOf(c.seconds);
        EXPECT_EQ(t.hour, c.expected.hour) << c.seconds;
        EXPECT_EQ(t.minute, c.expected.minute) << c.seconds;
        EXPECT_EQ(t.second, c.expected.second) << c.seconds;
    }
}

TEST(FormatEpochDate, AgreesWithTheCLibraryOverTheWholeRange) {
    for (std::int64_t s = kMin; s <= 253402300799; s += 7777777) {
        const std::time_t t = static_cast<std::time_t>(s);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &tm);
        ASSERT_EQ(wall_clock::FormatEpochDate("yyyy-mm-dd hh:mm:ss", s, 0), expected) << s;
    }
}

TEST(FormatEpochDate, PatternTokens) {
    const std::int32_t s = 1273488000 + 5 * 60 + 7;  // 2010-05-10 10:45:07
    EXPECT_EQ(wall_clock::FormatEpochDate("dd/mm/yyyy", s, 0), "10/05/2010");
    EXPECT_EQ(wall_clock::FormatEpochDate("hh:mm", s, 0), "10:45");
    EXPECT_EQ(wall_clock::FormatEpochDate("hh:nn:ss", s, 0), "10:45:07");
    EXPECT_EQ(wall_clock::FormatEpochDate("mm hh mm", s, 0), "05 10 45");
    EXPECT_EQ(wall_clock::FormatEpochDate("YYYY-MM-DD", s, 0), "2010-05-10");
    EXPECT_EQ(wall_clock::FormatEpochDate("at [x] y", s, 0), "at [x] y");
    EXPECT_EQ(wall_clock::FormatEpochDate("", s, 0), "");
}

TEST(FormatEpochDate, ClockOverloadTakesItsOwnReading) {
    FakeClock plus2({10, 0, 0}, {12, 0, 0});
    EXPECT_EQ(wall_clock::FormatEpochDate(plus2, "yyyy-mm-dd hh:mm:ss", 0), "1970-01-01 02:00:00");
    EXPECT_EQ(plus2.utcCalls(), 1);

    // The same zone read after local midnight: the two texts differ by 24 hours, which is
    // why a snapshot must pass its own single reading in.
    FakeClock afterMidnight({22, 30, 0}, {0, 30, 0});
    EXPECT_EQ(wall_clock::FormatEpochDate(afterMidnight, "yyyy-mm-dd hh:mm:ss", 0),
              "1969-12-31 02:00:00");
}

TEST(FormatEpochDate, UnusableOffsetCountsAsNone) {
    EXPECT_EQ(wall_clock::FormatEpochDate("yyyy-mm-dd hh:mm:ss", 0, std::nan("")),
              "1970-01-01 00:00:00");
    EXPECT_EQ(wall_clock::FormatEpochDate("yyyy-mm-dd hh:mm:ss", 0, 1e300), "1970-01-01 00:00:00");
}

// The machine's clock under a zone given as a POSIX rule, so no zone database is needed.
TEST(SystemClock, ReadsTheMachineClock) {
    const char* saved = std::getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    wall_clock::SystemClock clock;
    const double hours = wall_clock::OffsetHoursValue(wall_clock::UtcOffsetHours(clock));
    // 5.5, or 5.5 - 24 after local midnight; one second may pass between the readings.
    const double nearest = std::fabs(hours - 5.5) < std::fabs(hours + 18.5) ? 5.5 : -18.5;
    EXPECT_LE(std::fabs(hours - nearest), 1.0 / 3600 + 1e-9) << hours;
    EXPECT_LE(std::llabs(clock.NowUtcSeconds() - static_cast<std::int64_t>(::time(nullptr))), 1);
    if (saved) {
        ::setenv("TZ", savedTz.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
