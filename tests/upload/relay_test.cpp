// The relay with real settings files, a real currdat.lst and a real local server: loading
// the settings, the tick, the automatic send and the eraser. Only the clock is fake.
#include "relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <chrono>

#include "relay_fixture.h"
#include "test_http_server.h"
#include "upload_test_helpers.h"

using relay::Relay;
using test_support::TestHttpServer;
using upload_test::RelayFixture;
using upload_test::WaitForCount;

namespace {

// One row of the table: settings as written to the files, then what LoadSettings must leave
// behind. The counter, the two flags and the state are separate columns because one bad or missing
// value must not disturb the others.
struct LoadCase {
    const char* name;
    const char* interval;  // nullptr: key absent
    // A nullptr here also leaves the key out of the file, which must read as state 0 with an empty
    // text.
    const char* autoSending;
    bool withCredentials;
    // Follows the interval alone: it is true when the interval is absent, not a number or too
    // long, and stays false when just the credentials are missing.
    bool dialog;
    const char* intervalAfter;
    std::int32_t counterAfter;
    int autoSendingState;
    // False in the row without ID and password; a rejected interval still counts as complete
    // because 60 takes its place.
    bool complete;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of LoadCase; without
// it a failing case would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadSettings : public RelayFixture, public ::testing::WithParamInterface<LoadCase> {};

// Writes the settings first and builds the relay afterwards, then compares its state before and
// after LoadSettings, so a default can be told apart from a value that was read.
TEST_P(LoadSettings, FillsTheRecordAndPresetsTheCounter) {
    const LoadCase& c = GetParam();
    if (c.interval) Set(settings_keys::TInterval, c.interval);
    if (c.autoSending) Set(settings_keys::AutoSending, c.autoSending);
    Set(settings_keys::Pathcurrdat, stationFolder.path().toStdString());
    if (c.withCredentials) {
        Set(settings_keys::ID, "KTEST1");
        Set(settings_keys::PASSWORD, "secret");
    }
    Relay relay(places, clock);
    // The default is in place before any file is read, and it is what the rows with an unusable
    // interval fall back to.
    EXPECT_EQ(relay.settings().TInterval, "60");
    const relay::InitResult result = relay.LoadSettings();
    EXPECT_EQ(result.openSettingsDialog, c.dialog);
    EXPECT_EQ(relay.settings().TInterval, c.intervalAfter);
    EXPECT_EQ(relay.schedule().counter(), c.counterAfter);
    EXPECT_EQ(result.autoSendingState, c.autoSendingState);
    // The text is kept as written while the state is its number: "01" stays "01" here but gives
    // state 1 above.
    EXPECT_EQ(relay.autoSendingText(), c.autoSending ? c.autoSending : "");
    EXPECT_EQ(result.complete, c.complete);
    EXPECT_EQ(relay.settings().Pathcurrdat, stationFolder.path().toStdString());
    if (c.withCredentials) {
        EXPECT_EQ(relay.settings().ID, "KTEST1");
        EXPECT_EQ(relay.settings().PASSWORD, "secret");  // stored protected, read back plain
    }
    // Loading must not start the timer; that takes a call to Arm or ArmUntilDue.
    EXPECT_FALSE(relay.armed());
}

// The preset is the interval in seconds less 6, so the first due tick comes soon after loading: 1
// minute gives 60 - 6 = 54, and 0.5 gives 30 - 6 = 24. "9999" is still accepted, giving 599940 - 6
// = 599934, while "10000" falls back to 60 and so to 3594.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettings,
    ::testing::Values(
        LoadCase{"NoInterval", nullptr, "1", true, true, "60", 3594, 1, true},
        LoadCase{"OneMinute", "1", "1", true, false, "1", 54, 1, true},
        LoadCase{"HalfMinute", "0.5", "0", true, false, "0.5", 24, 0, true},
        LoadCase{"Longest", "9999", "0", true, false, "9999", 599934, 0, true},
        LoadCase{"NotANumber", "abc", "0", true, true, "60", 3594, 0, true},
        LoadCase{"TooLong", "10000", "0", true, true, "60", 3594, 0, true},
        LoadCase{"AutoSendingTwo", "10", "2", true, false, "10", 594, 2, true},
        LoadCase{"AutoSendingLeadingZero", "10", "01", true, false, "10", 594, 1, true},
        LoadCase{"AutoSendingMissing", "10", nullptr, true, false, "10", 594, 0, true},
        LoadCase{"NoCredentials", "10", "1", false, false, "10", 594, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What starts beside the relay (the status page) takes the text LoadSettings read, once:
// a later change of the file is not in it, and a second take reads nothing.
TEST_F(RelayFixture, SettingsAsLoadedAreTheFileAsItIsNow) {
    Set(settings_keys::TInterval, "10");
    Relay relay(places, clock);
    EXPECT_EQ(relay.SettingsAsLoaded().Value(settings_keys::TInterval), "10");  // no load yet
    relay.LoadSettings();
    EXPECT_EQ(relay.SettingsAsLoaded().Value(settings_keys::TInterval), "10");
    EXPECT_EQ(relay.SettingsAsLoaded().problem(), "");
    Set(settings_keys::TInterval, "20");
    EXPECT_EQ(relay.SettingsAsLoaded().Value(settings_keys::TInterval), "20");
}

// Reads the key back through ReadCfg after each switch, so a change held in memory alone would
// fail.
TEST_F(RelayFixture, AutoSendingSwitchIsStored) {
    Relay relay(places, clock);
    EXPECT_TRUE(relay.SetAutoSending(true).ok);
    EXPECT_EQ(relay.autoSendingText(), "1");
    EXPECT_EQ(profile_files::ReadCfg(places, settings_keys::AutoSending), "1");
    EXPECT_TRUE(relay.SetAutoSending(false).ok);
    EXPECT_EQ(relay.autoSendingText(), "0");
    EXPECT_EQ(profile_files::ReadCfg(places, settings_keys::AutoSending), "0");
}

TEST_F(RelayFixture, EveryTickBlinksAndCounts) {
    Relay relay(places, clock);
    QSignalSpy heartbeat(&relay, &Relay::heartbeat);
    // No settings are loaded here, so the starting count is taken from the relay and just the
    // increase is checked.
    const std::int32_t start = relay.schedule().counter();
    for (int i = 0; i < 3; ++i) relay.Tick();
    ASSERT_EQ(heartbeat.count(), 3);
    // The two colours alternate from tick to tick, the bright one first, so the third tick is back
    // at the first colour.
    EXPECT_EQ(heartbeat[0].at(0).toUInt(), 0xFF0000u);
    EXPECT_EQ(heartbeat[1].at(0).toUInt(), 0x400000u);
    EXPECT_EQ(heartbeat[2].at(0).toUInt(), 0xFF0000u);
    EXPECT_EQ(relay.heartbeatColour(), 0xFF0000u);
    EXPECT_EQ(relay.schedule().counter(), start + 3);
}

// Checks the timers' setup without running the event loop, so no tick fires. The eraser is
// single-shot: one start clears the bar once.
TEST_F(RelayFixture, ArmStartsTheOneSecondTick) {
    Relay relay(places, clock);
    EXPECT_FALSE(relay.armed());
    relay.Arm();
    EXPECT_TRUE(relay.armed());
    EXPECT_EQ(relay.timerEnvoi().interval(), 1000);
    EXPECT_EQ(relay.timerEfface().interval(), 1500);
    EXPECT_TRUE(relay.timerEfface().isSingleShot());
}

// The first due tick is the fourth after the start at every pace, rapid updates' too
// (their ticks come every 3 s, not every interval).
TEST_F(RelayFixture, FirstDueTickIsTheFourthWhateverThePace) {
    for (const char* rapidFire : {"0", "1"}) {
        for (const char* interval : {"0", "0.05", "0.5", "1", "10"}) {
            CompleteSettings(interval, "0");
            Set(settings_keys::RapidFire, rapidFire);
            Relay relay(places, clock);
            ASSERT_TRUE(relay.LoadSettings().complete);
            QSignalSpy snapshots(&relay, &Relay::snapshotTaken);
            for (int i = 0; i < 3; ++i) relay.Tick();
            EXPECT_EQ(snapshots.count(), 0) << "RapidFire " << rapidFire << ", " << interval;
            relay.Tick();
            EXPECT_EQ(snapshots.count(), 1) << "RapidFire " << rapidFire << ", " << interval;
            server.close();
        }
    }
}

// The first snapshot after LoadSettings takes the settings from that read while the file
// is as it was then; a file changed meanwhile, however, is read again. UploadHost is one
// of the values read at every snapshot.
struct SettingsChangeCase {
    const char* name;
    // How the file changes between LoadSettings and the snapshot; nullptr: it does not.
    void (*change)(const profile_files::Places& places);
    const char* hostSent;
};

void PrintTo(const SettingsChangeCase& c, std::ostream* os) { *os << c.name; }

// Rewrites the file in place (the same inode), from replaced by to.
void EditInPlace(const std::string& path, const std::string& from, const std::string& to) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    ASSERT_TRUE(text.contains(from.c_str())) << text.constData();
    text.replace(from.c_str(), to.c_str());
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(text), text.size());
    ASSERT_TRUE(file.resize(text.size()));
}

class SettingsForTheFirstSnapshot : public RelayFixture,
                                    public ::testing::WithParamInterface<SettingsChangeCase> {};

TEST_P(SettingsForTheFirstSnapshot, AreTheFileAsItIsThen) {
    CompleteSettings("10", "1");
    const std::string path = profile_files::SettingsFilePath(places);
    Relay relay(places, clock);
    ASSERT_TRUE(relay.LoadSettings().complete);
    if (GetParam().change) GetParam().change(places);
    QSignalSpy snapshots(&relay, &Relay::snapshotTaken);
    relay.Lire();
    ASSERT_EQ(snapshots.count(), 1);
    const std::string port = ":" + std::to_string(server.port()) + "/";
    EXPECT_EQ(relay.sendingString().rfind(std::string("http://") + GetParam().hostSent + port, 0),
              0u)
        << relay.sendingString();
    // The next snapshot reads the file again, as every snapshot after it.
    EditInPlace(path, std::string(GetParam().hostSent) + ":", "127.0.0.9:");
    relay.Lire();
    ASSERT_EQ(snapshots.count(), 2);
    EXPECT_EQ(relay.sendingString().rfind("http://127.0.0.9" + port, 0), 0u)
        << relay.sendingString();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SettingsForTheFirstSnapshot,
    ::testing::Values(
        SettingsChangeCase{"Unchanged", nullptr, "127.0.0.1"},
        SettingsChangeCase{
            "RewrittenByTheProgram",
            [](const profile_files::Places& places) {
                std::string host = profile_files::ReadCfg(places, settings_keys::UploadHost);
                ASSERT_EQ(host.rfind("127.0.0.1:", 0), 0u) << host;
                host.replace(0, 9, "127.0.0.2");
                ASSERT_TRUE(profile_files::WriteCfg(places, settings_keys::UploadHost, host).ok);
            },
            "127.0.0.2"},
        SettingsChangeCase{"EditedInPlaceLonger",
                           [](const profile_files::Places& places) {
                               EditInPlace(profile_files::SettingsFilePath(places),
                                           "127.0.0.1:", "localhost:");
                           },
                           "localhost"},
        // The same size, and a time stamp a later edit would have (the clock's steps may
        // give two quick edits the same one).
        SettingsChangeCase{"EditedInPlaceSameSizeLater",
                           [](const profile_files::Places& places) {
                               const std::string path = profile_files::SettingsFilePath(places);
                               EditInPlace(path, "127.0.0.1:", "127.0.0.3:");
                               struct stat info {};
                               ASSERT_EQ(::stat(path.c_str(), &info), 0);
                               decltype(info.st_mtim) times[2] = {info.st_atim, info.st_mtim};
                               times[1].tv_sec += 2;
                               ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                           },
                           "127.0.0.3"}),
    [](const ::testing::TestParamInfo<SettingsChangeCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(RelayFixture, DueTickWithAutoSendingSendsTheSnapshot) {
    CompleteSettings("1", "1");
    Relay relay(places, clock);
    ASSERT_TRUE(relay.LoadSettings().complete);
    QSignalSpy snapshots(&relay, &Relay::snapshotTaken);
    QSignalSpy finished(&relay, &Relay::tryEnded);
    QSignalSpy replies(&relay, &Relay::replyShown);
    for (int i = 0; i < 3; ++i) relay.Tick();
    EXPECT_EQ(snapshots.count(), 0);
    EXPECT_FALSE(relay.primary().busy());
    relay.Tick();  // the fourth after the preset
    EXPECT_EQ(snapshots.count(), 1);
    EXPECT_EQ(relay.schedule().counter(), 0);
    ASSERT_TRUE(WaitForCount(finished, 1));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray target = server.requests()[0].target;
    EXPECT_TRUE(target.startsWith(
        "/weatherstation/updateweatherstation.php?ID=KTEST1&PASSWORD=p%26ss%20w&"))
        << target.toStdString();
    EXPECT_TRUE(target.endsWith("&action=updateraw")) << target.toStdString();
    EXPECT_EQ(relay.sendingString(), server.url(QString::fromUtf8(target)).toStdString());
    ASSERT_EQ(replies.count(), 2);
    EXPECT_EQ(replies[1].at(1).toString(), "success");
    EXPECT_TRUE(QFile::exists(ReplyFile()));
}

TEST_F(RelayFixture, DueTickSendsWhenAutoSendingIsOneWrittenOtherwise) {
    for (const char* one : {"01", "1.0"}) {
        CompleteSettings("1", one);
        Relay relay(places, clock);
        relay.LoadSettings();
        QSignalSpy finished(&relay, &Relay::tryEnded);
        for (int i = 0; i < 4; ++i) relay.Tick();
        ASSERT_TRUE(WaitForCount(finished, 1)) << one;
    }
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(RelayFixture, DueTickWithoutAutoSendingOnlyTakesTheSnapshot) {
    CompleteSettings("1", "0");
    Relay relay(places, clock);
    relay.LoadSettings();
    QSignalSpy snapshots(&relay, &Relay::snapshotTaken);
    QSignalSpy statuses(&relay, &Relay::status);
    for (int i = 0; i < 4; ++i) relay.Tick();
    EXPECT_EQ(snapshots.count(), 1);
    EXPECT_EQ(relay.schedule().counter(), 0);
    EXPECT_FALSE(relay.primary().busy());  // a cycle would be under way by now
    // Lets queued signals and socket events run, so that a cycle started late would show up in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    // The snapshot composes the request even when it is not sent, so a send by hand has something
    // to use.
    EXPECT_FALSE(relay.sendingString().empty());
}

TEST_F(RelayFixture, ManualSendLeavesTheCounterAlone) {
    CompleteSettings("1", "0");
    Relay relay(places, clock);
    relay.LoadSettings();
    relay.Lire();
    relay.Tick();
    const std::int32_t before = relay.schedule().counter();
    QSignalSpy finished(&relay, &Relay::tryEnded);
    ASSERT_TRUE(relay.Envoi());
    ASSERT_TRUE(WaitForCount(finished, 1));
    EXPECT_EQ(relay.schedule().counter(), before);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(RelayFixture, DueTickDuringACycleSnapshotsButStartsNoSecondCycle) {
    CompleteSettings("0", "1");
    test_support::Answer slow;
    slow.writeSizes = {4, 4};
    slow.writePauseMs = 300;
    server.setAnswer(slow);
    Relay relay(places, clock);
    relay.LoadSettings();
    relay.Lire();
    QSignalSpy snapshots(&relay, &Relay::snapshotTaken);
    QSignalSpy finished(&relay, &Relay::tryEnded);
    ASSERT_TRUE(relay.Envoi());
    EXPECT_FALSE(relay.Envoi());  // a click on "Sending" meanwhile does nothing
    relay.schedule().Reset();
    relay.Tick();  // interval 0: due
    EXPECT_EQ(snapshots.count(), 1);
    EXPECT_EQ(relay.schedule().counter(), 0);
    ASSERT_TRUE(WaitForCount(finished, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(server.requests().size(), 1);
}

// Without a window the relay sleeps from one due tick to the next: one wake-up each, and
// the due ticks come when the one-second tick would have brought them.
TEST_F(RelayFixture, WithoutAWindowItWakesOnlyWhenDue) {
    // 0.1 minute is 6 seconds: the preset is 6 - 6 = 0 and the due value 6 - 2 = 4, so the first
    // wait and the later ones are equally long.
    CompleteSettings("0.1", "1");  // due once the counter reaches 4
    Relay relay(places, clock);
    relay.LoadSettings();
    // Shortens the tick from a second to 40 ms before arming, since the sleep is worked out from
    // it: 4 ticks make 160 ms.
    relay.setTickMilliseconds(40);
    QSignalSpy wakes(&relay, &Relay::heartbeat);
    QSignalSpy snapshots(&relay, &Relay::snapshotTaken);
    QElapsedTimer elapsed;
    elapsed.start();
    relay.ArmUntilDue();
    EXPECT_TRUE(relay.armed());
    EXPECT_EQ(relay.timerEnvoi().interval(), 4 * 40);  // the preset: due after 4 ticks
    ASSERT_TRUE(upload_test::WaitUntil([&] { return snapshots.size() >= 3; }, 10000));
    // Each wake-up emits one heartbeat, so equal counts mean that no wake-up came without a
    // snapshot.
    EXPECT_EQ(wakes.size(), snapshots.size());
    // Three sleeps of 160 ms make 480 ms; the 20 ms taken off allow for timers that fire slightly
    // early.
    EXPECT_GE(elapsed.elapsed(), 3 * 4 * 40 - 20);
    EXPECT_EQ(server.requests().size(), 1);  // the same station time is not sent again
}

TEST_F(RelayFixture, EraserClearsTheBarOnceAfterEachRequest) {
    Relay relay(places, clock);  // nothing composed: the request fails at once
    QSignalSpy finished(&relay, &Relay::tryEnded);
    QSignalSpy erased(&relay, &Relay::progressErased);
    QSignalSpy statuses(&relay, &Relay::status);
    ASSERT_TRUE(relay.Envoi());
    ASSERT_TRUE(WaitForCount(finished, 1));
    EXPECT_TRUE(relay.timerEfface().isActive());
    EXPECT_EQ(erased.count(), 0);
    ASSERT_TRUE(WaitForCount(erased, 1, 5000));
    EXPECT_FALSE(relay.timerEfface().isActive());
    // Nothing was opened, so no "open internet OK" comes before the error.
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_TRUE(statuses[0].at(0).toString().startsWith("Erreur URL at "));
}

}  // namespace

// A file caught in the middle of a rewrite is read again on a timer: the thread goes on
// meanwhile (a window stays drawn), and what was to follow the snapshot waits for it.
TEST_F(RelayFixture, AFileCaughtInARewriteIsReadAgainWhileTheThreadGoesOn) {
    const std::string whole = upload_test::Currdat(upload_test::kStationTime, "71.6");
    const std::string torn = whole.substr(0, whole.size() - 5);  // its last line cut
    struct Case {
        const char* name;
        bool secondLire;  // a Lire meanwhile (a tick, "Read") waits for the same snapshot
        bool abandon;     // a stop meanwhile: no snapshot, nothing of what was to follow
    };
    for (const Case& c : {Case{"finished meanwhile", false, false},
                          Case{"asked twice", true, false}, Case{"stopped", false, true}}) {
        SCOPED_TRACE(c.name);
        CompleteSettings("1", "0");
        WriteCurrdat(torn);
        Relay relay(places, clock);
        relay.setRereadPause(std::chrono::milliseconds(50));
        relay.LoadSettings();
        QSignalSpy snapshots(&relay, &Relay::snapshotTaken);
        int followed = 0;
        relay.Lire([&] { ++followed; });
        EXPECT_TRUE(relay.reading());
        EXPECT_EQ(snapshots.count(), 0);
        if (c.secondLire) relay.Lire([&] { ++followed; });
        // The station's program ends its write while the relay waits: a turn of this
        // thread's loop comes before the snapshot.
        bool turnedFirst = false;
        QTimer::singleShot(0, [&] {
            turnedFirst = snapshots.isEmpty();
            WriteCurrdat(whole);
            if (c.abandon) relay.AbandonRequests();
        });
        if (c.abandon) {
            ASSERT_TRUE(upload_test::WaitUntil([&] { return turnedFirst; }));
            // Longer than every reread would take.
            upload_test::WaitUntil([] { return false; }, 400);
            EXPECT_EQ(snapshots.count(), 0);
            EXPECT_EQ(followed, 0);
            EXPECT_FALSE(relay.reading());
            continue;
        }
        ASSERT_TRUE(WaitForCount(snapshots, 1));
        EXPECT_TRUE(turnedFirst);
        EXPECT_FALSE(relay.reading());
        EXPECT_EQ(followed, c.secondLire ? 2 : 1);
        const auto snap = snapshots.takeFirst().at(0).value<snapshot::Snapshot>();
        EXPECT_EQ(snap.noStationData, "");
        EXPECT_NE(snap.displayRequest.find("tempf=71.6"), std::string::npos) << snap.displayRequest;
        QCoreApplication::processEvents();
        EXPECT_EQ(snapshots.count(), 0);  // one snapshot for both
    }
}

// A due tick that meets a rewrite sends what the file holds once it reads whole.
TEST_F(RelayFixture, ADueTickDuringARewriteSendsTheWholeFile) {
    CompleteSettings("0", "1");
    const std::string whole = upload_test::Currdat(upload_test::kStationTime, "71.6");
    WriteCurrdat(whole.substr(0, whole.size() - 5));
    Relay relay(places, clock);
    relay.setRereadPause(std::chrono::milliseconds(50));
    relay.LoadSettings();
    QSignalSpy finished(&relay, &Relay::tryEnded);
    relay.schedule().Reset();
    relay.Tick();  // interval 0: due
    EXPECT_TRUE(relay.reading());
    EXPECT_TRUE(server.requests().isEmpty());
    WriteCurrdat(whole);
    ASSERT_TRUE(WaitForCount(finished, 1));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().front().target.contains("tempf=71.6"))
        << server.requests().front().target.toStdString();
}
