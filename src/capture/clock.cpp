#include "clock.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace wall_clock {
namespace {

namespace chr = std::chrono;

// An offset beyond this many hours comes from no clock; it is taken as none.
constexpr double kMaxOffsetHours = 1e6;
// Far beyond the dates below, far from overflowing the sum with an offset.
constexpr std::int64_t kMaxSeconds = std::int64_t{1} << 50;
// The days std::chrono's calendar holds: the years -32767 to 32767.
constexpr chr::sys_days kFirstDay{chr::year::min() / chr::January / 1};
constexpr chr::sys_days kLastDay{chr::year::max() / chr::December / 31};

TimeOfDay TimeOfDayOf(const std::tm& t) { return TimeOfDay{t.tm_hour, t.tm_min, t.tm_sec}; }

int SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// As printf's "%0*lld" writes it (the sign counts in the width), without printf's cost.
void AppendNumber(std::string& out, std::int64_t value, int width) {
    char digits[24];
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    if (negative) out.push_back('-');
    for (auto pad = width - (end - digits) - (negative ? 1 : 0); pad > 0; --pad) out.push_back('0');
    out.append(digits, static_cast<std::size_t>(end - digits));
}

bool TokenAt(std::string_view pattern, std::size_t pos, std::string_view token) {
    if (pattern.size() - pos < token.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        char c = pattern[pos + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != token[i]) return false;
    }
    return true;
}

}  // namespace

TimeOfDay SystemClock::UtcTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return TimeOfDayOf(t);
}

TimeOfDay SystemClock::LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return TimeOfDayOf(t);
}

std::int64_t SystemClock::NowUtcSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

TimeOfDay UtcTimeOfDayOf(std::int64_t epochSeconds) {
    const chr::sys_seconds time{chr::seconds{epochSeconds}};
    const chr::hh_mm_ss<chr::seconds> t{time - chr::floor<chr::days>(time)};
    return TimeOfDay{static_cast<int>(t.hours().count()), static_cast<int>(t.minutes().count()),
                     static_cast<int>(t.seconds().count())};
}

std::string UtcOffsetHours(Clock& clock) {
    const TimeOfDay utc = clock.UtcTimeOfDay();  // UTC first, local second
    const TimeOfDay local = clock.LocalTimeOfDay();
    const double hours = (SecondsOfDay(local) - SecondsOfDay(utc)) / 3600.0;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, hours, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

double OffsetHoursValue(std::string_view offsetText) {
    double value = 0;
    const char* end = offsetText.data() + offsetText.size();
    const auto result = std::from_chars(offsetText.data(), end, value);
    if (result.ec != std::errc{} || result.ptr != end || !std::isfinite(value)) return 0;
    return value;
}

std::string FormatEpochDate(Clock& clock, std::string_view pattern, std::int64_t seconds) {
    return FormatEpochDate(pattern, seconds, OffsetHoursValue(UtcOffsetHours(clock)));
}

std::string FormatEpochDate(std::string_view pattern, std::int64_t seconds, double offsetHours) {
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds) return {};
    if (!std::isfinite(offsetHours) || std::fabs(offsetHours) > kMaxOffsetHours) offsetHours = 0;
    const chr::sys_seconds time{chr::seconds{std::llround(offsetHours * 3600) + seconds}};
    const chr::sys_days day = chr::floor<chr::days>(time);
    if (day < kFirstDay || day > kLastDay) return {};
    const chr::year_month_day date{day};
    const std::int64_t secondOfDay = (time - day).count();

    std::string out;
    out.reserve(pattern.size() + 8);
    bool afterHour = false;  // "mm" right after "hh" is the minute, as in "hh:mm"
    for (std::size_t pos = 0; pos < pattern.size();) {
        if (TokenAt(pattern, pos, "yyyy")) {
            AppendNumber(out, int{date.year()}, 4);
            pos += 4;
            afterHour = false;
        } else if (TokenAt(pattern, pos, "mm")) {
            AppendNumber(out, afterHour ? secondOfDay / 60 % 60 : unsigned{date.month()}, 2);
            pos += 2;
            afterHour = false;
        } else if (TokenAt(pattern, pos, "nn")) {
            AppendNumber(out, secondOfDay / 60 % 60, 2);
            pos += 2;
            afterHour = false;
        } else if (TokenAt(pattern, pos, "dd")) {
            AppendNumber(out, unsigned{date.day()}, 2);
            pos += 2;
            afterHour = false;
        } else if (TokenAt(pattern, pos, "hh")) {
            AppendNumber(out, secondOfDay / 3600, 2);
            pos += 2;
            afterHour = true;
        } else if (TokenAt(pattern, pos, "ss")) {
            AppendNumber(out, secondOfDay % 60, 2);
            pos += 2;
            afterHour = false;
        } else {
            out.push_back(pattern[pos]);
            ++pos;
        }
    }
    return out;
}

}  // namespace wall_clock
