// The stale-data guard's pure parts: reading MaxAgeMinutes, the station time as UTC
// seconds, and whether a due tick holds back.
#include "cycle/stale_guard.h"

#include <gtest/gtest.h>

namespace {

struct MaxAgeCase {
    const char* text;
    std::int32_t minutes;
};

class MaxAgeText : public ::testing::TestWithParam<MaxAgeCase> {};

TEST_P(MaxAgeText, IsAWholeNumberOrOff) {
    EXPECT_EQ(stale_guard::ParseMaxAgeMinutes(GetParam().text), GetParam().minutes)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, MaxAgeText,
                         ::testing::Values(MaxAgeCase{"", 0}, MaxAgeCase{"0", 0},
                                           MaxAgeCase{"15", 15}, MaxAgeCase{" 15\t", 15},
                                           MaxAgeCase{"1440", 1440}, MaxAgeCase{"015", 15},
                                           MaxAgeCase{"15.5", 0}, MaxAgeCase{"15,0", 0},
                                           MaxAgeCase{"-5", 0}, MaxAgeCase{"+5", 0},
                                           MaxAgeCase{"abc", 0}, MaxAgeCase{"12min", 0},
                                           MaxAgeCase{"1 2", 0}, MaxAgeCase{"99999999999", 0}));

TEST(StationEpochSeconds, ReadsSecondsSince1900AsUtc) {
    EXPECT_EQ(stale_guard::StationEpochSeconds("3482476800"), 1273488000);
    EXPECT_EQ(stale_guard::StationEpochSeconds("2208988800"), 0);
    EXPECT_EQ(stale_guard::StationEpochSeconds("3482476800,4"), 1273488000);
    EXPECT_EQ(stale_guard::StationEpochSeconds("3482476860.6"), 1273488061);
    EXPECT_EQ(stale_guard::StationEpochSeconds(""), std::nullopt);
    EXPECT_EQ(stale_guard::StationEpochSeconds("yesterday"), std::nullopt);
}

struct HoldCase {
    const char* name;
    std::int32_t maxAgeMinutes;
    std::optional<std::int64_t> station;
    std::optional<std::int64_t> lastAccepted;
    bool holdsBack;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

constexpr std::int64_t kNow = 1700000000;

class HoldsBack : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldsBack, OnlyWhenOnAndStale) {
    const HoldCase& c = GetParam();
    EXPECT_EQ(stale_guard::HoldsBack(c.maxAgeMinutes, c.station, c.lastAccepted, kNow),
              c.holdsBack);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldsBack,
    ::testing::Values(HoldCase{"OffWithAYearOldTime", 0, kNow - 365 * 86400, std::nullopt, false},
                      HoldCase{"OffWithAnUnchangedTime", 0, kNow, kNow, false},
                      HoldCase{"OffWithoutATime", 0, std::nullopt, std::nullopt, false},
                      HoldCase{"Fresh", 30, kNow - 600, std::nullopt, false},
                      HoldCase{"JustAtTheLimit", 30, kNow - 1800, std::nullopt, false},
                      HoldCase{"OneSecondTooOld", 30, kNow - 1801, std::nullopt, true},
                      HoldCase{"AheadOfTheClock", 30, kNow + 3600, std::nullopt, false},
                      HoldCase{"UnchangedSinceAccepted", 30, kNow - 60, kNow - 60, true},
                      HoldCase{"MovedSinceAccepted", 30, kNow - 60, kNow - 120, false},
                      HoldCase{"NoTimeToJudge", 30, std::nullopt, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
