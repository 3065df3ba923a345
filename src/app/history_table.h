// What `morvent --history` prints: the tries kept in the history store, one tab-separated
// line each, for scripts as much as for people.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "observation_store.h"
#include "profile_files.h"

namespace history_table {

// The header line and one line per try: station time (UTC), service, result, "live" or
// "catch-up", the answer's first line (or why none came); control characters in what the
// server wrote become spaces, so that a line stays one line of five columns.
std::string FormatTable(const std::vector<observation_store::Attempt>& attempts);

// The service's name as the rows spell it, found without regard to case; "" when none.
std::string ServiceName(const std::string& asTyped);

// Prints the tries of the last sinceSeconds (of one service unless service is "") from the
// store of places' settings file; the exit status (exit_status.h).
int PrintHistory(const profile_files::Places& places, long long sinceSeconds,
                 const std::string& service, std::int64_t nowUtcSeconds, std::FILE* out,
                 std::FILE* err);

}  // namespace history_table
