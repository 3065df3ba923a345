// The relay's snapshots while a station program keeps writing currdat.lst in place: one
// that leaves out an entry every other time is sent every time, a fresh relay's first read
// never takes a half-written file, and the first snapshot after a storm of garbage holds
// the station's data.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <chrono>
#include <string>

#include "child_process.h"
#include "currdat_versions.h"
#include "relay.h"
#include "relay_fixture.h"

namespace {

using robustness_test::kCurrdatVersions;
using upload_test::RelayFixture;

// The version whose station time the snapshot holds, or -1.
int VersionOf(const snapshot::Snapshot& snap) {
    for (std::size_t v = 0; v < kCurrdatVersions.size(); ++v)
        if (snap.values.dateutc == kCurrdatVersions[v].dateutc) return static_cast<int>(v);
    return -1;
}

class RelayWhileTheStationWrites : public RelayFixture {
  protected:
    void StartStation(const std::vector<std::string>& args) {
        std::vector<std::string> all{stationFolder.path().toStdString()};
        all.insert(all.end(), args.begin(), args.end());
        std::string error, line;
        ASSERT_TRUE(station.Start(CURRDAT_REWRITER, all, &error)) << error;
        ASSERT_TRUE(station.ReadLine(&line, 20000)) << "the rewriter did not start";
        ASSERT_EQ(line, "ready");
    }
    // One snapshot through the relay, as a due tick takes it: at once, or after the
    // rereads of a file caught in a rewrite.
    snapshot::Snapshot Snapshot(relay::Relay& relay) {
        QSignalSpy taken(&relay, &relay::Relay::snapshotTaken);
        relay.Lire();
        EXPECT_TRUE(upload_test::WaitForCount(taken, 1));
        QCoreApplication::processEvents();
        EXPECT_EQ(taken.count(), 1);
        return taken.isEmpty() ? snapshot::Snapshot{}
                               : taken.takeFirst().at(0).value<snapshot::Snapshot>();
    }
    void TearDown() override { station.SignalAndWait(SIGTERM); }

    robustness_test::ChildProcess station;
};

TEST_F(RelayWhileTheStationWrites, AnEntryLeftOutEveryOtherTimeIsSentEveryTime) {
    CompleteSettings("1", "0");
    StartStation({"0", "50", "drop"});
    relay::Relay relay(places, clock);
    relay.setRereadPause(std::chrono::milliseconds(120));
    ASSERT_TRUE(relay.LoadSettings().complete);
    // Until both of the station's texts were sent a few times: a loaded machine may give
    // the writer its turn only now and then.
    int with = 0, without = 0, incomplete = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; (with < 3 || without < 3) && std::chrono::steady_clock::now() < deadline;
         ++i) {
        if (i > 0) QThread::msleep(5);  // the writer's turn
        const snapshot::Snapshot snap = Snapshot(relay);
        // Only a read that caught the writer between its truncation and its write, on a
        // machine that then kept it waiting through every reread, is held back.
        if (snap.noStationData == snapshot::kIncomplete && ++incomplete <= 2) continue;
        ASSERT_EQ(snap.noStationData, "") << "snapshot " << i;
        ASSERT_GE(VersionOf(snap), 0) << snap.values.dateutc;
        const bool rain = snap.displayRequest.find("&dailyrainin=") != std::string::npos;
        EXPECT_EQ(rain, snap.present[6]) << snap.displayRequest;
        ++(rain ? with : without);
    }
    EXPECT_GE(with, 3);
    EXPECT_GE(without, 3);
}

TEST_F(RelayWhileTheStationWrites, AFreshRelaysFirstReadTakesNoHalfWrittenFile) {
    CompleteSettings("1", "0");
    StartStation({"100", "150"});
    int whole = 0;
    for (int i = 0; i < 12; ++i) {
        relay::Relay relay(places, clock);
        relay.setRereadPause(std::chrono::milliseconds(200));
        relay.LoadSettings();
        const snapshot::Snapshot snap = Snapshot(relay);
        if (snap.noStationData == snapshot::kIncomplete) continue;
        ASSERT_EQ(snap.noStationData, "") << "relay " << i;
        const int version = VersionOf(snap);
        ASSERT_GE(version, 0) << snap.values.dateutc;
        const auto& written = kCurrdatVersions[static_cast<std::size_t>(version)].values;
        for (std::size_t s = 0; s < snap.values.service.size(); ++s)
            EXPECT_EQ(snap.values.service[s], written[1 + s]) << "relay " << i << ", value " << s;
        ++whole;
    }
    EXPECT_GT(whole, 0);
}

TEST_F(RelayWhileTheStationWrites, TheFirstSnapshotAfterAStormOfGarbageHoldsTheData) {
    CompleteSettings("1", "0");
    StartStation({"0", "1000", "storm"});
    relay::Relay relay(places, clock);
    relay.setRereadPause(std::chrono::milliseconds(120));
    relay.LoadSettings();
    std::string line;
    ASSERT_TRUE(station.ReadLine(&line, 20000));
    ASSERT_EQ(line, "storming");
    Snapshot(relay);
    ASSERT_TRUE(station.ReadLine(&line, 20000));
    ASSERT_EQ(line, "whole");
    const snapshot::Snapshot after = Snapshot(relay);
    EXPECT_EQ(after.noStationData, "");
    EXPECT_GE(VersionOf(after), 0) << after.values.dateutc;
}

}  // namespace
