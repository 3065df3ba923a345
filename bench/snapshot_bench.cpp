// One snapshot against its floor, in the same run, each path's ratio printed at the end:
//   - the real 1.4 KB currdat.lst: a snapshot (one open and read, one pass, the date, each
//     value checked) against one plain open-read-close of the file and one pass over its
//     bytes; the goal is within 1.5 x;
//   - 10 MB files of every shape station programs and damage make (see Shape): a snapshot
//     against one plain read of the same file; the goal is within 2 x for each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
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

// The shapes of a 10 MB station file that station programs and damage make. Each holds the
// real file's text (last, or with the wanted entries inside the filler), so that a
// snapshot finds its sixteen values, except where the shape leaves no line to find them in.
enum class Shape {
    History,          // one long section of past records (a station's history)
    Sections,         // 115,000 small sections of other sensors
    WantedLetters,    // as many, their names starting as the wanted ones do
    KeysInOneSection, // 400,000 keys in a wanted section before its wanted two
    RepeatedKeys,     // one wanted key repeated over 10 MB before the other of its section
    LongValue,        // one value of 10 MB before the station time
    LongLines,        // ten lines of 1 MB, full of '[' and '=', in a section nobody wants
    CrLineEnds,       // the real file with lone CRs for line ends (old Mac), padded
    NoLineEnds,       // the real file with blanks for line ends: one 10 MB line
};

constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;

std::string ShapeText(Shape shape, const std::string& real) {
    std::string text;
    text.reserve(kTenMegabytes + real.size() + 4096);
    const auto fill = [&text](auto&& line) {
        for (int i = 0; text.size() < kTenMegabytes; ++i) line(std::to_string(i));
    };
    switch (shape) {
        case Shape::History:
            text += "[history]\r\n";
            fill([&](const std::string& n) {
                text += "record_" + n + "=\"3570" + n + ";12." + n + ";54;1015.2;0.0\"\r\n";
            });
            break;
        case Shape::Sections:
        case Shape::WantedLetters:
            fill([&](const std::string& n) {
                text += (shape == Shape::Sections ? "[extra_sensor_" : "[outdoor_sensor_") + n +
                        "]\r\ndeg_C=\"12." + n + "\"\r\ndeg_F=\"54." + n + "\"\r\npercent=\"" + n +
                        "\"\r\nbattery=\"ok\"\r\n\r\n";
            });
            break;
        case Shape::KeysInOneSection:
            text += "[outdoor_temperature]\r\n";
            fill([&](const std::string& n) { text += "probe_" + n + "=\"12." + n + "\"\r\n"; });
            text += "deg_C=\"21.5\"\r\ndeg_F=\"70.7\"\r\n";
            break;
        case Shape::RepeatedKeys:
            text += "[wind_speed]\r\n";
            fill([&](const std::string&) { text += "mph=\"6.9\"\r\n"; });
            text += "kmh=\"11.2\"\r\n";
            break;
        case Shape::LongValue:
            text += "[time]\r\nnote=\"";
            text.append(kTenMegabytes, 'x');
            text += "\"\r\nlast_actualisation=\"3570941557\"\r\n";
            break;
        case Shape::LongLines:
            text += "[history]\r\n";
            while (text.size() < kTenMegabytes) {
                text += "records=";
                for (int i = 0; i < 100000; ++i) text += "[r" + std::to_string(i % 10) + "]=";
                text += "\r\n";
            }
            break;
        case Shape::CrLineEnds:
        case Shape::NoLineEnds: {
            std::string lone = real;
            lone.erase(std::remove(lone.begin(), lone.end(), '\n'), lone.end());
            if (shape == Shape::NoLineEnds) std::replace(lone.begin(), lone.end(), '\r', ' ');
            // The real file first, then itself over and over: the first one's values count.
            while (text.size() < kTenMegabytes) text += lone;
            return text;
        }
    }
    return text + real;
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::History: return "history";
        case Shape::Sections: return "sections";
        case Shape::WantedLetters: return "wanted_letters";
        case Shape::KeysInOneSection: return "keys_in_one_section";
        case Shape::RepeatedKeys: return "repeated_keys";
        case Shape::LongValue: return "long_value";
        case Shape::LongLines: return "long_lines";
        case Shape::CrLineEnds: return "cr_line_ends";
        case Shape::NoLineEnds: return "no_line_ends";
    }
    return "";
}

// One shape's file in a folder of its own, removed at exit.
class LargeFile {
  public:
    explicit LargeFile(Shape shape) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morvent-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::ofstream(folder_ + "/currdat.lst", std::ios::binary)
            << ShapeText(shape, PlainRead(kFolder + "/currdat.lst"));
    }
    ~LargeFile() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
};

const LargeFile& Large(Shape shape) {
    static std::map<Shape, std::unique_ptr<LargeFile>> files;
    std::unique_ptr<LargeFile>& file = files[shape];
    if (!file) file = std::make_unique<LargeFile>(shape);
    return *file;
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

void SnapshotOf10MB(benchmark::State& state, Shape shape) {
    wall_clock::SystemClock clock;
    for (auto _ : state) {
        snapshot::Snapshot snap = snapshot::Lire(Large(shape).folder(), clock);
        // One line only: nothing in it to find, and saying so is the snapshot's work.
        if (!snap.noStationData.empty() && shape != Shape::NoLineEnds)
            state.SkipWithError(snap.noStationData.c_str());
        benchmark::DoNotOptimize(snap);
    }
}

void PlainReadOf10MB(benchmark::State& state, Shape shape) {
    const std::string file = Large(shape).folder() + "/currdat.lst";
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead(file));
}

// Each shape's snapshot beside the plain read of the same file.
void RegisterShapes() {
    for (const Shape shape :
         {Shape::History, Shape::Sections, Shape::WantedLetters, Shape::KeysInOneSection,
          Shape::RepeatedKeys, Shape::LongValue, Shape::LongLines, Shape::CrLineEnds,
          Shape::NoLineEnds}) {
        const std::string name = ShapeName(shape);
        benchmark::RegisterBenchmark(("SnapshotOf10MB/" + name).c_str(), SnapshotOf10MB, shape)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("PlainReadOf10MB/" + name).c_str(), PlainReadOf10MB, shape)
            ->Unit(benchmark::kMicrosecond);
    }
}

// Google Benchmark's table, then one line per path: its time, its floor's and the ratio
// (medians when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            if (!aggregate && run.repetitions > 1) continue;
            // In microseconds, whatever unit the benchmark reports in.
            times_[run.run_name.function_name + "/" + run.run_name.args] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto print = [this](const std::string& path, const std::string& floor,
                                  const char* words, double goal) {
            const auto a = times_.find(path);
            const auto b = times_.find(floor);
            if (a == times_.end() || b == times_.end()) return;
            std::printf("%s: %.1f us, floor (%s) %.1f us: ratio %.2f (goal <= %.1f)\n", words,
                        a->second, floor.c_str(), b->second, a->second / b->second, goal);
        };
        print("BM_Snapshot/", "BM_ReadPass/", "snapshot of the real currdat.lst", 1.5);
        for (const auto& [name, time] : times_) {
            if (name.rfind("SnapshotOf10MB/", 0) != 0) continue;
            const std::string shape = name.substr(std::strlen("SnapshotOf10MB/"));
            const std::string words = "snapshot of a 10 MB file, " + shape.substr(0, shape.size() - 1);
            print(name, "PlainReadOf10MB/" + shape, words.c_str(), 2.0);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    RegisterShapes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
