// A service's own interval and Weather Underground's rapid form, case by case.
#include "service_schedule.h"

#include <gtest/gtest.h>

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

TEST(RapidFire, OnlyWhenAskedForAndUnderAMinute) {
    const struct {
        const char* rapidFire;
        double minutes;
        std::optional<int> seconds;
    } cases[] = {
        {"1", 0.5, 30},
        {" 1 ", 0.25, 15},
        {"1", 0.1, 6},
        {"1", 0, 1},
        {"1", 0.99, 59},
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
