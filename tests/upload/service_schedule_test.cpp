// A service's own interval and Weather Underground's rapid form, case by case.
#include "cycle/service_schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "scheduler.h"

namespace {

// WOW's row: its key's default of 15, never below 5.
TEST(OwnIntervalMinutes, DefaultWhenUnusableNeverBelowTheFloor) {
    const struct {
        const char* text;
        double minutes;
    } cases[] = {{"", 15},     {"abc", 15},  {"-3", 15},     {"15", 15},   {"30", 30},
                 {" 10 ", 10}, {"5", 5},     {"4.9", 5},     {"1", 5},     {"0", 5},
                 {"0.5", 5},   {"7,5", 7.5}, {"9999", 9999}, {"10000", 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(service_schedule::OwnIntervalMinutes(c.text, "15", 5), c.minutes)
            << "'" << c.text << "'";
    }
    // PWSweather's row: no default, so without a usable text it follows the due ticks.
    EXPECT_EQ(service_schedule::OwnIntervalMinutes("", "", 0), std::nullopt);
    EXPECT_EQ(service_schedule::OwnIntervalMinutes("abc", "", 0), std::nullopt);
    EXPECT_EQ(service_schedule::OwnIntervalMinutes("0.5", "", 0), 0.5);
}

TEST(OwnInterval, PassesWithTheDueTestsSlack) {
    const std::int64_t t = 1700000000;
    const struct {
        std::optional<std::int64_t> last;
        std::int64_t now;
        double minutes;
        bool passed;
    } cases[] = {
        {std::nullopt, t, 15, true},  // nothing sent yet
        {t, t, 15, false},            // the same tick
        {t, t + 60, 15, false},       // one minute later
        {t, t + 897, 15, false},      // one second short of the slack
        {t, t + 898, 15, true},       // a due tick of a 15-minute interval
        {t, t + 900, 15, true},       // a whole interval
        {t, t + 298, 5, true},        // the shortest interval
        {t, t + 297, 5, false},
        {t, t - 3600, 15, true},  // clock set back an hour: no hour-long wait
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service_schedule::OwnIntervalPassed(c.last, c.now, c.minutes), c.passed)
            << "now - last = " << (c.last ? c.now - *c.last : -1) << ", " << c.minutes << " min";
    }
}

// The due ticks that rapid updates follow, counted as the scheduler counts them: rtfreq is
// the cadence they really have, and it is never under 2.5 s.
TEST(RapidFire, RtfreqIsTheCadenceOfTheDueTicks) {
    for (const double minutes : {0.0, 0.02, 0.05, 0.1, 0.25, 0.5, 0.99}) {
        const double tickMinutes = service_schedule::TickIntervalMinutes("1", minutes);
        scheduler::TickSchedule schedule;
        schedule.Reset();
        std::vector<int> dueAt;
        for (int second = 1; second <= 200 && dueAt.size() < 3; ++second) {
            if (!schedule.Tick(tickMinutes)) continue;
            dueAt.push_back(second);
            schedule.Reset();
        }
        ASSERT_EQ(dueAt.size(), 3u) << minutes;
        const int cadence = dueAt[1] - dueAt[0];
        EXPECT_EQ(dueAt[2] - dueAt[1], cadence) << minutes;
        EXPECT_GE(cadence, 2.5) << minutes;
        EXPECT_EQ(service_schedule::RapidFireSeconds("1", minutes), cadence) << minutes;
    }
    EXPECT_EQ(service_schedule::TickIntervalMinutes("", 0.05), 0.05);
    EXPECT_EQ(service_schedule::TickIntervalMinutes("1", 10), 10);
}

TEST(RapidFire, OnlyWhenAskedForAndUnderAMinute) {
    const struct {
        const char* rapidFire;
        double minutes;
        std::optional<int> seconds;
    } cases[] = {
        // The seconds between two due ticks, never under 3.
        {"1", 0.5, 28},
        {" 1 ", 0.25, 13},
        {"1", 0.1, 4},
        {"1", 0.05, 3},
        {"1", 0, 3},
        {"1", 0.99, 58},
        {"1", 1, std::nullopt},
        {"1", 10, std::nullopt},
        {"", 0.5, std::nullopt},
        {"0", 0.5, std::nullopt},
        {"yes", 0.5, std::nullopt},
        {"11", 0.5, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service_schedule::RapidFireSeconds(c.rapidFire, c.minutes), c.seconds)
            << "'" << c.rapidFire << "', " << c.minutes << " min";
    }
}

}  // namespace
