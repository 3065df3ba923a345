// When a service with a pace of its own sends, and Weather Underground's rapid form: plain
// values, so tests drive them case by case.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace service_schedule {

// A service's own interval from its text, read as TInterval is: raised to minimumMinutes
// when lower, defaultText's when empty or unusable; nullopt when neither is a usable
// interval (the service follows the due ticks).
std::optional<double> OwnIntervalMinutes(std::string_view text, std::string_view defaultText,
                                         double minimumMinutes);

// A service without a rapid form never follows the rapid cadence: at most one reading a
// minute while rapid updates are on.
inline constexpr double kRapidCadenceFloorMinutes = 1;

// True when a due tick may send to a service with an interval of its own: nothing sent yet,
// the clock set back, or at least intervalMinutes x 60 - 2 seconds since the last send began
// (the due test's own slack, so that due ticks of the same interval are never skipped).
bool OwnIntervalPassed(std::optional<std::int64_t> lastSendUtcSeconds, std::int64_t nowUtcSeconds,
                       double intervalMinutes);

// Rapid updates never go faster than every 2.5 s: the due ticks then come every 3 s at most.
inline constexpr int kRapidShortestSeconds = 3;

// True when rapid updates apply: RapidFire is "1" (blanks around allowed) and the interval
// is under one minute.
bool RapidFireOn(std::string_view rapidFire, double intervalMinutes);

// The interval the due ticks follow: TInterval, raised while rapid updates apply so that
// they come at most every kRapidShortestSeconds.
double TickIntervalMinutes(std::string_view rapidFire, double intervalMinutes);

// Weather Underground's rtfreq when rapid updates apply: the seconds between two due ticks
// of TickIntervalMinutes (what Morvent really does); nullopt otherwise (the ordinary
// request).
std::optional<int> RapidFireSeconds(std::string_view rapidFire, double intervalMinutes);

}  // namespace service_schedule
