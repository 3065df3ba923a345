#include "service_schedule.h"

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

double OwnIntervalMinutes(std::string_view text, std::string_view defaultText,
                          double minimumMinutes) {
    const std::optional<double> minutes = scheduler::ParseInterval(text);
    const double chosen = minutes ? *minutes : scheduler::ParseInterval(defaultText).value_or(0);
    return std::max(chosen, minimumMinutes);
}

bool OwnIntervalPassed(std::optional<std::int64_t> lastSendUtcSeconds, std::int64_t nowUtcSeconds,
                       double intervalMinutes) {
    if (!lastSendUtcSeconds || nowUtcSeconds < *lastSendUtcSeconds) return true;
    const double elapsed = static_cast<double>(nowUtcSeconds - *lastSendUtcSeconds);
    return elapsed >= intervalMinutes * 60 - 2;
}

std::optional<int> RapidFireSeconds(std::string_view rapidFire, double intervalMinutes) {
    if (Trimmed(rapidFire) != "1" || !(intervalMinutes >= 0) || intervalMinutes >= 1)
        return std::nullopt;
    // An interval of 0 sends at every one-second tick.
    return std::max(1, static_cast<int>(std::nearbyint(intervalMinutes * 60)));
}

}  // namespace service_schedule
