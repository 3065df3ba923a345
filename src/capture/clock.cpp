#include "clock.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace wall_clock {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// An offset beyond this many hours comes from no clock; it is taken as none.
constexpr double kMaxOffsetHours = 1e6;
// Far beyond any date of four-digit years, far from overflowing the sums below.
constexpr std::int64_t kMaxSeconds = std::int64_t{1} << 50;

TimeOfDay TimeOfDayOf(const std::tm& t) { return TimeOfDay{t.tm_hour, t.tm_min, t.tm_sec}; }

int SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct CivilDate {
    std::int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// Proleptic Gregorian date of a day count from 1970-01-01, in eras of 400 years
// (146097 days) that start on 1 March so the leap day ends each year.
CivilDate CivilFromDays(std::int64_t days) {
    const std::int64_t shifted = days + 719468;  // days from 0000-03-01
    const std::int64_t era = FloorDiv(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;  // 0..146096
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0..399
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;  // 0 = March
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day};
}

void AppendNumber(std::string& out, std::int64_t value, int width) {
    char buffer[32];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    out.append(buffer, static_cast<std::size_t>(n));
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
    const std::int64_t total = std::llround(offsetHours * 3600) + seconds;
    const std::int64_t days = FloorDiv(total, kSecondsPerDay);
    const std::int64_t secondOfDay = total - days * kSecondsPerDay;
    const CivilDate date = CivilFromDays(days);

    std::string out;
    out.reserve(pattern.size() + 8);
    bool afterHour = false;  // "mm" right after "hh" is the minute, as in "hh:mm"
    for (std::size_t pos = 0; pos < pattern.size();) {
        if (TokenAt(pattern, pos, "yyyy")) {
            AppendNumber(out, date.year, 4);
            pos += 4;
            afterHour = false;
        } else if (TokenAt(pattern, pos, "mm")) {
            AppendNumber(out, afterHour ? secondOfDay / 60 % 60 : date.month, 2);
            pos += 2;
            afterHour = false;
        } else if (TokenAt(pattern, pos, "nn")) {
            AppendNumber(out, secondOfDay / 60 % 60, 2);
            pos += 2;
            afterHour = false;
        } else if (TokenAt(pattern, pos, "dd")) {
            AppendNumber(out, date.day, 2);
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
