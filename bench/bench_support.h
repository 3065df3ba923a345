// What the benchmarks share that needs no Qt: the command-line options, medians, resident
// memory, a clock they set, and observations one minute apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "clock.h"
#include "snapshot.h"

namespace bench_support {

// Station time is counted from 1900, epoch seconds from 1970.
inline constexpr std::int64_t kSeconds1900To1970 = 2208988800;
// 2024-01-01 00:00:00 UTC: where the benchmarks' observations begin.
inline constexpr std::int64_t kFirstUtcSeconds = 1704067200;

// The value of --name=N, or fallback when not given.
inline int Option(int argc, char** argv, const char* name, int fallback) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0) return std::atoi(argv[i] + length);
    return fallback;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when missing.
inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

inline long ResidentKiB() { return StatusKiB("VmRSS:"); }

// Now is what the bench sets: the observations' own time, not the machine's.
class SetClock : public wall_clock::Clock {
  public:
    std::int64_t now = kFirstUtcSeconds;
    wall_clock::TimeOfDay UtcTimeOfDay() override { return TimeOf(now); }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return TimeOf(now); }
    std::int64_t NowUtcSeconds() override { return now; }

  private:
    static wall_clock::TimeOfDay TimeOf(std::int64_t seconds) {
        const int day = static_cast<int>(((seconds % 86400) + 86400) % 86400);
        return {day / 3600, day / 60 % 60, day % 60};
    }
};

// The values a snapshot reads from currdat.lst for the observation of that UTC second.
inline snapshot::Values ValuesAt(std::int64_t utcSeconds) {
    snapshot::Values values;
    values.stationTime = std::to_string(utcSeconds + kSeconds1900To1970);
    values.dateutc = wall_clock::FormatEpochDate(snapshot::kDatePattern, utcSeconds, 0.0);
    values.service = {"247.5", "7.0", "54", "70.7", "0.01", "0.17", "29.98", "53.4"};
    values.metric = {"WSW", "11.3", "21.5", "0.3", "4.3", "1015.2", "11.9"};
    return values;
}

}  // namespace bench_support
