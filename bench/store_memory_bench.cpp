// Memory of the history store against what it holds, and the size of a week's file.
//   1. A process does what a running relay does each minute (an observation kept, the
//      live try stored, the catch-up's look for what was missed over its 24 hours, a
//      Find, the prune, the History window's 24 hours of tries and chart) for a day of
//      minutes, on a file already holding 100,000 observations and their tries, and on an
//      empty one. The big file is filled by a process of its own beforehand, so the fill
//      does not count. Resident memory (VmRSS) after the work, compared (goal: within
//      1 MB).
//   2. A week at one observation a minute with one Weather Underground try each, pruned
//      hourly to the week as the relay does: the file's size once closed.
//   store_memory_bench [--stored=N] [--minutes=N]
// The children it starts (itself): fill PATH N [LAST], work PATH FIRST MINUTES KEEP, week PATH.
// (fill with LAST is also the filler of bench/once_store_bench.sh.)
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench_support.h"
#include "observation_store.h"

namespace {

using bench_support::ValuesAt;
using observation_store::Attempt;
using observation_store::Store;

constexpr const char* kService = "WU";
constexpr std::int64_t kDay = 86400;

std::int64_t StationOf(std::int64_t minute) {
    return bench_support::kFirstUtcSeconds + minute * 60;
}

// An observation of that station time, read 5 s after it, and its accepted try.
bool KeepAt(Store& store, std::int64_t station) {
    Attempt attempt;
    attempt.service = kService;
    attempt.stationSeconds = station;
    attempt.atUtcSeconds = station + 6;
    attempt.result = observation_store::Result::Accepted;
    attempt.outcome = "HTTP 200";
    attempt.answer = "success";
    return store.AddObservation({station, station + 5, ValuesAt(station)}) &&
           store.AddAttempt(attempt);
}
bool Keep(Store& store, std::int64_t minute) { return KeepAt(store, StationOf(minute)); }

bool Open(Store& store) {
    if (store.usable()) return true;
    std::fprintf(stderr, "%s\n", store.problem().c_str());
    return false;
}

// count observations one minute apart, each accepted: from minute 0, or up to the station
// time last, as a relay that sent each of them leaves the file (its catch-up having looked
// below last).
int Fill(const char* path, std::int64_t count, std::optional<std::int64_t> last = {}) {
    const std::int64_t first = last ? *last - (count - 1) * 60 : StationOf(0);
    Store store(path);
    if (!Open(store) || !store.MarkOn(kService, true, first - 60)) return 1;
    for (std::int64_t minute = 0; minute < count; ++minute)
        if (!KeepAt(store, first + minute * 60)) return 1;
    if (last && count > 0 && !store.RememberLookedBelow(kService, *last)) return 1;
    return store.Flush() ? 0 : 1;
}

// The relay's minutes from first on, keeping keep seconds; prints VmRSS and VmHWM after.
int Work(const char* path, std::int64_t first, std::int64_t minutes, std::int64_t keep) {
    Store store(path);
    if (!Open(store) || !store.MarkOn(kService, true, StationOf(0) - 60)) return 1;
    std::size_t seen = 0;
    for (std::int64_t minute = first; minute < first + minutes; ++minute) {
        const std::int64_t now = StationOf(minute) + 5;
        if (!Keep(store, minute)) return 1;
        observation_store::MissedQuery query;
        query.service = kService;
        query.fromStationSeconds = now - kDay;
        query.beforeStationSeconds = StationOf(minute);
        seen += store.Missed(query).size();
        if (!store.Find(StationOf(minute))) return 1;
        if (!store.Prune(now - keep, now - keep)) return 1;
        seen += store.History(now - kDay, "").size() + store.Chart(now - kDay).size();
    }
    std::printf("%ld %ld %zu\n", bench_support::ResidentKiB(), bench_support::StatusKiB("VmHWM:"),
                seen);
    return 0;
}

// Eight days of minutes pruned hourly to the last seven, then once more at the end so that
// exactly a week is left; prints the observations and tries left.
int Week(const char* path) {
    constexpr std::int64_t kWeek = 7 * kDay;
    constexpr std::int64_t kMinutes = 8 * 1440;
    Store store(path);
    if (!Open(store) || !store.MarkOn(kService, true, StationOf(0) - 60)) return 1;
    for (std::int64_t minute = 0; minute < kMinutes; ++minute) {
        if (!Keep(store, minute)) return 1;
        const std::int64_t now = StationOf(minute) + 5;
        if (minute % 60 == 0 && !store.Prune(now - kWeek, now - kWeek)) return 1;
    }
    const std::int64_t last = StationOf(kMinutes - 1);
    if (!store.Prune(last - kWeek + 60, last - kWeek + 60)) return 1;
    std::printf("%zu %zu\n", store.Chart(0).size(), store.History(0, "").size());
    return 0;
}

// Runs this program with arguments and reads what it prints; false when it failed.
bool Child(const std::string& self, const std::string& arguments, std::string* out) {
    FILE* pipe = ::popen(("'" + self + "' " + arguments).c_str(), "r");
    if (!pipe) return false;
    char buffer[256];
    out->clear();
    while (std::fgets(buffer, sizeof buffer, pipe)) *out += buffer;
    return ::pclose(pipe) == 0;
}

long long FileBytes(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

int Measure(int argc, char** argv) {
    const long long stored = bench_support::Option(argc, argv, "--stored=", 100000);
    const long long minutes = bench_support::Option(argc, argv, "--minutes=", 1440);
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    char folder[] = "/tmp/store_memory_bench.XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string big = std::string(folder) + "/big.sqlite";
    const std::string empty = std::string(folder) + "/empty.sqlite";
    const std::string week = std::string(folder) + "/week.sqlite";
    // Both keep what the big file holds, so its prune drops one old minute as one comes.
    const std::string keep = std::to_string(stored * 60);
    const std::string tail =
        " " + std::to_string(stored) + " " + std::to_string(minutes) + " " + keep;
    std::string out, bigOut, emptyOut, weekOut;
    int result = 1;
    if (Child(self, "fill '" + big + "' " + std::to_string(stored), &out) &&
        Child(self, "fill '" + empty + "' 0", &out) &&
        Child(self, "work '" + big + "'" + tail, &bigOut) &&
        Child(self, "work '" + empty + "'" + tail, &emptyOut) &&
        Child(self, "week '" + week + "'", &weekOut)) {
        long bigRss = 0, bigPeak = 0, emptyRss = 0, emptyPeak = 0;
        std::size_t observations = 0, tries = 0;
        std::sscanf(bigOut.c_str(), "%ld %ld", &bigRss, &bigPeak);
        std::sscanf(emptyOut.c_str(), "%ld %ld", &emptyRss, &emptyPeak);
        std::sscanf(weekOut.c_str(), "%zu %zu", &observations, &tries);
        const long difference = bigRss - emptyRss;
        std::printf(
            "store memory after %lld minutes of relay work: %lld observations stored: VmRSS %ld "
            "KiB (peak %ld KiB), empty store: VmRSS %ld KiB (peak %ld KiB); difference %ld KiB, "
            "goal within 1024 KiB\n",
            minutes, stored, bigRss, bigPeak, emptyRss, emptyPeak, difference);
        const long long bytes = FileBytes(week) + FileBytes(week + "-wal");
        std::printf(
            "store file of a week, pruned hourly (%zu observations, %zu WU tries): %lld bytes "
            "(%.1f MiB)\n",
            observations, tries, bytes, bytes / 1048576.0);
        result = difference <= 1024 && difference >= -1024 ? 0 : 3;
    } else {
        std::fputs("a child process failed\n", stderr);
    }
    for (const std::string& file : {big, empty, week})
        for (const char* side : {"", "-wal", "-shm"}) std::remove((file + side).c_str());
    ::rmdir(folder);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fill" && argc == 4) return Fill(argv[2], std::atoll(argv[3]));
    if (mode == "fill" && argc == 5) return Fill(argv[2], std::atoll(argv[3]), std::atoll(argv[4]));
    if (mode == "work" && argc == 6)
        return Work(argv[2], std::atoll(argv[3]), std::atoll(argv[4]), std::atoll(argv[5]));
    if (mode == "week" && argc == 3) return Week(argv[2]);
    return Measure(argc, argv);
}
