// The history store on a real SQLite file: its settings (WAL, schema version, private
// file), what it keeps, which observations a service missed, pruning, and files that are
// damaged, unwritable or from a newer version.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "observation_store.h"
#include "store_test_fixture.h"

namespace {

using observation_store::Attempt;
using observation_store::MissedQuery;
using observation_store::Observation;
using observation_store::Result;
using observation_store::Store;

constexpr std::int64_t kNow = 1700000000;
using store_test::StoreTest;

TEST_F(StoreTest, ANewFileIsPrivateInWalModeWithItsSchemaVersion) {
    {
        Store store(path);
        ASSERT_TRUE(store.usable()) << store.problem();
        EXPECT_EQ(store.schemaVersion(), 3);
        EXPECT_EQ(store.IntegrityCheck(), "ok");
        EXPECT_EQ(store.TakeWarning(), "");
        // A new file has nothing to check.
        EXPECT_EQ(store.openCheck(), observation_store::OpenCheck::None);
    }
    EXPECT_EQ(Pragma("journal_mode"), "wal");
    EXPECT_EQ(Pragma("user_version"), "3");
    struct stat file {}, dir {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat((folder + "/state").c_str(), &dir), 0);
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

// A try written soon (once the next request is out, or at the next turn of the event loop):
// until its Flush it is not in the file, yet every read of the writer counts it, the next
// cycle's snapshot waits with it, and the catch-up's look past it needs no write.
TEST_F(StoreTest, ATryWrittenSoonCountsForEveryReadUntilItsFlushWritesItWithWhatWaits) {
    Store store(path);
    ASSERT_TRUE(store.AddObservation(At(60)));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 60, Result::Accepted)));
    ASSERT_TRUE(store.AddObservation(At(120)));
    ASSERT_TRUE(store.RememberSend("WU", kNow));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 120, Result::Accepted), Store::Commit::Soon));
    EXPECT_TRUE(store.commitDue());
    EXPECT_TRUE(store.Taken("WU", 120));
    Store look(path, true);
    EXPECT_FALSE(look.Taken("WU", 120));
    // The look from the live one just accepted: nothing between, nothing read or written.
    EXPECT_TRUE(store.Missed({"WU", 120, 180, 60}).empty());
    // The next cycle's snapshot goes with the try, not before it.
    ASSERT_TRUE(store.AddObservation(At(180)));
    EXPECT_TRUE(store.commitDue());
    EXPECT_EQ(store.waiting(), 4u);
    EXPECT_EQ(store_test::Committed(path, "observations"), 1);
    EXPECT_EQ(store_test::Committed(path, "attempts"), 1);
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(store.commitDue());
    EXPECT_EQ(store.waiting(), 0u);
    EXPECT_EQ(store_test::Committed(path, "observations"), 3);
    EXPECT_EQ(store_test::Committed(path, "attempts"), 2);
    EXPECT_TRUE(look.Taken("WU", 120));
    EXPECT_EQ(look.Remember("WU").lastSendUtcSeconds, kNow);
    // A read writes what waits first: the history has the try just added.
    ASSERT_TRUE(store.AddAttempt(Try("WU", 180, Result::Refused), Store::Commit::Soon));
    EXPECT_EQ(store.History(0, "WU").size(), 3u);
    EXPECT_FALSE(store.commitDue());
    EXPECT_EQ(store_test::Committed(path, "attempts"), 3);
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
    // What the writer answers from its own acceptances is what the file says.
    Store look(path, true);
    EXPECT_EQ(look.Missed(query), store.Missed(query));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Missed,
    ::testing::Values(
        MissedCase{
            "AnOutage", {10, 11, 12, 13, 14, 15}, {10, 15}, {}, 0, 0, 15, 1, {11, 12, 13, 14}},
        MissedCase{"OneRefusedStaysOut", {10, 11, 12, 13}, {10, 13}, {11}, 0, 0, 13, 1, {12}},
        MissedCase{"ThinnedToTheInterval",
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                   {0},
                   {},
                   0,
                   0,
                   11,
                   5,
                   {5}},
        MissedCase{"AnAcceptedOneSpacesTheNext", {0, 2, 4, 6, 8}, {4}, {}, 0, 0, 8, 3, {0}},
        MissedCase{"OnlyWithinThePeriod", {1, 2, 3, 4, 5}, {5}, {}, 0, 3, 5, 1, {3, 4}},
        MissedCase{
            "NothingFromBeforeTheServiceWasOn", {1, 2, 3, 4, 5}, {5}, {}, 3, 0, 5, 1, {3, 4}},
        MissedCase{"NothingNewerThanTheLiveOne", {1, 2, 3, 4, 5}, {3}, {}, 0, 0, 3, 1, {1, 2}},
        MissedCase{"NothingMissed", {1, 2, 3}, {1, 2, 3}, {}, 0, 0, 3, 1, {}},
        // The cycle's next look starts at the live one it had accepted.
        MissedCase{"FromTheLastLiveOneToTheNext", {10, 11}, {10, 11}, {}, 0, 10, 11, 1, {}},
        MissedCase{"FromTheLastLiveOneOverAnOutage",
                   {10, 11, 12, 13},
                   {10, 13},
                   {},
                   0,
                   10,
                   13,
                   1,
                   {11, 12}},
        MissedCase{"FromTheLastLiveOneWithinTheInterval",
                   {10, 11, 12, 13, 14, 15},
                   {10, 15},
                   {},
                   0,
                   10,
                   15,
                   5,
                   {}},
        MissedCase{"FromTheLastLiveOneAnIntervalOn", {10, 15, 20}, {10}, {}, 0, 10, 20, 5, {15}},
        MissedCase{"FromOneNotAccepted", {10, 11, 12}, {9}, {}, 0, 10, 12, 1, {10, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether a service took a station time, asked before and after each of the writer's own
// tries: the writer's answer is the file's.
TEST_F(StoreTest, TakenIsWhatTheFileSaysBeforeAndAfterTheWritersOwnTries) {
    {
        Store earlier(path);  // a run before this one
        ASSERT_TRUE(earlier.AddObservation(At(120)));
        ASSERT_TRUE(earlier.AddAttempt(Try("WU", 120, Result::Accepted)));
    }
    struct Step {
        const char* service;
        std::int64_t station;
        Result result;  // Other: nothing tried, asked only
    };
    const Step steps[] = {{"WU", 180, Result::Other},     {"WU", 180, Result::Failing},
                          {"WU", 180, Result::Accepted},  {"WU", 240, Result::Refused},
                          {"WOW", 240, Result::Accepted}, {"WU", 60, Result::Accepted},
                          {"WU", 300, Result::Other}};
    Store store(path);
    for (const Step& step : steps) {
        if (step.result != Result::Other) {
            ASSERT_TRUE(store.AddAttempt(Try(step.service, step.station, step.result)));
        }
        for (const char* service : {"WU", "WOW", "PWSweather"})
            for (const std::int64_t station : {60, 120, 180, 240, 300}) {
                Store look(path, true);
                EXPECT_EQ(store.Taken(service, station), look.Taken(service, station))
                    << "after " << step.service << " " << step.station << ": " << service << " "
                    << station;
            }
    }
    EXPECT_TRUE(store.Taken("WU", 180));
    EXPECT_FALSE(store.Taken("WU", 240));
    EXPECT_TRUE(store.Taken("WOW", 240));
}

// The catch-up's reads one after the other, each after a commit, in and out of order, with a
// prune between: the writer finds what the file holds, and nothing pruned.
TEST_F(StoreTest, FindGivesWhatTheFileHoldsAsTheCatchUpAsksForIt) {
    Store store(path);
    for (std::int64_t minute = 1; minute <= 100; ++minute) {
        if (minute % 7 == 0) continue;  // gaps
        ASSERT_TRUE(store.AddObservation(At(minute * 60, minute % 2 ? "1" : "2")));
    }
    ASSERT_TRUE(store.Flush());
    const std::int64_t asked[] = {1, 2, 3, 7, 8, 40, 39, 41, 99, 100, 101, 5, 6, 70, 71};
    auto same = [&](const char* when) {
        Store look(path, true);
        for (const std::int64_t minute : asked) {
            const auto found = store.Find(minute * 60);
            const auto file = look.Find(minute * 60);
            ASSERT_EQ(found.has_value(), file.has_value()) << when << " " << minute;
            if (!found) continue;
            EXPECT_EQ(found->stationSeconds, file->stationSeconds) << when << " " << minute;
            EXPECT_EQ(found->values.metric, file->values.metric) << when << " " << minute;
            EXPECT_EQ(found->values.dateutc, file->values.dateutc) << when << " " << minute;
            ASSERT_TRUE(store.AddAttempt(Try("WU", minute * 60, Result::Accepted, true)));
        }
    };
    same("stored");
    ASSERT_TRUE(store.Prune(50 * 60, 0));
    same("pruned");
    EXPECT_FALSE(store.Find(40 * 60));
    EXPECT_TRUE(store.Find(71 * 60));
}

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

// 2,000 observations, checkpointed into the main file, then the head of a page in the
// middle of the observations overwritten.
void DamageAPage(const std::string& path) {
    {
        Store store(path);
        for (int i = 0; i < 2000; ++i) ASSERT_TRUE(store.AddObservation(StoreTest::At(i * 60)));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A page of the observations' rows: the middle of the file.
    const auto middle = std::filesystem::file_size(path) / 4096 / 2 * 4096;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(middle));
    file << std::string(2000, '\x7f');
}

int FilesAside(const std::string& folder) {
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    return aside;
}

TEST_F(StoreTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
    std::filesystem::create_directories(folder + "/state");
    {
        std::ofstream damaged(path, std::ios::binary);
        damaged << std::string(8192, 'x');
    }
    Store store(path);
    ASSERT_TRUE(store.usable()) << store.problem();
    const std::string warning = store.TakeWarning();
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    EXPECT_NE(warning.find(".damaged-"), std::string::npos) << warning;  // where it went
    EXPECT_EQ(store.TakeWarning(), "");  // said once
    EXPECT_TRUE(store.AddObservation(At(60)));
    EXPECT_EQ(FilesAside(folder + "/state"), 1);
}

TEST_F(StoreTest, ADamagedPageIsFoundWhenReadAndTheNextWriteGoesIntoANewFile) {
    DamageAPage(path);
    // Opening reads no page beyond the schema's: it costs the same at any size.
    Store store(path);
    EXPECT_TRUE(store.usable()) << store.problem();
    EXPECT_EQ(store.openCheck(), observation_store::OpenCheck::None);
    EXPECT_EQ(store.TakeWarning(), "");
    // The chart reads every page of the observations and meets the damaged one.
    store.Chart(0);
    EXPECT_NE(store.problem().find("damaged"), std::string::npos) << store.problem();
    ASSERT_TRUE(store.AddAttempt(Try("WU", 200000, Result::Accepted)));
    EXPECT_NE(store.TakeWarning().find("moved aside"), std::string::npos);
    EXPECT_TRUE(store.usable()) << store.problem();
    EXPECT_TRUE(store.Taken("WU", 200000));
    EXPECT_FALSE(store.Find(60));
    EXPECT_EQ(FilesAside(folder + "/state"), 1);
}

TEST_F(StoreTest, AWeekAfterTheLastWholeCheckTheOpenChecksTheFileWhole) {
    DamageAPage(path);
    // The last whole check eight days ago.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE upkeep SET value=" +
                            std::to_string(static_cast<std::int64_t>(std::time(nullptr)) - 8 * 86400) +
                            " WHERE name='checked'";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    Store store(path);
    EXPECT_EQ(store.openCheck(), observation_store::OpenCheck::Full);
    EXPECT_TRUE(store.usable()) << store.problem();
    EXPECT_NE(store.TakeWarning().find("moved aside"), std::string::npos);
    EXPECT_FALSE(store.Find(60));
    EXPECT_EQ(FilesAside(folder + "/state"), 1);
}

TEST_F(StoreTest, OnlyAStopThatLeftItsLogBehindIsCheckedAtTheNextOpen) {
    {
        Store store(path);
        ASSERT_TRUE(store.AddObservation(At(60)));
    }
    {
        Store store(path);  // closed as it should be: nothing to check
        EXPECT_EQ(store.openCheck(), observation_store::OpenCheck::None);
    }
    // Killed while it held the file open: its log stays behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* store = new Store(path);
        store->AddAttempt(Try("WU", 60, Result::Accepted));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    Store store(path);
    EXPECT_EQ(store.openCheck(), observation_store::OpenCheck::Quick);
    EXPECT_TRUE(store.usable()) << store.problem();
    EXPECT_EQ(store.TakeWarning(), "");
    EXPECT_TRUE(store.Taken("WU", 60));  // the killed run's acceptance was committed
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
