// The store's statements against SQLite's own plan for them (each uses an index, none reads
// a whole table or sorts one), a cycle's changes going into the file in one commit, and
// Taken: whether a service accepted exactly one station time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "observation_store.h"
#include "store_sql.h"
#include "store_test_fixture.h"

namespace {

using observation_store::Result;
using observation_store::Store;
using store_test::Committed;
using store_test::StoreTest;

TEST_F(StoreTest, EveryStatementOfARunUsesAnIndexAndNoneReadsAWholeTable) {
    Store store(path);
    ASSERT_TRUE(store.usable()) << store.problem();
    // Planned on a file with rows, as the ones a run meets.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(store.AddObservation(At(i * 60)));
        ASSERT_TRUE(store.AddAttempt(Try(i % 2 ? "WU" : "WOW", i * 60, Result::Accepted)));
    }
    for (const char* sql : store_sql::kRunStatements) {
        SCOPED_TRACE(sql);
        const std::vector<std::string> plan = store.QueryPlan(sql);
        bool searches = false;
        for (const std::string& step : plan) {
            EXPECT_EQ(step.find("error"), std::string::npos) << step;
            EXPECT_EQ(step.find("SCAN"), std::string::npos) << step;
            EXPECT_EQ(step.find("TEMP B-TREE"), std::string::npos) << step;
            searches = searches || step.rfind("SEARCH", 0) == 0;
        }
        // A read or a change of rows found by a condition says how it finds them.
        if (std::string(sql).find("WHERE") != std::string::npos) {
            EXPECT_TRUE(searches);
        }
    }
}

TEST_F(StoreTest, ACyclesObservationSendAndTryGoIntoTheFileTogether) {
    Store store(path);
    ASSERT_TRUE(store.usable()) << store.problem();
    ASSERT_TRUE(store.AddObservation(At(60)));
    ASSERT_TRUE(store.RememberSend("WU", 61));
    EXPECT_EQ(store.waiting(), 2u);
    EXPECT_EQ(Committed(path, "observations"), 0);
    ASSERT_TRUE(store.AddAttempt(Try("WU", 60, Result::Failing)));
    EXPECT_EQ(store.waiting(), 0u);
    EXPECT_EQ(Committed(path, "observations"), 1);
    EXPECT_EQ(Committed(path, "attempts"), 1);
    EXPECT_EQ(store.Remember("WU").lastSendUtcSeconds, 61);

    // A snapshot no try follows (nothing new to send) waits for the next one's.
    ASSERT_TRUE(store.AddObservation(At(120)));
    ASSERT_TRUE(store.AddObservation(At(180)));
    EXPECT_EQ(Committed(path, "observations"), 2);
    EXPECT_EQ(store.waiting(), 1u);
    // A read sees every change made before it; so does the next open.
    EXPECT_TRUE(store.Find(180));
    EXPECT_EQ(Committed(path, "observations"), 3);
    ASSERT_TRUE(store.AddObservation(At(240)));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(Committed(path, "observations"), 4);
}

TEST_F(StoreTest, WhatIsLeftWaitingIsWrittenAtTheEnd) {
    {
        Store store(path);
        ASSERT_TRUE(store.MarkOn("WU", true, 10));
        ASSERT_TRUE(store.AddObservation(At(60)));
    }
    Store store(path);
    EXPECT_TRUE(store.Find(60));
    EXPECT_EQ(store.Missed({"WU", 0, 600, 60}), (std::vector<std::int64_t>{60}));
}

struct TakenCase {
    const char* name;
    const char* service;
    std::int64_t station;
    bool taken;
};

class Taken : public StoreTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(Taken, IsAnAcceptanceOfExactlyThatStationTimeByThatService) {
    Store store(path);
    ASSERT_TRUE(store.AddAttempt(Try("WU", 600, Result::Accepted)));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 660, Result::Failing)));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 720, Result::Refused)));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 780, Result::Other)));
    ASSERT_TRUE(store.AddAttempt(Try("WOW", 840, Result::Accepted)));
    // Far in the future (a console with a wrong year): it takes nothing else with it.
    ASSERT_TRUE(store.AddAttempt(Try("WU", 4102444800, Result::Accepted)));
    const TakenCase& c = GetParam();
    EXPECT_EQ(store.Taken(c.service, c.station), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Taken,
    ::testing::Values(TakenCase{"Accepted", "WU", 600, true},
                      TakenCase{"OnlyFailing", "WU", 660, false},
                      TakenCase{"OnlyRefused", "WU", 720, false},
                      TakenCase{"OnlyNotAccepted", "WU", 780, false},
                      TakenCase{"ByAnotherService", "WU", 840, false},
                      TakenCase{"AcceptedByThatOne", "WOW", 840, true},
                      TakenCase{"OlderThanTheNewestTakenButNeverTaken", "WU", 540, false},
                      TakenCase{"ASecondLater", "WU", 601, false},
                      TakenCase{"TheFutureOne", "WU", 4102444800, true},
                      TakenCase{"ServiceNamesAreExact", "wu", 600, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A file of the first version, as an older Morvent left it: its rows stay, the upkeep and
// each service's catch-up mark are added, and it is checked whole once (it never was), then
// not at the next open.
TEST_F(StoreTest, AFileOfTheFirstVersionIsMigratedAndCheckedWholeOnce) {
    std::filesystem::create_directories(folder + "/state");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE observations(station_seconds INTEGER PRIMARY KEY, "
                           "read_utc INTEGER NOT NULL, station_time TEXT NOT NULL, dateutc TEXT "
                           "NOT NULL, winddir TEXT, windspeedmph TEXT, humidity TEXT, tempf TEXT, "
                           "rainin TEXT, dailyrainin TEXT, baromin TEXT, dewptf TEXT, wind_name "
                           "TEXT, wind_kmh TEXT, temperature_c TEXT, rain_1h_mm TEXT, rain_24h_mm "
                           "TEXT, pressure_hpa TEXT, dewpoint_c TEXT);"
                           "CREATE TABLE attempts(id INTEGER PRIMARY KEY, service TEXT NOT NULL, "
                           "station_seconds INTEGER NOT NULL, at_utc INTEGER NOT NULL, catch_up "
                           "INTEGER NOT NULL, result INTEGER NOT NULL, outcome TEXT NOT NULL, "
                           "answer TEXT NOT NULL);"
                           "CREATE INDEX attempts_by_station ON attempts(service, station_seconds, "
                           "result);"
                           "CREATE INDEX attempts_by_time ON attempts(at_utc);"
                           "CREATE TABLE services(service TEXT PRIMARY KEY, on_since_utc INTEGER, "
                           "last_send_utc INTEGER, last_accepted INTEGER) WITHOUT ROWID;"
                           "INSERT INTO attempts VALUES(1, 'WU', 600, 601, 0, 0, 'HTTP 200', "
                           "'success');"
                           "INSERT INTO services VALUES('WU', 500, 601, 600);"
                           "PRAGMA user_version=1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        Store store(path);
        ASSERT_TRUE(store.usable()) << store.problem();
        EXPECT_EQ(store.schemaVersion(), 3);
        EXPECT_EQ(store.openCheck(), observation_store::OpenCheck::Full);
        EXPECT_TRUE(store.Taken("WU", 600));
        const observation_store::Remembered remembered = store.Remember("WU");
        EXPECT_EQ(remembered.lastSendUtcSeconds, 601);
        EXPECT_EQ(remembered.lastAcceptedStationSeconds, 600);
        EXPECT_EQ(remembered.lookedBelowStationSeconds, std::nullopt);
        ASSERT_TRUE(store.RememberLookedBelow("WU", 600) && store.Flush()) << store.problem();
    }
    Store store(path);
    EXPECT_EQ(store.openCheck(), observation_store::OpenCheck::None);
    EXPECT_EQ(store.Remember("WU").lookedBelowStationSeconds, 600);
}

}  // namespace
