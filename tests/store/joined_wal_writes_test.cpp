// The VFS that writes each log frame with one write: every commit made through it outlives a
// kill straight after it, whatever the log did meanwhile (begun, left by a kill, begun again
// after a checkpoint, frames written twice in one transaction and their checksums made
// again), as SQLite's own VFS reads the file afterwards.
#include "joined_wal_writes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

std::string Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "morvent-joined-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Text(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

TEST(JoinedWalWrites, EveryCommitOutlivesAKillWhateverTheLogDid) {
    ASSERT_NE(joined_wal_writes::VfsName(), nullptr);
    const std::string folder = Folder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/store.sqlite";
    // Rows 1..n of a 100-byte value each, as one transaction.
    const auto rows = [](int from, int count) {
        return "BEGIN; WITH RECURSIVE r(n) AS (SELECT " + std::to_string(from) +
               " UNION ALL SELECT n + 1 FROM r WHERE n < " + std::to_string(from + count - 1) +
               ") INSERT INTO t SELECT n, randomblob(100) FROM r; COMMIT;";
    };
    struct Case {
        const char* name;
        std::string sql;  // the commit the kill follows
        int rows;         // in the file afterwards
    };
    const Case cases[] = {
        {"a new log", "CREATE TABLE t(n INTEGER PRIMARY KEY, v BLOB);" + rows(1, 3), 3},
        {"the log a kill left", rows(4, 1), 4},
        {"many pages", rows(5, 2000), 2004},
        // With a cache of ten pages the pages spill to the log, are written again in the
        // same transaction, and the frames after them have their checksums made again.
        {"pages written twice",
         "BEGIN; UPDATE t SET v = randomblob(100); INSERT INTO t VALUES(2005, x'00'); COMMIT;",
         2005},
        {"a log begun again after a checkpoint", "PRAGMA wal_checkpoint(RESTART);" + rows(2006, 2),
         2007},
        {"one more frame after it", rows(2008, 1), 2008},
    };
    for (const Case& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* db = nullptr;
            const bool done =
                sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                joined_wal_writes::VfsName()) == SQLITE_OK &&
                Exec(db,
                     "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; "
                     "PRAGMA synchronous=NORMAL; PRAGMA cache_size=10;") &&
                Exec(db, c.sql);
            if (!done) ::_exit(1);
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        // SQLite's own VFS reads the log again from its frames and checksums.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // The log stays as the kill left it, for the next case.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        EXPECT_EQ(Text(db, "SELECT count(*) FROM t"), std::to_string(c.rows)) << c.name;
        EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok") << c.name;
        sqlite3_close(db);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
