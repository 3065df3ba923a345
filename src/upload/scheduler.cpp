/*
 * Turns the interval and switch texts of the settings into numbers and counts ticks up to the next
 * due one. The minutes from ParseInterval go to PresetCounter for a starting count just short of
 * the threshold that TickSchedule::Tick compares with. The interval is passed in anew at each
 * tick, so a changed one applies to the count already reached. Tick only counts and compares: the
 * caller resets the counter after a due tick, or the following ticks are due as well.
 */
#include "scheduler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace scheduler {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The interval box holds at most this many characters.
constexpr std::size_t kIntervalBoxLength = 4;

}  // namespace

// Reads the whole text or refuses it: a unit or a second separator gives nullopt, not the number
// in front of it.
std::optional<double> ParseInterval(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);

    std::string normal;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int digits = 0;
    bool separator = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            normal += c;
            ++digits;
        } else if ((c == '.' || c == ',') && !separator) {
            // A comma is stored as a point, the only separator from_chars knows: "0,5" gives 0.5.
            normal += '.';
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    // from_chars ignores the C locale, so a German desktop reads "0.5" the same way.
    double minutes = 0;
    const auto [end, error] =
        std::from_chars(normal.data(), normal.data() + normal.size(), minutes);
    if (error != std::errc() || end != normal.data() + normal.size()) return std::nullopt;
    // A minus sign passes only before zero: "-0" gives 0, "-5" is refused.
    if (negative && minutes != 0) return std::nullopt;
    if (minutes > kMaxIntervalMinutes) return std::nullopt;
    return minutes;
}

// Unlike ParseInterval, takes the leading number and ignores what follows: "1.6x" gives 2, "1,6"
// gives 1, and a text without a leading number gives 0.
int AutoSendingState(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string number;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) number += text[i];
    if (i < text.size() && text[i] == '.')
        for (number += text[i++]; i < text.size() && IsDigit(text[i]); ++i) number += text[i];
    if (number.find_first_of("0123456789") == std::string::npos) return 0;
    if (number.front() == '.') number = "0" + number;
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    // nearbyint rounds halves to even; the clamp keeps a long run of digits in an int.
    const double rounded = std::nearbyint(std::min(value, 1e9));
    return static_cast<int>(negative ? -rounded : rounded);
}

std::uint32_t NextHeartbeatColour(std::uint32_t current) {
    return current == kHeartbeatDark ? kHeartbeatBright : kHeartbeatDark;
}

// For 60 minutes the preset is 3594 and Tick's threshold 3598, so the fourth tick is the first due
// one.
std::int32_t PresetCounter(double intervalMinutes) {
    // nearbyint rounds in the default mode: to nearest, halves to even.
    const double preset = std::nearbyint(intervalMinutes * 60 - 6);
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    // Written as a negation so that NaN also ends here; converting it to an integer would be
    // undefined.
    if (!(preset >= kLow)) return std::numeric_limits<std::int32_t>::min();
    if (preset > kHigh) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(preset);
}

bool TickSchedule::Tick(double intervalMinutes) {
    // The count stops at the maximum, since signed overflow is undefined.
    if (counter_ < std::numeric_limits<std::int32_t>::max()) ++counter_;
    const double threshold = intervalMinutes * 60 - 2;
    return static_cast<double>(counter_) >= threshold;
}

// Stricter than ParseInterval: no blanks, sign or comma, and digits on both sides of a point, so
// "0.5" passes while ".5" and "5." do not.
bool IsAcceptedInterval(std::string_view text) {
    if (text.empty() || text.size() > kIntervalBoxLength) return false;
    std::size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == 0) return false;
    if (i < text.size()) {
        if (text[i] != '.' || i + 1 == text.size()) return false;
        for (std::size_t j = i + 1; j < text.size(); ++j)
            if (!IsDigit(text[j])) return false;
    }
    double minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    return error == std::errc() && end == text.data() + text.size() &&
           minutes <= kMaxIntervalMinutes;
}

}  // namespace scheduler
