// Local clock against UTC: the offset in hours as text, and epoch seconds as date text.
// Time is read through a Clock so tests can set it per case.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace wall_clock {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimeOfDay UtcTimeOfDay() = 0;
    virtual TimeOfDay LocalTimeOfDay() = 0;
    // Seconds since 1970-01-01 00:00:00 UTC, now.
    virtual std::int64_t NowUtcSeconds() = 0;
    // A clock that only moves forward, whatever is done to the wall clock: for intervals,
    // pauses and deadlines.
    virtual std::int64_t MonotonicMilliseconds() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// The machine's clock (gmtime_r / localtime_r).
class SystemClock : public Clock {
  public:
    TimeOfDay UtcTimeOfDay() override;
    TimeOfDay LocalTimeOfDay() override;
    std::int64_t NowUtcSeconds() override;
};

// Seconds from 1900-01-01 00:00:00 (the station's count) to 1970-01-01 00:00:00 (the epoch).
inline constexpr std::int64_t kSeconds1900To1970 =
    std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{1970} / 1 / 1}}
        .time_since_epoch()
        .count() -
    std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{1900} / 1 / 1}}
        .time_since_epoch()
        .count();

// The UTC time of day of epoch seconds (those before 1970 included).
TimeOfDay UtcTimeOfDayOf(std::int64_t epochSeconds);

// Hours the local clock is ahead of UTC as text ("2", "-5", "5.5", "2.00027777777778"):
// UTC read first, local second, difference of the two times of day.
std::string UtcOffsetHours(Clock& clock);

// The number an offset text stands for; 0 when it is not a number.
double OffsetHoursValue(std::string_view offsetText);

// 1970-01-01 00:00:00 plus the clock's own offset reading plus seconds, formatted.
std::string FormatEpochDate(Clock& clock, std::string_view pattern, std::int64_t seconds);

// The same with an offset the caller read itself, so a caller that subtracted it gets
// exact cancellation; "" for a date outside the years -32767 to 32767 (what std::chrono's
// calendar holds). Pattern tokens: yyyy, mm (month; minutes after hh), dd, hh, nn, ss.
std::string FormatEpochDate(std::string_view pattern, std::int64_t seconds, double offsetHours);

}  // namespace wall_clock
