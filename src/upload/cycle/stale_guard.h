// The stale-data guard: a due tick whose station time is too old, or has not moved since
// the last accepted upload, sends nothing. Off unless Morvent/MaxAgeMinutes says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stale_guard {

// The MaxAgeMinutes text as minutes: a whole number, blanks around it allowed; 0 (the
// guard off) for an empty text, 0, or anything that is not a whole number in range.
std::int32_t ParseMaxAgeMinutes(std::string_view text);

// The station time (seconds since 1900, read as UTC, as dateutc shows it) as seconds
// since 1970; nullopt when it is not a number.
std::optional<std::int64_t> StationEpochSeconds(std::string_view stationTime);

// True when a due tick must not send: the guard is on and the station time is unknown,
// older than maxAgeMinutes by nowUtcSeconds, or the same as at the last accepted upload.
bool HoldsBack(std::int32_t maxAgeMinutes, std::optional<std::int64_t> stationSeconds,
               std::optional<std::int64_t> lastAcceptedSeconds, std::int64_t nowUtcSeconds);

}  // namespace stale_guard
