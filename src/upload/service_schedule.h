// When the services beside Weather Underground send, and Weather Underground's rapid form:
// plain values, so tests drive them case by case.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace service_schedule {

// WOW takes a reading no more often than every 5 minutes.
inline constexpr double kWowDefaultMinutes = 15;
inline constexpr double kWowMinimumMinutes = 5;

// WOW's interval from its TInterval text, read as TInterval is: raised to 5 minutes when
// lower, 15 when empty or unusable.
double WowIntervalMinutes(std::string_view text);

// True when a due tick may send to a service with an interval of its own: nothing sent yet,
// the clock set back, or at least intervalMinutes x 60 - 2 seconds since the last send began
// (the due test's own slack, so that due ticks of the same interval are never skipped).
bool OwnIntervalPassed(std::optional<std::int64_t> lastSendUtcSeconds, std::int64_t nowUtcSeconds,
                       double intervalMinutes);

// Weather Underground's rtfreq when rapid updates apply: RapidFire is "1" (blanks around
// allowed) and the interval is under one minute. The interval in whole seconds, at least 1;
// nullopt otherwise (the ordinary request).
std::optional<int> RapidFireSeconds(std::string_view rapidFire, double intervalMinutes);

}  // namespace service_schedule
