// The store's tests' fixture: a temporary folder with the store's file in a folder of its
// own, and observations and tries made from a station time.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "observation_store.h"

namespace store_test {

using observation_store::Attempt;
using observation_store::Observation;
using observation_store::Result;

// The rows of a table another connection sees in the file: what has been committed; -1
// when it cannot be read.
inline int Committed(const std::string& path, const char* table) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    int count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

class StoreTest : public ::testing::Test {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/morvent-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/state/morvent-test.db";
    }
    void TearDown() override {
        ::chmod((folder + "/state").c_str(), 0700);
        std::filesystem::remove_all(folder);
    }
    static Observation At(std::int64_t station, const char* temperatureC = "21.5") {
        Observation observation;
        observation.stationSeconds = station;
        observation.readUtcSeconds = station;
        observation.values.stationTime = std::to_string(station + 2208988800);
        observation.values.dateutc = "d" + std::to_string(station);
        observation.values.service = {"225", "4.5", "81", "70.7", "0.01", "0.12", "29.92", "64.6"};
        observation.values.metric = {"SW", "7.2", temperatureC, "0.3", "3.0", "1013.2", "18.1"};
        return observation;
    }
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
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    std::string folder;
    std::string path;
};

}  // namespace store_test
