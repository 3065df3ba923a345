// The range of each number currdat.lst gives, its bounds, and how a text is read as one.
#include "value_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "snapshot.h"

namespace {

TEST(ValueLimits, EveryNumberOfTheFileHasOneAndOnlyThose) {
    for (std::size_t e = 0; e < snapshot::kCurrdatEntries.size(); ++e) {
        const bool number = e != 0 && e != 9;  // the station time, the compass-point name
        EXPECT_EQ(value_limits::LimitOf(e).has_value(), number) << e;
    }
    EXPECT_FALSE(value_limits::LimitOf(snapshot::kCurrdatEntries.size()));
}

// The same range in both units of one quantity.
TEST(ValueLimits, BothUnitsOfAQuantityAgree) {
    struct Pair {
        std::size_t imperial, metric;
        double (*toMetric)(double);
    };
    const Pair pairs[] = {
        {4, 11, [](double f) { return (f - 32) * 5 / 9; }},
        {8, 15, [](double f) { return (f - 32) * 5 / 9; }},
        {2, 10, [](double mph) { return mph * 1.609344; }},
        {5, 12, [](double in) { return in * 25.4; }},
        {6, 13, [](double in) { return in * 25.4; }},
        {7, 14, [](double inHg) { return inHg * 33.8638866667; }},
    };
    for (const Pair& p : pairs) {
        const value_limits::Limit a = *value_limits::LimitOf(p.imperial);
        const value_limits::Limit b = *value_limits::LimitOf(p.metric);
        EXPECT_NEAR(p.toMetric(a.low), b.low, 1e-6) << p.imperial;
        EXPECT_NEAR(p.toMetric(a.high), b.high, 1e-6) << p.imperial;
    }
}

struct Case {
    std::size_t entry;
    std::string text;
    bool impossible;
};

TEST(ValueLimits, InsideKeptOutsideNamed) {
    const Case cases[] = {
        {1, "0", false},          {1, "360", false},        {1, "360.01", true},
        {1, "-0.5", true},        {2, "335", false},        {2, "336", true},
        {2, "-0.1", true},        {3, "100", false},        {3, "100.1", true},
        {3, "0", false},          {4, "-148", false},       {4, "-148.1", true},
        {4, "158", false},        {4, "158,1", true},       {5, "19.68", false},
        {5, "19.7", true},        {6, "78.7", false},       {6, "78.8", true},
        {7, "23.63", false},      {7, "23.6", true},        {7, "32.48", false},
        {7, "32.49", true},       {10, "540", false},       {10, "540.5", true},
        {11, "-100", false},      {11, "70.01", true},      {12, "500", false},
        {12, "-1", true},         {13, "2000", false},      {13, "2000.1", true},
        {14, "800", false},       {14, "799.9", true},      {14, "1100", false},
        {15, "-100.5", true},
        // No number at all: left to every service, which leaves it out anyway.
        {4, "---", false},        {4, "", false},           {4, "1e9", false},
        {4, "warm", false},
        // Numbers that no reading is, whatever their value.
        {4, std::string(40, '1'), true},
        {4, "70." + std::string(40, '0'), true},
        {4, " 70.7 ", false},
        // Entries without a limit.
        {0, "99999999999999999999", false}, {9, "12345", false},
    };
    for (const Case& c : cases) {
        const std::string why = value_limits::WhyImpossible(c.entry, c.text);
        EXPECT_EQ(!why.empty(), c.impossible) << c.entry << " \"" << c.text << "\": " << why;
    }
    EXPECT_EQ(value_limits::WhyImpossible(3, "150"), "\"150\" is outside 0 to 100 %");
    const std::string longOne = value_limits::WhyImpossible(7, std::string(255, '9'));
    EXPECT_EQ(longOne, "\"99999999999999999999...\" (255 characters) is longer than any reading");
}

TEST(ValueLimits, NumbersReadWithoutCutOrWrap) {
    EXPECT_EQ(value_limits::NumberOf("29,92"), 29.92);
    EXPECT_EQ(value_limits::NumberOf("+5"), 5);
    EXPECT_EQ(value_limits::NumberOf("-.5"), -0.5);
    EXPECT_EQ(value_limits::NumberOf(" 7\t"), 7);
    EXPECT_EQ(value_limits::NumberOf("-9223372036854775809"), -9223372036854775809.0);
    EXPECT_FALSE(value_limits::NumberOf("1" + std::string(400, '0')));
    EXPECT_FALSE(value_limits::NumberOf("1e5"));
    EXPECT_FALSE(value_limits::NumberOf(",5"));
    EXPECT_FALSE(value_limits::NumberOf("nan"));
}

}  // namespace
