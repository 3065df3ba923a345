// The history store on a real SQLite file: its settings (WAL, schema version, private
// file), what it keeps, which observations a service missed, pruning, and files that are
// damaged, unwritable or from a newer version.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "observation_store.h"

namespace {

using observation_store::Attempt;
using observation_store::MissedQuery;
using observation_store::Observation;
using observation_store::Result;
using observation_store::Store;

// A fixed send time keeps the test independent of the clock. It lies far above station times such
// as 1000, so a mix-up between the two would show.
constexpr std::int64_t kNow = 1700000000;

// Each test gets its own new folder. The database path lies in a subfolder, state, that SetUp does
// not create: a test that needs it beforehand makes it, and the others leave that to the store.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so this must be a writable array and is
        // read only after the call.
        char pattern[] = "/tmp/morvent-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/state/morvent-test.db";
    }
    // One test takes write permission from the state folder, and remove_all could not delete its
    // contents without it. Where the folder does not exist, the chmod fails and its result is
    // ignored.
    void TearDown() override {
        ::chmod((folder + "/state").c_str(), 0700);
        std::filesystem::remove_all(folder);
    }
    // The temperature is the one value a caller can vary, which lets a test tell two observations
    // of the same station time apart.
    static Observation At(std::int64_t station, const char* temperatureC = "21.5") {
        Observation observation;
        observation.stationSeconds = station;
        observation.readUtcSeconds = station;
        // The text form is shifted by a fixed offset while stationSeconds is not: At(1000) holds
        // the text 2208989800 beside the number 1000.
        observation.values.stationTime = std::to_string(station + 2208988800);
        observation.values.dateutc = "d" + std::to_string(station);
        // Tests read these lists by position: service[6] is 29.92 and metric[2] the temperature,
        // so a changed order breaks them.
        observation.values.service = {"225", "4.5", "81", "70.7", "0.01", "0.12", "29.92", "64.6"};
        observation.values.metric = {"SW", "7.2", temperatureC, "0.3", "3.0", "1013.2", "18.1"};
        return observation;
    }
    // The try is dated one second after its station time, so a test can tell which of the two a
    // limit is compared with. Outcome and answer are the same for every result; only the result
    // field tells a refusal from an acceptance.
    static Attempt Try(const char* service, std::int64_t station, Result result,
                       bool catchUp = false) {
        Attempt attempt;
        attempt.service = service;
        attempt.stationSeconds = station;
        attempt.atUtcSeconds = station + 1;
        attempt.catchUp = catchUp;
        attempt.result = result;
        attempt.outcome = "HTTP 200";
        attempt.answer = "success";
        return attempt;
    }
    std::string Pragma(const char* name) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        std::string value;
        const std::string sql = std::string("PRAGMA ") + name;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // The column text belongs to the statement and was copied before this point. The statement
        // has to go before the connection, since sqlite3_close refuses to close while one is left.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    std::string folder;
    std::string path;
};

TEST_F(StoreTest, ANewFileIsPrivateInWalModeWithItsSchemaVersion) {
    {
        Store store(path);
        ASSERT_TRUE(store.usable()) << store.problem();
        EXPECT_EQ(store.schemaVersion(), 1);
        EXPECT_EQ(store.IntegrityCheck(), "ok");
        EXPECT_EQ(store.TakeWarning(), "");
    }
    // WAL mode is recorded in the database file, so a new connection sees it after the store has
    // closed.
    EXPECT_EQ(Pragma("journal_mode"), "wal");
    EXPECT_EQ(Pragma("user_version"), "1");
    struct stat file {}, dir {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat((folder + "/state").c_str(), &dir), 0);
    // For the file only the group and other bits must be clear; the folder's mode must be exactly
    // 0700.
    EXPECT_EQ(file.st_mode & 0077, 0u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

TEST_F(StoreTest, KeepsEachStationTimeOnceWithItsValuesAndWhatEachServiceTook) {
    Store store(path);
    ASSERT_TRUE(store.AddObservation(At(1000)));
    Observation again = At(1000, "99.9");
    ASSERT_TRUE(store.AddObservation(again));  // the first read of a station time stands
    const auto found = store.Find(1000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->values.metric[2], "21.5");
    EXPECT_EQ(found->values.service[6], "29.92");
    EXPECT_EQ(found->values.dateutc, "d1000");
    EXPECT_FALSE(store.Find(2000));

    ASSERT_TRUE(store.RememberSend("WU", kNow));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 1000, Result::Failing)));
    // A failing try leaves the last accepted time unset.
    EXPECT_FALSE(store.Remember("WU").lastAcceptedStationSeconds);
    ASSERT_TRUE(store.AddAttempt(Try("WU", 1000, Result::Accepted)));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 400, Result::Accepted, true)));  // an older one
    const observation_store::Remembered wu = store.Remember("WU");
    EXPECT_EQ(wu.lastSendUtcSeconds, kNow);
    // Station time 400 was accepted after 1000 but does not replace it: the newest station time
    // counts, not the latest call.
    EXPECT_EQ(wu.lastAcceptedStationSeconds, 1000);
    EXPECT_FALSE(store.Remember("WOW").lastSendUtcSeconds);

    const std::vector<Attempt> history = store.History(0, "");
    // The tries are dated 401, 1001 and 1001, so the one added last comes first. The two of the
    // same second keep the order they were added in, failing before accepted.
    ASSERT_EQ(history.size(), 3u);  // in the order of the tries
    EXPECT_TRUE(history[0].catchUp);
    EXPECT_EQ(history[0].stationSeconds, 400);
    EXPECT_EQ(history[1].result, Result::Failing);
    EXPECT_EQ(history[2].answer, "success");
    EXPECT_EQ(store.History(0, "PWSweather").size(), 0u);
    // The limit is inclusive: both tries at 1001 count and the one at 401 does not. Compared with
    // the station time 1000, none would.
    EXPECT_EQ(store.History(1001, "WU").size(), 2u);  // by the time of the try
}

// All times here are in minutes; the test multiplies them by 60 for the store and divides the
// answer again.
struct MissedCase {
    const char* name;
    std::vector<std::int64_t> stored;    // station times, minutes
    std::vector<std::int64_t> accepted;  // by the service
    std::vector<std::int64_t> refused;
    std::int64_t onSince;        // minutes; the service was seen on from then
    std::int64_t from;           // the catch-up period starts here
    std::int64_t live;           // the observation just accepted
    std::int64_t interval;       // minutes
    std::vector<std::int64_t> missed;
};

class Missed : public StoreTest, public ::testing::WithParamInterface<MissedCase> {};

TEST_P(Missed, AreTheStoredOnesNeitherTakenNorRefusedOnePerInterval) {
    const MissedCase& c = GetParam();
    Store store(path);
    ASSERT_TRUE(store.MarkOn("WU", true, c.onSince * 60));
    // If this second call counted, the start would move 999 seconds, over 16 minutes, later and
    // shut out every stored observation of the cases.
    ASSERT_TRUE(store.MarkOn("WU", true, c.onSince * 60 + 999));  // the first time stands
    for (const std::int64_t minute : c.stored) ASSERT_TRUE(store.AddObservation(At(minute * 60)));
    for (const std::int64_t minute : c.accepted)
        ASSERT_TRUE(store.AddAttempt(Try("WU", minute * 60, Result::Accepted)));
    for (const std::int64_t minute : c.refused)
        ASSERT_TRUE(store.AddAttempt(Try("WU", minute * 60, Result::Refused)));
    // Another service's acceptances count for that one only.
    for (const std::int64_t minute : c.stored)
        ASSERT_TRUE(store.AddAttempt(Try("WOW", minute * 60, Result::Accepted)));
    MissedQuery query{"WU", c.from * 60, c.live * 60, c.interval * 60};
    std::vector<std::int64_t> minutes;
    for (const std::int64_t station : store.Missed(query)) minutes.push_back(station / 60);
    EXPECT_EQ(minutes, c.missed);
}

// Spacing is kept on both sides. With interval 5, stored 0 to 11, 0 accepted and 11 live, only 5
// is missed: 10 is one minute from the live one. With interval 3 and 4 accepted, 2 and 6 are too
// close to 4, which leaves 0. Both the period start and the time the service was on are inclusive,
// so minute 3 stays in when either is 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Missed,
    ::testing::Values(
        MissedCase{"AnOutage", {10, 11, 12, 13, 14, 15}, {10, 15}, {}, 0, 0, 15, 1, {11, 12, 13, 14}},
        MissedCase{"OneRefusedStaysOut", {10, 11, 12, 13}, {10, 13}, {11}, 0, 0, 13, 1, {12}},
        MissedCase{"ThinnedToTheInterval", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0}, {}, 0, 0, 11, 5, {5}},
        MissedCase{"AnAcceptedOneSpacesTheNext", {0, 2, 4, 6, 8}, {4}, {}, 0, 0, 8, 3, {0}},
        MissedCase{"OnlyWithinThePeriod", {1, 2, 3, 4, 5}, {5}, {}, 0, 3, 5, 1, {3, 4}},
        MissedCase{"NothingFromBeforeTheServiceWasOn", {1, 2, 3, 4, 5}, {5}, {}, 3, 0, 5, 1, {3, 4}},
        MissedCase{"NothingNewerThanTheLiveOne", {1, 2, 3, 4, 5}, {3}, {}, 0, 0, 3, 1, {1, 2}},
        MissedCase{"NothingMissed", {1, 2, 3}, {1, 2, 3}, {}, 0, 0, 3, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, AServiceSwitchedOffForgetsWhatItMissedBefore) {
    Store store(path);
    ASSERT_TRUE(store.MarkOn("PWSweather", true, 0));
    for (const std::int64_t minute : {1, 2, 3}) ASSERT_TRUE(store.AddObservation(At(minute * 60)));
    ASSERT_TRUE(store.MarkOn("PWSweather", false, 200));
    // After a switch-off, switching on does set a new start, here 200.
    ASSERT_TRUE(store.MarkOn("PWSweather", true, 200));
    ASSERT_TRUE(store.AddObservation(At(240)));
    // The period starts at 0, so only the new start keeps out 60, 120 and 180.
    EXPECT_EQ(store.Missed({"PWSweather", 0, 600, 60}), (std::vector<std::int64_t>{240}));
}

TEST_F(StoreTest, PruningDropsOldObservationsAndTriesOnly) {
    Store store(path);
    for (const std::int64_t station : {100, 200, 300}) {
        ASSERT_TRUE(store.AddObservation(At(station)));
        ASSERT_TRUE(store.AddAttempt(Try("WU", station, Result::Accepted)));
    }
    // The first limit applies to station times, the second to the times of tries (101, 201, 301).
    // Entries exactly at a limit stay.
    ASSERT_TRUE(store.Prune(200, 201));
    EXPECT_FALSE(store.Find(100));
    EXPECT_TRUE(store.Find(200));
    EXPECT_EQ(store.History(0, "").size(), 2u);
    // What the service took last is kept whatever is pruned.
    ASSERT_TRUE(store.Prune(1000, 1000));
    EXPECT_EQ(store.Remember("WU").lastAcceptedStationSeconds, 300);
}

// A decimal comma is read as a point. An unreadable value becomes NaN in its own field, while the
// point and its other values stay in the chart.
TEST_F(StoreTest, TheChartSkipsValuesThatAreNoNumber) {
    Store store(path);
    ASSERT_TRUE(store.AddObservation(At(60, "21,5")));
    ASSERT_TRUE(store.AddObservation(At(120, "---")));
    const auto points = store.Chart(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].temperatureC, 21.5);
    EXPECT_TRUE(std::isnan(points[1].temperatureC));
    EXPECT_DOUBLE_EQ(points[1].pressureHpa, 1013.2);
}

TEST_F(StoreTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
    std::filesystem::create_directories(folder + "/state");
    {
        std::ofstream damaged(path, std::ios::binary);
        // These bytes lack the SQLite file header, so the file is no database from its first byte
        // on.
        damaged << std::string(8192, 'x');
    }
    Store store(path);
    ASSERT_TRUE(store.usable()) << store.problem();
    const std::string warning = store.TakeWarning();
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    EXPECT_EQ(store.TakeWarning(), "");  // said once
    EXPECT_TRUE(store.AddObservation(At(60)));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/state"))
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_EQ(aside, 1);
}

TEST_F(StoreTest, ADamagedPageIsFoundAndMovedAside) {
    {
        Store store(path);
        // Enough rows to make the file longer than the page overwritten below.
        for (int i = 0; i < 2000; ++i) ASSERT_TRUE(store.AddObservation(At(i * 60)));
    }
    {
        // Checkpointed into the main file, then the head of a page in the middle overwritten.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Pages still in the WAL would be read from there and hide the damage done to the main
        // file.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // With 4096-byte pages this is the start of the sixth page. The file header on the first
        // page stays intact, so the file still looks like a database when opened.
        file.seekp(4096 * 5);
        file << std::string(2000, '\x7f');
    }
    Store store(path);
    EXPECT_TRUE(store.usable()) << store.problem();
    EXPECT_NE(store.TakeWarning().find("moved aside"), std::string::npos);
    // The replacement starts empty: the observation stored for this time went aside with the old
    // file.
    EXPECT_FALSE(store.Find(60));
}

TEST_F(StoreTest, AFolderThatCannotBeWrittenIsAProblemUntilItCanBe) {
    if (::geteuid() == 0) {
        // root writes anywhere: a file in the way of the folder does the same here.
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the blocking file is in
        // place before the store opens.
        std::ofstream(folder + "/state") << "not a folder";
        Store store(path);
        EXPECT_FALSE(store.usable());
        EXPECT_NE(store.problem(), "");
        EXPECT_FALSE(store.AddObservation(At(60)));
        std::filesystem::remove(folder + "/state");
        // The same store object recovers once the obstacle is gone; no new one has to be made.
        EXPECT_TRUE(store.Reopen()) << store.problem();
        EXPECT_TRUE(store.AddObservation(At(60)));
        return;
    }
    // Mode 0500 lets the folder be listed and entered, but no file can be created in it.
    std::filesystem::create_directories(folder + "/state");
    ::chmod((folder + "/state").c_str(), 0500);
    Store store(path);
    EXPECT_FALSE(store.usable());
    EXPECT_NE(store.problem().find(path), std::string::npos) << store.problem();
    ::chmod((folder + "/state").c_str(), 0700);
    EXPECT_TRUE(store.Reopen()) << store.problem();
    EXPECT_TRUE(store.AddObservation(At(60)));
}

TEST_F(StoreTest, AFileOfANewerVersionIsLeftAsItIs) {
    {
        Store store(path);
        ASSERT_TRUE(store.usable());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Store store(path);
    EXPECT_FALSE(store.usable());
    EXPECT_NE(store.problem().find("newer"), std::string::npos) << store.problem();
    // The version is still 7, so opening neither converted the file nor put a new one in its
    // place.
    EXPECT_EQ(Pragma("user_version"), "7");
}

// Opened read-only with no database there, the store is unusable and does not even make the
// folder.
TEST_F(StoreTest, ReadOnlyCreatesNothing) {
    Store store(path, true);
    EXPECT_FALSE(store.usable());
    EXPECT_FALSE(std::filesystem::exists(folder + "/state"));
}

}  // namespace
