#include "cycle/service_schedule.h"

#include <algorithm>
#include <cmath>

#include "scheduler.h"

namespace service_schedule {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> OwnIntervalMinutes(std::string_view text, std::string_view defaultText,
                                         double minimumMinutes) {
    std::optional<double> minutes = scheduler::ParseInterval(text);
    if (!minutes) minutes = scheduler::ParseInterval(defaultText);
    if (!minutes) return std::nullopt;
    return std::max(*minutes, minimumMinutes);
}

bool OwnIntervalPassed(std::optional<std::int64_t> lastSendUtcSeconds, std::int64_t nowUtcSeconds,
                       double intervalMinutes) {
    if (!lastSendUtcSeconds || nowUtcSeconds < *lastSendUtcSeconds) return true;
    const double elapsed = static_cast<double>(nowUtcSeconds - *lastSendUtcSeconds);
    return elapsed >= intervalMinutes * 60 - 2;
}

bool RapidFireOn(std::string_view rapidFire, double intervalMinutes) {
    return Trimmed(rapidFire) == "1" && intervalMinutes >= 0 && intervalMinutes < 1;
}

double TickIntervalMinutes(std::string_view rapidFire, double intervalMinutes) {
    if (!RapidFireOn(rapidFire, intervalMinutes)) return intervalMinutes;
    // A tick is due once the counter reaches interval x 60 - 2.
    return std::max(intervalMinutes, (kRapidShortestSeconds + 2) / 60.0);
}

std::optional<int> RapidFireSeconds(std::string_view rapidFire, double intervalMinutes) {
    if (!RapidFireOn(rapidFire, intervalMinutes)) return std::nullopt;
    // Due when the counter, reset to 0 at each due tick and counting one a second,
    // reaches interval x 60 - 2.
    const double threshold = TickIntervalMinutes(rapidFire, intervalMinutes) * 60 - 2;
    return std::max(1, static_cast<int>(std::ceil(threshold - 1e-9)));
}

}  // namespace service_schedule
