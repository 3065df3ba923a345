// Opening the store, its schema and its checks. What is done when its file is damaged or
// deleted is in store_faults.cpp, the writes in store_changes.cpp, the reads in
// store_queries.cpp.
#include "observation_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "joined_wal_writes.h"
#include "private_folders.h"
#include "sqlite_statement.h"

namespace observation_store {
namespace {

using sqlite_statement::MeansDamage;
using sqlite_statement::Statement;

constexpr int kSchemaVersion = 3;
// The whole check reads every page and compares every index: once a week is enough to
// find damage on pages no run reads.
constexpr std::int64_t kFullCheckEverySeconds = 7 * 86400;
// The log's pages before SQLite checkpoints: 8 MiB of 1 KiB pages.
constexpr int kCheckpointPages = 8192;
// How long a write waits for another program's lock once one was met.
constexpr int kBusyAgainMilliseconds = 50;

// The sixteen values in Values order after the station time and dateutc. Each query a run
// makes has its index: observations by station time (the key), attempts by service and
// station time (the catch-up, Taken) and by time (History, Prune), services by name. A try
// writes a page of each: no more indexes than the reads need.
constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS observations(
  station_seconds INTEGER PRIMARY KEY,
  read_utc INTEGER NOT NULL,
  station_time TEXT NOT NULL,
  dateutc TEXT NOT NULL,
  winddir TEXT, windspeedmph TEXT, humidity TEXT, tempf TEXT,
  rainin TEXT, dailyrainin TEXT, baromin TEXT, dewptf TEXT,
  wind_name TEXT, wind_kmh TEXT, temperature_c TEXT, rain_1h_mm TEXT,
  rain_24h_mm TEXT, pressure_hpa TEXT, dewpoint_c TEXT);
CREATE TABLE IF NOT EXISTS attempts(
  id INTEGER PRIMARY KEY,
  service TEXT NOT NULL,
  station_seconds INTEGER NOT NULL,
  at_utc INTEGER NOT NULL,
  catch_up INTEGER NOT NULL,
  result INTEGER NOT NULL,
  outcome TEXT NOT NULL,
  answer TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS attempts_by_station ON attempts(service, station_seconds, result);
CREATE INDEX IF NOT EXISTS attempts_by_time ON attempts(at_utc);
CREATE TABLE IF NOT EXISTS services(
  service TEXT PRIMARY KEY,
  on_since_utc INTEGER,
  last_send_utc INTEGER,
  last_accepted INTEGER) WITHOUT ROWID;
)sql";

// Version 2: the store's own upkeep (when the file was last checked whole).
constexpr const char* kSchemaVersion2 = R"sql(
CREATE TABLE IF NOT EXISTS upkeep(
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL) WITHOUT ROWID;
)sql";

// Version 3: where each service's catch-up last looked below (the live station time of a
// look that found nothing missed, or whose missed ones all went), so that a new run looks
// only from there: a cron user's run would otherwise read a whole day of minutes each time.
constexpr const char* kSchemaVersion3 = "ALTER TABLE services ADD COLUMN looked_below INTEGER;";

// A stat that fails for another reason, such as a folder that may not be searched, also counts as
// not existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool NonEmpty(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A read-only look that must create nothing: without a write-ahead log (no writer at work,
// and none left behind) the file holds everything and is read as it stands; otherwise it is
// read with the writer's log, whose shared-memory file the writer made.
std::string ReadOnlyName(const std::string& path, bool withLog) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + (withLog ? "?mode=ro" : "?mode=ro&immutable=1");
}

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is added without a word;
// the last return serves values outside the enum.
const char* ResultWord(Result result) {
    switch (result) {
        case Result::Accepted:
            return "accepted";
        case Result::Refused:
            return "refused";
        case Result::Failing:
            return "failing";
        case Result::Other:
            return "not accepted";
    }
    return "not accepted";
}

// A constructor has no result to return, so whether opening worked is told by usable() and
// problem().
Store::Store(std::string path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {
    Open();
}

Store::~Store() {
    Flush();
    Close();
}

void Store::Close() {
    for (const auto& [sql, statement] : prepared_) sqlite3_finalize(statement);
    prepared_.clear();
    acceptedAtMost_.clear();
    acceptedCommitted_.clear();
    readAhead_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::string Store::TakeWarning() { return std::exchange(warning_, std::string()); }

bool Store::Failed(int code, const char* what) {
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return false;
    reason_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    const int primary = code & 0xff;
    std::string text = "cannot " + std::string(what) + " " + path_ + ": " + reason_;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        text = "history store " + path_ + " is locked by another program";
        // Waited for once; the next tries look without waiting long, so that a lock held
        // for hours does not hold up every reading.
        busyMilliseconds_ = kBusyAgainMilliseconds;
        if (db_) sqlite3_busy_timeout(db_, busyMilliseconds_);
    }
    if (MeansDamage(code)) {
        damaged_ = true;
        text = "history store " + path_ + " is damaged (" + reason_ + ")";
    }
    // What is done meanwhile, in the same words.
    if (!readOnly_)
        text += MeansDamage(code) ? "; it is moved aside at the next write"
                : db_             ? " (read only until it can be written; the tries wait in memory)"
                                  : " (running without a store; the tries wait in memory)";
    problem_ = std::move(text);
    return true;
}

void Store::ReadFailed(int code) {
    // A read that meets a damaged page makes the next write set the file aside; others
    // (a moment's lock) pass.
    if (MeansDamage(code)) Failed(code, "read");
}

// SQLite's allocated message is freed unread because Failed takes the text from the connection.
bool Store::Exec(const char* sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return !Failed(code, "write");
}

// The cache owns what this returns, so wrap it in a Statement without owned. The key is the SQL
// text: two live Statements of the same text would share one cursor and bindings, and must not
// overlap. A failed compilation is not cached and is tried anew next time.
sqlite3_stmt* Store::Prepare(const char* sql) {
    if (!db_) return nullptr;
    // Compiled once: compiling costs more than running most of these.
    if (const auto kept = prepared_.find(sql); kept != prepared_.end()) return kept->second;
    sqlite3_stmt* statement = nullptr;
    if (Failed(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr),
               "read"))
        return nullptr;
    prepared_.emplace(sql, statement);
    return statement;
}

bool Store::Open() {
    problem_.clear();
    damaged_ = false;
    openCheck_ = OpenCheck::None;
    if (path_.empty()) {
        problem_ = "no state folder to keep the history in";
        return false;
    }
    if (readOnly_ && !Exists(path_)) {
        problem_ = "no history yet: " + path_ + " does not exist";
        return false;
    }
    if (!readOnly_) {
        const std::string folder = path_.substr(0, path_.rfind('/'));
        if (std::string why; !folder.empty() && !private_folders::MakePrivateFolders(folder, &why)) {
            problem_ = "cannot make " + folder + ": " + why +
                       " (running without a store; the tries wait in memory)";
            return false;
        }
    }
    // A log a writer left behind: it stopped without closing the file (killed, power lost).
    const bool logLeftBehind = NonEmpty(path_ + "-wal");
    if (!OpenFile()) return false;
    if (readOnly_) {
        if (schemaVersion() < 0 && problem_.empty()) problem_ = "cannot read " + path_;
        return problem_.empty();
    }
    if (!Create()) {
        if (!damaged_) return false;
        if (!SetAside(reason_)) return false;
    }
    if (const std::string check = CheckDue(logLeftBehind); !check.empty() && check != "ok") {
        if (!SetAside(check)) return false;
    }
    return problem_.empty();
}

bool Store::OpenFile() {
    int code = SQLITE_OK;
    if (readOnly_) {
        const std::string name = ReadOnlyName(path_, Exists(path_ + "-wal"));
        code = sqlite3_open_v2(name.c_str(), &db_,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        // A new file holds observations of the user's only.
        const mode_t mask = ::umask(077);
        code = sqlite3_open_v2(path_.c_str(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               joined_wal_writes::VfsName());
        ::umask(mask);
    }
    if (Failed(code, "open")) {
        Close();
        return false;
    }
    sqlite3_busy_timeout(db_, busyMilliseconds_);
    // A small page cache: memory stays flat however much is stored.
    sqlite3_exec(db_, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0) {
        device_ = static_cast<std::uint64_t>(info.st_dev);
        inode_ = static_cast<std::uint64_t>(info.st_ino);
    }
    size_ = -1;  // its header is read at the first write
    return true;
}

bool Store::Create() {
    // WAL: a writer appends to the log and readers go on meanwhile; a kill or a power cut
    // leaves the last commits either whole in the log or not there. NORMAL: the log is
    // synced at each checkpoint, not at each commit, so a power cut may lose the last
    // commits but never the file's consistency (SQLite's own advice for WAL).
    // A new file gets small pages: a cycle's commit writes each page it changes (five: the
    // observations', the tries', their two indexes', the services') whole into the log.
    if (Pragma("PRAGMA page_count") == "0" && !Exec("PRAGMA page_size=1024")) return false;
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL")) return false;
    // A checkpoint syncs the log and the file: it comes once the log holds this many pages
    // (a day of cycles at one a minute), not every thousand (a few hours). What a power cut
    // may undo is bounded by the system's own write-back of the log, not by checkpoints.
    sqlite3_wal_autocheckpoint(db_, kCheckpointPages);
    const int version = schemaVersion();
    if (version < 0) return false;
    if (version > kSchemaVersion) {
        problem_ = path_ + " was written by a newer Morvent (schema " + std::to_string(version) +
                   "); left as it is";
        return false;
    }
    if (version < kSchemaVersion) return Migrate(version);
    // Told at the start, not at the first write: a lock held by another program, a file
    // that may not be written.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        problem_ = "cannot write " + path_ +
                   ": the file is read-only (read only; the tries wait in memory)";
        return false;
    }
    if (!Exec("BEGIN IMMEDIATE")) return false;
    return Exec("ROLLBACK");
}

bool Store::Migrate(int version) {
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool done = (version >= 1 || Exec(kSchemaVersion1)) && Exec(kSchemaVersion2) &&
                (version >= 3 || Exec(kSchemaVersion3));
    // A new file has nothing to check yet; one from before the checks is checked now.
    if (done && version == 0) {
        Statement checked(Prepare("INSERT OR REPLACE INTO upkeep(name, value) VALUES('checked', ?)"));
        checked.Bind(1, Now());
        done = checked && !Failed(checked.Step(), "write");
    }
    done = done && Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    if (!done) {
        const std::string why = problem_;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        problem_ = why;
        return false;
    }
    return Exec("COMMIT");
}

std::string Store::CheckDue(bool logLeftBehind) {
    std::optional<std::int64_t> checked;
    {
        Statement last(Prepare("SELECT value FROM upkeep WHERE name='checked'"));
        if (last && last.Step() == SQLITE_ROW) checked = last.Int(0);
    }
    const std::int64_t now = Now();
    // A clock set back makes the last check lie ahead: due too.
    const bool weekly = !checked || now < *checked || now - *checked >= kFullCheckEverySeconds;
    if (!weekly && !logLeftBehind) return {};
    openCheck_ = weekly ? OpenCheck::Full : OpenCheck::Quick;
    const std::string result = weekly ? IntegrityCheck() : QuickCheck();
    if (result == "ok" && weekly) {
        Statement record(Prepare("INSERT OR REPLACE INTO upkeep(name, value) VALUES('checked', ?)"));
        if (record) {
            record.Bind(1, now);
            Failed(record.Step(), "write");
        }
    }
    return result;
}

bool Store::Reopen() {
    if (usable()) return true;
    if (db_ && damaged_) return SetAside(reason_);
    Close();
    return Open();
}

int Store::schemaVersion() {
    Statement statement(Prepare("PRAGMA user_version"));
    if (!statement) return -1;
    const int code = statement.Step();
    if (code != SQLITE_ROW) {
        Failed(code, "read");
        return -1;
    }
    return static_cast<int>(statement.Int(0));
}

std::string Store::Pragma(const char* sql) {
    if (!db_) return problem_;
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr);
    Statement statement(raw, true);
    if (code != SQLITE_OK) return sqlite3_errmsg(db_);
    std::string result;
    for (int step = statement.Step(); step == SQLITE_ROW; step = statement.Step()) {
        if (!result.empty()) result += "; ";
        result += statement.Text(0);
    }
    return result.empty() ? std::string(sqlite3_errmsg(db_)) : result;
}

std::string Store::IntegrityCheck() { return Pragma("PRAGMA integrity_check"); }

std::string Store::QuickCheck() { return Pragma("PRAGMA quick_check"); }

std::vector<std::string> Store::QueryPlan(const std::string& sql) {
    std::vector<std::string> steps;
    if (!db_) return steps;
    sqlite3_stmt* raw = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db_, explain.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        steps.push_back(std::string("error: ") + sqlite3_errmsg(db_));
        return steps;
    }
    Statement statement(raw, true);
    while (statement.Step() == SQLITE_ROW) steps.push_back(statement.Text(3));
    return steps;
}

}  // namespace observation_store
