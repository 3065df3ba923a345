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
#include "ini_file.h"
#include "snapshot.h"
#include "test_files.h"

namespace {

using robustness_test::CurrdatText;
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

// The entries a writer leaves out in its texts: none, or rain_24h/inch every other time.
constexpr std::size_t kDroppedEntry = 6;

// Which entries a text holds, as the snapshot finds them.
std::array<bool, snapshot::kCurrdatEntries.size()> EntriesOf(const std::string& text) {
    std::array<ini::Lookup, snapshot::kCurrdatEntries.size()> lookups{};
    for (std::size_t e = 0; e < lookups.size(); ++e)
        lookups[e] = {snapshot::kCurrdatEntries[e].section, snapshot::kCurrdatEntries[e].key};
    const std::vector<std::string_view> found = ini::FindValues(text, lookups);
    std::array<bool, snapshot::kCurrdatEntries.size()> present{};
    for (std::size_t e = 0; e < present.size(); ++e) present[e] = found[e].data() != nullptr;
    return present;
}

// A snapshot LireWhole took from a writer at work: the values of one version written, and
// the entries of one of the writer's own texts (the version, or when dropping the version
// without rain_24h/inch), never those of a text cut short.
void ExpectAVersionWritten(const snapshot::Snapshot& snap, bool dropping, const std::string& where) {
    ASSERT_EQ(snap.noStationData, "") << where;
    const int version = VersionOfDate(snap.values.dateutc);
    ASSERT_GE(version, 0) << where;
    ASSERT_LT(version, kEmpty) << where;
    const robustness_test::CurrdatVersion& written =
        kCurrdatVersions[static_cast<std::size_t>(version)];
    std::array<bool, snapshot::kCurrdatEntries.size()> whole = EntriesOf(CurrdatText(written));
    std::array<bool, snapshot::kCurrdatEntries.size()> dropped = whole;
    dropped[kDroppedEntry] = false;
    if (dropping) {
        EXPECT_TRUE(snap.present == whole || snap.present == dropped) << where;
    } else {
        EXPECT_TRUE(snap.present == whole) << where;
    }
    for (std::size_t e = 1; e < snapshot::kCurrdatEntries.size(); ++e) {
        const std::string& value = e < 9 ? snap.values.service[e - 1] : snap.values.metric[e - 9];
        if (snap.present[e]) {
            EXPECT_EQ(value, written.values[e]) << where << ": entry " << e;
        }
    }
}

struct Writer {
    const char* name;
    std::vector<std::string> args;  // after the folder
    bool dropping;
    bool torn;  // it pauses in the middle of its writes
};

class KeepsWriting : public testing::TestWithParam<Writer> {};

// A station program that keeps writing: fast, leaving out an entry every other time, or
// pausing in the middle of its write. Every snapshot is one of its texts as written, never a
// text cut short; a writer whose writes are never caught half done is never held back,
// whatever set of entries it writes; and a file caught half written is read again.
TEST_P(KeepsWriting, EverySnapshotIsATextAsWritten) {
    const Writer& writer = GetParam();
    capture_test::TempFolder dir;
    robustness_test::ChildProcess station;
    std::vector<std::string> args{dir.path()};
    args.insert(args.end(), writer.args.begin(), writer.args.end());
    std::string error, line;
    ASSERT_TRUE(station.Start(CURRDAT_REWRITER, args, &error)) << error;
    ASSERT_TRUE(station.ReadLine(&line, 20000)) << "the rewriter did not start";
    ASSERT_EQ(line, "ready");
    capture_test::FakeClock clock({10, 0, 0}, {10, 0, 0});
    int whole = 0, incomplete = 0, rereads = 0, withoutTheEntry = 0;
    for (int i = 0; i < 40; ++i) {
        const snapshot::Snapshot snap = snapshot::LireWhole(dir.path(), clock, 4, [&] {
            ++rereads;
            ::usleep(200 * 1000);
        });
        if (snap.noStationData == snapshot::kIncomplete) {
            ++incomplete;
            continue;
        }
        ExpectAVersionWritten(snap, writer.dropping, "snapshot " + std::to_string(i));
        if (::testing::Test::HasFatalFailure()) break;
        ++whole;
        if (!snap.present[kDroppedEntry]) ++withoutTheEntry;
        ::usleep(37 * 1000);  // another moment of the writer's round each time
    }
    station.SignalAndWait(SIGTERM);
    EXPECT_GT(whole, 0);
    if (!writer.torn) {
        // Held back only when a read caught the writer between its truncation and its
        // write and the writer lost its turn for all the rereads (a loaded machine).
        EXPECT_LE(incomplete, 2) << "whole files held back as incomplete";
    } else {
        EXPECT_GT(rereads, 0) << "the writer was never caught in the middle";
    }
    if (writer.dropping) {
        EXPECT_GT(withoutTheEntry, 0) << "no text without the entry was taken";
    }
    std::printf("%s: 40 snapshots, %d whole (%d without rain_24h/inch), %d held back as "
                "incomplete, %d rereads\n",
                writer.name, whole, withoutTheEntry, incomplete, rereads);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, KeepsWriting,
    testing::Values(Writer{"Fast", {"0", "50"}, false, false},
                    Writer{"DroppingAnEntry", {"0", "50", "drop"}, true, false},
                    Writer{"Torn", {"100", "350"}, false, true},
                    Writer{"TornDroppingAnEntry", {"100", "350", "drop"}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A storm of in-place rewrites that leave garbage, then whole texts once a second: the
// first snapshot after the storm takes the whole file at its first read.
TEST(StormOfGarbage, TheWholeFileAfterItIsTakenAtOnce) {
    capture_test::TempFolder dir;
    robustness_test::ChildProcess station;
    std::string error, line;
    ASSERT_TRUE(station.Start(CURRDAT_REWRITER, {dir.path(), "0", "1000", "storm"}, &error))
        << error;
    ASSERT_TRUE(station.ReadLine(&line, 20000)) << "the rewriter did not start";
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(station.ReadLine(&line, 20000));
    ASSERT_EQ(line, "storming");
    capture_test::FakeClock clock({10, 0, 0}, {10, 0, 0});
    int rereads = 0;
    const auto pause = [&rereads] {
        ++rereads;
        ::usleep(120 * 1000);
    };
    const snapshot::Snapshot during = snapshot::LireWhole(dir.path(), clock, 4, pause);
    // Held back, or garbage left at rest while the writer lost its turn: never a version
    // pieced together.
    if (during.noStationData.empty()) {
        ExpectAVersionWritten(during, false, "during the storm");
    }
    ASSERT_TRUE(station.ReadLine(&line, 20000));
    ASSERT_EQ(line, "whole");
    rereads = 0;
    const snapshot::Snapshot after = snapshot::LireWhole(dir.path(), clock, 4, pause);
    ExpectAVersionWritten(after, false, "after the storm");
    EXPECT_EQ(rereads, 0);
    station.SignalAndWait(SIGTERM);
}

}  // namespace
