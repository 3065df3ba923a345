// One snapshot (sixteen reads of currdat.lst and the composition) against the floor:
// one plain open-read-close of the same file. Every read consults the file anew, so
// sixteen plain reads are the physical limit; the goal is a snapshot within twice that.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>

#include "clock.h"
#include "snapshot.h"

namespace {

const std::string kFolder = MORVENT_BENCH_FIXTURE_DIR;
const std::string kFile = kFolder + "/currdat.lst";

void BM_Snapshot(benchmark::State& state) {
    wall_clock::SystemClock clock;
    const snapshot::UploadTarget target{"https", "weatherstation.wunderground.com", "IGARDEN12",
                                        "s3cret"};
    for (auto _ : state) {
        snapshot::Snapshot snap = snapshot::Lire(kFolder, target, clock);
        benchmark::DoNotOptimize(snap);
    }
}
BENCHMARK(BM_Snapshot);

std::size_t PlainRead() {
    std::array<char, 8192> buffer;
    const int fd = ::open(kFile.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    if (fd >= 0) {
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            total += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    benchmark::DoNotOptimize(buffer);
    return total;
}

void BM_PlainRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead());
}
BENCHMARK(BM_PlainRead);

void BM_SixteenPlainReads(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(PlainRead());
    }
}
BENCHMARK(BM_SixteenPlainReads);

}  // namespace
