#include "cycle/stale_guard.h"

#include <charconv>

#include "snapshot.h"

namespace stale_guard {

std::int32_t ParseMaxAgeMinutes(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
    std::int32_t minutes = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, minutes);
    if (error != std::errc() || stop != end) return 0;
    return minutes;
}

std::optional<std::int64_t> StationEpochSeconds(std::string_view stationTime) {
    // No offset: dateutc is the station time itself, taken as UTC.
    return snapshot::StationTimeToEpoch(stationTime, 0.0);
}

bool HoldsBack(std::int32_t maxAgeMinutes, std::optional<std::int64_t> stationSeconds,
               std::optional<std::int64_t> lastAcceptedSeconds, std::int64_t nowUtcSeconds) {
    if (maxAgeMinutes <= 0) return false;
    // A time that cannot be read cannot be shown to be fresh.
    if (!stationSeconds) return true;
    if (lastAcceptedSeconds && *stationSeconds == *lastAcceptedSeconds) return true;
    return nowUtcSeconds - *stationSeconds > std::int64_t{maxAgeMinutes} * 60;
}

}  // namespace stale_guard
