// Snapshots while the station rewrites currdat.lst: a second process rewrites the file in
// place as fast as it can. Every value of 10,000 snapshots is "" (the file caught empty
// or half written) or the value of one of the versions written, and no snapshot holds
// values of two versions: each snapshot reads the file once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "currdat_versions.h"
#include "fake_clock.h"
#include "snapshot.h"
#include "test_files.h"

namespace {

using robustness_test::kCurrdatVersions;

constexpr int kSnapshots = 10000;

// Which version a value comes from: its index, kEmpty for "", or -1 for none.
constexpr int kEmpty = static_cast<int>(kCurrdatVersions.size());

int VersionOf(std::size_t entry, const std::string& value) {
    if (value.empty()) return kEmpty;
    for (std::size_t v = 0; v < kCurrdatVersions.size(); ++v) {
        if (value == kCurrdatVersions[v].values[entry]) return static_cast<int>(v);
    }
    return -1;
}

int VersionOfDate(const std::string& dateutc) {
    if (dateutc.empty()) return kEmpty;
    for (std::size_t v = 0; v < kCurrdatVersions.size(); ++v) {
        if (dateutc == kCurrdatVersions[v].dateutc) return static_cast<int>(v);
    }
    return -1;
}

TEST(ConcurrentRewrites, EveryValueReadComesFromAVersionWritten) {
    capture_test::TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    robustness_test::ChildProcess station;
    std::string error, line;
    ASSERT_TRUE(station.Start(CURRDAT_REWRITER, {dir.path()}, &error)) << error;
    ASSERT_TRUE(station.ReadLine(&line, 20000)) << "the rewriter did not start";
    ASSERT_EQ(line, "ready");

    capture_test::FakeClock clock({10, 0, 0}, {10, 0, 0});  // UTC: dateutc is the station time
    std::array<int, kCurrdatVersions.size() + 1> seen{};  // values per version, then ""
    int foreign = 0;
    int mixed = 0;
    int withoutData = 0;
    for (int i = 0; i < kSnapshots && foreign < 10 && mixed < 10; ++i) {
        const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
        std::array<const std::string*, 16> values{&snap.values.stationTime};
        for (std::size_t s = 0; s < snap.values.service.size(); ++s) {
            values[1 + s] = &snap.values.service[s];
        }
        for (std::size_t m = 0; m < snap.values.metric.size(); ++m) {
            values[9 + m] = &snap.values.metric[m];
        }
        int versionOfSnapshot = -1;
        for (std::size_t e = 0; e < values.size(); ++e) {
            const int version = VersionOf(e, *values[e]);
            if (version >= 0 && version != kEmpty) {
                if (versionOfSnapshot >= 0 && version != versionOfSnapshot) {
                    ++mixed;
                    ADD_FAILURE() << "snapshot " << i << " mixes versions " << versionOfSnapshot
                                  << " and " << version;
                }
                versionOfSnapshot = version;
            }
            if (version < 0) {
                ++foreign;
                ADD_FAILURE() << "snapshot " << i << ": " << snapshot::kCurrdatEntries[e].section
                              << "/" << snapshot::kCurrdatEntries[e].key << " read \"" << *values[e]
                              << "\", which no version holds";
            } else {
                ++seen[static_cast<std::size_t>(version)];
            }
        }
        const int dateVersion = VersionOfDate(snap.values.dateutc);
        EXPECT_GE(dateVersion, 0) << snap.values.dateutc;
        if (dateVersion == kEmpty) {
            // Caught empty: nothing of it may be sent.
            EXPECT_FALSE(snap.noStationData.empty());
            ++withoutData;
        } else {
            EXPECT_EQ(dateVersion, versionOfSnapshot);
            EXPECT_EQ(snap.noStationData, "");
        }
    }

    const int status = station.SignalAndWait(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << robustness_test::DescribeStatus(status);
    std::string rewrites = "?";
    EXPECT_TRUE(station.ReadLine(&rewrites, 5000)) << "the rewriter did not say how often it wrote";
    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(mixed, 0);
    // The rewriter ran all along: more than one version was read.
    int versionsSeen = 0;
    for (std::size_t v = 0; v < kCurrdatVersions.size(); ++v) versionsSeen += seen[v] > 0 ? 1 : 0;
    EXPECT_GT(versionsSeen, 1);
    std::printf("%d snapshots during %s rewrites; values read per version:", kSnapshots,
                rewrites.c_str());
    for (std::size_t v = 0; v < kCurrdatVersions.size(); ++v) std::printf(" %d", seen[v]);
    std::printf(", empty (file caught truncated): %d; snapshots without station data: %d\n",
                seen[kEmpty], withoutData);
}

// A station program that pauses in the middle of its write: the half-written file has the
// station time but not the later sections. A snapshot read again until the file is whole
// never takes such a file as an observation; it is held back as incomplete instead.
TEST(SlowRewrites, NoHalfWrittenFileIsTakenAsWhole) {
    capture_test::TempFolder dir;
    robustness_test::ChildProcess station;
    std::string error, line;
    ASSERT_TRUE(station.Start(CURRDAT_REWRITER, {dir.path(), "150", "350"}, &error)) << error;
    ASSERT_TRUE(station.ReadLine(&line, 20000)) << "the rewriter did not start";
    ASSERT_EQ(line, "ready");
    capture_test::FakeClock clock({10, 0, 0}, {10, 0, 0});
    // The entries of a whole file, read while the writer idles after its first round.
    const snapshot::Snapshot first = snapshot::Lire(dir.path(), clock);
    ASSERT_EQ(first.noStationData, "");
    const std::array<bool, snapshot::kCurrdatEntries.size()> expected = first.present;
    int whole = 0, incomplete = 0, rereads = 0;
    for (int i = 0; i < 40; ++i) {
        const snapshot::Snapshot snap = snapshot::LireWhole(dir.path(), clock, expected, 4, [&] {
            ++rereads;
            ::usleep(100 * 1000);
        });
        if (snap.noStationData == snapshot::kIncomplete) {
            ++incomplete;
        } else {
            ASSERT_EQ(snap.noStationData, "") << "snapshot " << i;
            ++whole;
            const int version = VersionOfDate(snap.values.dateutc);
            ASSERT_GE(version, 0);
            ASSERT_LT(version, kEmpty);
            const auto& written = kCurrdatVersions[static_cast<std::size_t>(version)].values;
            for (std::size_t s = 0; s < snap.values.service.size(); ++s) {
                if (expected[1 + s]) {
                    EXPECT_EQ(snap.values.service[s], written[1 + s]) << "snapshot " << i;
                }
            }
            for (std::size_t m = 0; m < snap.values.metric.size(); ++m) {
                if (expected[9 + m]) {
                    EXPECT_EQ(snap.values.metric[m], written[9 + m]) << "snapshot " << i;
                }
            }
        }
        ::usleep(37 * 1000);  // another moment of the writer's round each time
    }
    station.SignalAndWait(SIGTERM);
    EXPECT_GT(whole, 0);
    EXPECT_GT(rereads, 0) << "the writer was never caught in the middle of its write";
    std::printf("40 snapshots during slow rewrites: %d whole, %d held back as incomplete, "
                "%d rereads of a file caught half written\n",
                whole, incomplete, rereads);
}

}  // namespace
