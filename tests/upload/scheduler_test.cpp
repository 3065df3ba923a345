// The scheduler's pure parts: reading the interval, the preset, the due test and the blink.
#include "scheduler.h"

#include <gtest/gtest.h>

#include <limits>

using scheduler::TickSchedule;

namespace {

// A case without minutes (`std::nullopt`) stands for a text that must be refused, which is
// different from an accepted 0.
struct IntervalCase {
    const char* text;
    std::optional<double> minutes;
};

class IntervalText : public ::testing::TestWithParam<IntervalCase> {};

// Fractions survive the reading: "0.5" and "0,5" both give 0.5. The comparison is between
// optionals, so a refused text must come back empty and a 0 would fail the case.
TEST_P(IntervalText, IsReadAsAWholeNumber) {
    EXPECT_EQ(scheduler::ParseInterval(GetParam().text), GetParam().minutes) << GetParam().text;
}

// The edges of what is accepted: blanks around the number, a plus sign, and one dot or comma with
// digits on at least one side. 9999 still passes while 9999.5 and 10000 do not; "-0" counts as 0
// but "-1" is refused. Forms that `strtod` would take, such as "1e2", "inf", "nan" and "0x10",
// must be refused too.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntervalText,
    ::testing::Values(IntervalCase{"60", 60}, IntervalCase{"1", 1}, IntervalCase{"0.5", 0.5},
                      IntervalCase{"0,5", 0.5}, IntervalCase{".5", 0.5}, IntervalCase{"5.", 5},
                      IntervalCase{" 10 ", 10}, IntervalCase{"+5", 5}, IntervalCase{"-0", 0},
                      IntervalCase{"0", 0}, IntervalCase{"9999", 9999}, IntervalCase{"546", 546},
                      IntervalCase{"9999.5", std::nullopt}, IntervalCase{"10000", std::nullopt},
                      IntervalCase{"", std::nullopt}, IntervalCase{"  ", std::nullopt},
                      IntervalCase{"abc", std::nullopt}, IntervalCase{"12a", std::nullopt},
                      IntervalCase{"1.2.3", std::nullopt}, IntervalCase{"1,2.3", std::nullopt},
                      IntervalCase{"-1", std::nullopt}, IntervalCase{"1e2", std::nullopt},
                      IntervalCase{".", std::nullopt}, IntervalCase{"inf", std::nullopt},
                      IntervalCase{"nan", std::nullopt}, IntervalCase{"0x10", std::nullopt}));

struct AutoSendingCase {
    const char* text;
    int state;
};

class AutoSendingText : public ::testing::TestWithParam<AutoSendingCase> {};

TEST_P(AutoSendingText, IsItsLeadingNumberRounded) {
    EXPECT_EQ(scheduler::AutoSendingState(GetParam().text), GetParam().state) << GetParam().text;
    // On means a state of exactly 1, so "2", "1.5" (rounded to 2) and "-1" all count as off.
    EXPECT_EQ(scheduler::AutoSendingOn(GetParam().text), GetParam().state == 1) << GetParam().text;
}

// Halves go to the even neighbour: "0.5" gives 0 and "1.5" gives 2, while "0.6" gives 1. Text
// after the number is ignored ("1 yes"), text without a leading number gives 0, and a number too
// large for an int is held at 1000000000.
INSTANTIATE_TEST_SUITE_P(Texts, AutoSendingText,
                         ::testing::Values(AutoSendingCase{"1", 1}, AutoSendingCase{"01", 1},
                                           AutoSendingCase{"1.0", 1}, AutoSendingCase{" 1 ", 1},
                                           AutoSendingCase{"+1", 1}, AutoSendingCase{"1.4", 1},
                                           AutoSendingCase{"0.5", 0}, AutoSendingCase{"1.5", 2},
                                           AutoSendingCase{"0.6", 1}, AutoSendingCase{"1 yes", 1},
                                           AutoSendingCase{"0", 0}, AutoSendingCase{"2", 2},
                                           AutoSendingCase{"-1", -1}, AutoSendingCase{"", 0},
                                           AutoSendingCase{"yes", 0}, AutoSendingCase{".", 0},
                                           AutoSendingCase{"-", 0}, AutoSendingCase{".9", 1},
                                           AutoSendingCase{"99999999999999999999", 1000000000}));

struct PresetCase {
    double minutes;
    std::int32_t preset;
};

class Preset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(Preset, IsSixTicksShortRoundedHalfToEven) {
    EXPECT_EQ(scheduler::PresetCounter(GetParam().minutes), GetParam().preset);
}

// 546 and 547 minutes lie on either side of 32767, the 16-bit limit (32754 and 32814), so a
// narrower counter would fail here. Zero minutes gives a negative preset, which must stay
// negative.
INSTANTIATE_TEST_SUITE_P(Intervals, Preset,
                         ::testing::Values(PresetCase{60, 3594}, PresetCase{1, 54},
                                           PresetCase{0.5, 24}, PresetCase{0, -6},
                                           PresetCase{546, 32754}, PresetCase{547, 32814},
                                           PresetCase{9999, 599934}, PresetCase{0.125, 2},
                                           PresetCase{0.375, 16}, PresetCase{0.625, 32},
                                           PresetCase{0.875, 46}));

struct PeriodCase {
    double minutes;
    int ticksBetweenSends;
};

class Period : public ::testing::TestWithParam<PeriodCase> {};

// Ticks from a reset counter up to and including the next due one.
int TicksUntilDue(TickSchedule& schedule, double minutes) {
    // The bound ends the loop if no tick is ever due; it lies well above the longest period in the
    // table, 599938.
    for (int ticks = 1; ticks <= 1'000'000; ++ticks)
        if (schedule.Tick(minutes)) return ticks;
    // No case expects -1, so a schedule that never comes due fails the comparison.
    return -1;
}

// The spacing is minutes * 60 - 2, for example 60 * 60 - 2 = 3598, but never less than one tick: 0
// minutes gives 1.
TEST_P(Period, DueTicksComeAtTheTableSpacing) {
    TickSchedule schedule;
    schedule.Reset();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(TicksUntilDue(schedule, GetParam().minutes), GetParam().ticksBetweenSends);
        // The test resets the counter after each due tick, and the later rounds check that the
        // spacing stays the same from one send to the next.
        schedule.Reset();
    }
}

// The preset lies four below the due point: for 60 minutes 3594 + 4 = 3598. This holds for 0
// minutes as well, where the counter climbs from -6 to -2.
TEST_P(Period, FourthTickAfterThePresetIsDue) {
    TickSchedule schedule;
    schedule.setCounter(scheduler::PresetCounter(GetParam().minutes));
    EXPECT_EQ(TicksUntilDue(schedule, GetParam().minutes), 4);
}

INSTANTIATE_TEST_SUITE_P(Intervals, Period,
                         ::testing::Values(PeriodCase{60, 3598}, PeriodCase{10, 598},
                                           PeriodCase{1, 58}, PeriodCase{0.5, 28}, PeriodCase{0, 1},
                                           PeriodCase{546, 32758}, PeriodCase{547, 32818},
                                           PeriodCase{9999, 599938}));

TEST(TickSchedule, StartsAtTheLoadPresetForSixtyMinutes) {
    TickSchedule schedule;
    // A new schedule does not start from a reset counter, so at 60 minutes the first send comes
    // after 4 ticks and not after 3598.
    EXPECT_EQ(schedule.counter(), 3594);
    EXPECT_EQ(TicksUntilDue(schedule, 60), 4);
}

TEST(TickSchedule, ShortIntervalsAreDueOnEveryTick) {
    TickSchedule schedule;
    schedule.Reset();
    // 0.05 minutes is the edge: 0.05 * 60 - 2 = 1, reached on the first tick after a reset. The
    // shorter intervals fall below that.
    for (const double minutes : {0.05, 0.01, 0.0})
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(schedule.Tick(minutes));
            schedule.Reset();
        }
}

TEST(TickSchedule, CounterNeverOverflows) {
    TickSchedule schedule;
    // One more increment from here would be signed overflow, which is undefined behaviour. The
    // counter has to stay at its maximum and still count as due.
    schedule.setCounter(std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(schedule.Tick(9999));
    EXPECT_EQ(schedule.counter(), std::numeric_limits<std::int32_t>::max());
}

TEST(Heartbeat, AlternatesDarkAndBrightRed) {
    std::uint32_t colour = scheduler::kHeartbeatDark;
    std::vector<std::uint32_t> seen;
    // Each returned colour is fed back in as the next input, so the list shows the alternation
    // itself, starting with the bright red that follows the dark one.
    for (int i = 0; i < 4; ++i) seen.push_back(colour = scheduler::NextHeartbeatColour(colour));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xFF0000, 0x400000, 0xFF0000, 0x400000}));
    // A colour that is neither of the two leads back to the dark red, so the blink recovers from
    // any such start.
    EXPECT_EQ(scheduler::NextHeartbeatColour(0x123456), 0x400000u);
}

}  // namespace
