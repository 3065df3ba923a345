// One snapshot against its floor, in the same run:
//   - the real 1.4 KB currdat.lst: a snapshot (one open and read, one pass, the date, both
//     requests) against one plain open-read-close of the file, one pass over its bytes
//     and the composition of the same two requests; the goal is within 1.5 x;
//   - a 10 MB file whose sixteen entries stand at its end (to show how it grows): a
//     snapshot against one plain read of the file; the goal is within 2 x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "clock.h"
#include "snapshot.h"

namespace {

const std::string kFolder = MORVENT_BENCH_FIXTURE_DIR;

// One open, one read of the whole file into a fresh buffer, one close.
std::string PlainRead(const std::string& file) {
    std::string text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return text;
}

// A 10 MB file with the real file's text last, removed at exit. Before it, either one long
// section of past records (a station's history) or a hundred thousand small sections of
// other sensors, where every header must be looked at.
enum class Filler { History, Sections };

class LargeFile {
  public:
    explicit LargeFile(Filler filler) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morvent-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::string text;
        text.reserve(10 * 1024 * 1024 + 4096);
        if (filler == Filler::History) text += "[history]\r\n";
        for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
            const std::string n = std::to_string(i);
            if (filler == Filler::History) {
                text += "record_" + n + "=\"3570" + n + ";12." + n + ";54;1015.2;0.0\"\r\n";
            } else {
                text += "[extra_sensor_" + n + "]\r\ndeg_C=\"12." + n + "\"\r\ndeg_F=\"54." + n +
                        "\"\r\npercent=\"" + n + "\"\r\nbattery=\"ok\"\r\n\r\n";
            }
        }
        text += PlainRead(kFolder + "/currdat.lst");
        std::ofstream(folder_ + "/currdat.lst", std::ios::binary) << text;
    }
    ~LargeFile() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
};

const LargeFile& Large(Filler filler) {
    static const LargeFile history(Filler::History);
    static const LargeFile sections(Filler::Sections);
    return filler == Filler::History ? history : sections;
}

void BM_Snapshot(benchmark::State& state) {
    wall_clock::SystemClock clock;
    for (auto _ : state) {
        snapshot::Snapshot snap = snapshot::Lire(kFolder, clock);
        benchmark::DoNotOptimize(snap);
    }
}
BENCHMARK(BM_Snapshot);

// The floor of a snapshot: read, one pass over every byte.
void BM_ReadPass(benchmark::State& state) {
    for (auto _ : state) {
        const std::string text = PlainRead(kFolder + "/currdat.lst");
        benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
    }
}
BENCHMARK(BM_ReadPass);

void SnapshotOf10MB(benchmark::State& state, Filler filler) {
    wall_clock::SystemClock clock;
    for (auto _ : state) {
        snapshot::Snapshot snap = snapshot::Lire(Large(filler).folder(), clock);
        if (!snap.noStationData.empty()) state.SkipWithError(snap.noStationData.c_str());
        benchmark::DoNotOptimize(snap);
    }
}

void PlainReadOf10MB(benchmark::State& state, Filler filler) {
    const std::string file = Large(filler).folder() + "/currdat.lst";
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead(file));
}

BENCHMARK_CAPTURE(SnapshotOf10MB, history, Filler::History)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainReadOf10MB, history, Filler::History)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SnapshotOf10MB, sections, Filler::Sections)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainReadOf10MB, sections, Filler::Sections)->Unit(benchmark::kMicrosecond);

}  // namespace
