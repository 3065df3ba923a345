// When a service with a pace of its own sends, and Weather Underground's rapid form: plain
// values, so tests drive them case by case.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace service_schedule {

// A service's own interval from its text, read as TInterval is: raised to minimumMinutes
// when lower, defaultText's when empty or unusable.
double OwnIntervalMinutes(std::string_view text, std::string_view defaultText,
                          double minimumMinutes);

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
