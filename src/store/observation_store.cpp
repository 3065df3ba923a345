/*
 * Keeps observations, send attempts and each service's memory in one SQLite file. The constructor
 * runs Open, which readies the folder, opens the file and, unless read-only, lets Create check it,
 * move a damaged one aside and lay the tables. Later calls take a compiled statement from
 * Prepare's cache and borrow it through a Statement, which resets it on leaving scope. A failure
 * passed to Failed sets problem_, and from then on the writing methods return false at once until
 * Reopen closes and opens the file again. Reads need just an open file, so they go on after a
 * failed write.
 */
#include "observation_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "private_folders.h"

namespace observation_store {
namespace {

constexpr int kSchemaVersion = 1;

// The sixteen values in Values order after the station time and dateutc.
constexpr const char* kSchema = R"sql(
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

// The order is shared: AddObservation binds parameters 1 to 19 by it and Find reads columns 0 to
// 18 by it. A column added or moved here must be matched in both and in kSchema.
constexpr const char* kObservationColumns =
    "station_seconds, read_utc, station_time, dateutc, winddir, windspeedmph, humidity, tempf, "
    "rainin, dailyrainin, baromin, dewptf, wind_name, wind_kmh, temperature_c, rain_1h_mm, "
    "rain_24h_mm, pressure_hpa, dewpoint_c";

// One use of a statement the store keeps prepared: reset and unbound afterwards whatever
// happens (a SELECT left unreset would hold a read transaction open); a one-off statement
// (owned) is finalized instead.
class Statement {
  public:
    Statement(sqlite3_stmt* statement, bool owned = false) : statement_(statement), owned_(owned) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(statement_);
        } else if (statement_) {
            // Reset alone keeps the bound values, and the next user of the cached statement would
            // inherit them for a parameter it leaves unbound; clearing makes those NULL.
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    // A copy would reset or finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so a temporary may be passed, as
    // AddAttempt does with its cut texts. The explicit length means no terminator is searched for.
    void Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void BindOptional(int index, const std::optional<std::int64_t>& value) {
        if (value)
            Bind(index, *value);
        else
            sqlite3_bind_null(statement_, index);
    }
    int Step() { return sqlite3_step(statement_); }
    // Columns count from 0, while the parameters of Bind count from 1.
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    // Copies the bytes out, since SQLite's pointer is valid only until the next step or reset.
    // NULL and empty text both come back as an empty string.
    std::string Text(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(
                                              sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }
    // Int alone would turn NULL into 0, a valid time; this keeps "never" apart from it.
    std::optional<std::int64_t> OptionalInt(int column) const {
        if (IsNull(column)) return std::nullopt;
        return Int(column);
    }

  private:
    sqlite3_stmt* statement_;
    bool owned_;
};

// Reads a stored text as a number, taking a comma as the decimal sign: "21,5" is read as "21.5".
// The whole text must be used up, so "12 km" stops at the space and gives NaN, as does "1,234.5",
// which turns into "1.234.5".
double Number(const std::string& text) {
    if (text.empty()) return NAN;
    std::string normal = text;
    for (char& c : normal)
        if (c == ',') c = '.';
    char* end = nullptr;
    const double value = std::strtod(normal.c_str(), &end);
    return end != normal.c_str() && *end == '\0' ? value : NAN;
}

// A stat that fails for another reason, such as a folder that may not be searched, also counts as
// not existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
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

Store::~Store() { Close(); }

// Statements go before the connection, because sqlite3_close_v2 keeps a connection alive while any
// are unfinalized. The cache is emptied with them, or Prepare would hand out dead pointers after a
// reopen. problem_ is left alone so the reason for closing can still be read, and a second call
// does nothing.
void Store::Close() {
    for (const auto& [sql, statement] : prepared_) sqlite3_finalize(statement);
    prepared_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::string Store::TakeWarning() { return std::exchange(warning_, std::string()); }

// Returns true on failure. The message is that of the connection's latest call, so this must run
// before another SQLite call, including the reset in ~Statement. Setting problem_ is what turns
// usable() false. ROW and DONE are how a step reports success.
bool Store::Failed(int code, const char* what) {
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return false;
    problem_ = "cannot " + std::string(what) + " " + path_ + ": " +
               (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    return true;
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

// Starts from an empty problem_, so a retry is not judged by the failure before it.
bool Store::Open() {
    problem_.clear();
    if (path_.empty()) {
        problem_ = "no state folder to keep the history in";
        return false;
    }
    // Checked ahead of SQLite to give a plain reason for what is the normal state before the first
    // writing run.
    if (readOnly_ && !Exists(path_)) {
        problem_ = "no history yet: " + path_ + " does not exist";
        return false;
    }
    // SQLite creates a missing file but not its folder. For a path such as "/h.db" the folder part
    // is empty and nothing is made.
    if (!readOnly_) {
        const std::string folder = path_.substr(0, path_.rfind('/'));
        if (std::string why; !folder.empty() && !private_folders::MakePrivateFolders(folder, &why)) {
            problem_ = "cannot make " + folder + ": " + why;
            return false;
        }
    }
    if (!OpenFile()) return false;
    // A reader changes nothing in the file: no integrity check, no journal mode, no tables. Being
    // able to read the version is enough.
    if (readOnly_) return schemaVersion() >= 0;
    return Create();
}

// The umask belongs to the whole process, so it is narrowed just around the open and put back
// before the result is looked at.
bool Store::OpenFile() {
    const int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // A new file holds observations of the user's only.
    const mode_t mask = ::umask(077);
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use one
    // Store at the same time.
    const int code = sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    ::umask(mask);
    // A failed open usually still yields a handle. Failed reads its message first, then Close
    // releases it.
    if (Failed(code, "open")) {
        Close();
        return false;
    }
    // When another connection holds the lock, a call waits up to 2000 ms before it fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    // A small page cache: memory stays flat however much is stored.
    Exec("PRAGMA cache_size=-256");
    return true;
}

// Brings a writable file to the current schema: integrity first, then the journal mode, then the
// version and, where it is lower, the tables. A file just created is empty and passes the check as
// "ok".
bool Store::Create() {
    // A file damaged or not a database at all is moved aside, not written over.
    std::string check = IntegrityCheck();
    if (check != "ok") {
        // Closed before the rename, so no handle or cached statement still refers to the file that
        // moves away.
        Close();
        const std::string aside = path_ + ".damaged-" + std::to_string(std::time(nullptr));
        if (std::rename(path_.c_str(), aside.c_str()) != 0) {
            problem_ = "damaged database " + path_ + " cannot be moved aside: " +
                       std::strerror(errno);
            return false;
        }
        // These two belong to the old file, but SQLite finds them by name and would take them as
        // the new file's. One that is not there is no error.
        for (const char* side : {"-wal", "-shm"}) std::remove((path_ + side).c_str());
        // integrity_check can list many faults; 80 bytes of them keep the warning short.
        warning_ = "history store " + path_ + " was damaged (" + check.substr(0, 80) +
                   "); moved aside to " + aside + ", a new one started";
        // A problem noted while the damaged file was open would otherwise keep usable() false for
        // the new one.
        problem_.clear();
        if (!OpenFile()) return false;
    }
    // WAL with NORMAL sync: a crash of the program never loses a committed transaction.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL")) return false;
    const int version = schemaVersion();
    if (version < 0) return false;
    // An older program must not write to a layout it does not know. Setting problem_ makes the
    // writing methods refuse.
    if (version > kSchemaVersion) {
        problem_ = path_ + " was written by a newer Morvent (schema " + std::to_string(version) +
                   "); left as it is";
        return false;
    }
    if (version < kSchemaVersion) {
        // Tables and version number commit together, so a file never carries version 1 without its
        // tables. IMMEDIATE takes the write lock at the start; if another process laid the tables
        // in the meantime, IF NOT EXISTS lets this pass.
        if (!Exec("BEGIN IMMEDIATE")) return false;
        if (!Exec(kSchema) || !Exec("PRAGMA user_version=1")) {
            Exec("ROLLBACK");
            return false;
        }
        if (!Exec("COMMIT")) return false;
    }
    return true;
}

// Closing first drops the old connection and its statements, and Open then goes through all its
// steps again, the integrity check included.
bool Store::Reopen() {
    if (usable()) return true;
    Close();
    return Open();
}

// -1 means the version could not be read; 0 is a file whose tables are not laid yet.
int Store::schemaVersion() {
    Statement statement(Prepare("PRAGMA user_version"));
    if (!statement || statement.Step() != SQLITE_ROW) return -1;
    return static_cast<int>(statement.Int(0));
}

// SQLite answers with one row "ok" or with a row per fault, joined here by "; ". An error in
// preparing or stepping comes back as its message, so a caller has to compare with "ok". The
// statement is owned: it is finalized here, not cached.
std::string Store::IntegrityCheck() {
    if (!db_) return problem_;
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &raw, nullptr);
    Statement statement(raw, true);
    if (code != SQLITE_OK) return sqlite3_errmsg(db_);
    std::string result;
    for (int step = statement.Step(); step == SQLITE_ROW; step = statement.Step()) {
        if (!result.empty()) result += "; ";
        result += statement.Text(0);
    }
    return result.empty() ? std::string(sqlite3_errmsg(db_)) : result;
}

// A station time already stored is ignored by the INSERT and still steps to DONE, so a repeat
// returns true and the values stored first stay.
bool Store::AddObservation(const Observation& observation) {
    if (!usable()) return false;
    static const std::string sql = std::string("INSERT OR IGNORE INTO observations(") +
                                   kObservationColumns +
                                   ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    Statement statement(Prepare(sql.c_str()));
    if (!statement) return false;
    statement.Bind(1, observation.stationSeconds);
    statement.Bind(2, observation.readUtcSeconds);
    statement.Bind(3, observation.values.stationTime);
    statement.Bind(4, observation.values.dateutc);
    // Four parameters are taken above, so the eight service values fill 5 to 12 and the metric
    // ones start at 13.
    int column = 5;
    for (const std::string& value : observation.values.service) statement.Bind(column++, value);
    for (const std::string& value : observation.values.metric) statement.Bind(column++, value);
    return !Failed(statement.Step(), "write");
}

// An empty result means either that nothing is stored for this time or that reading failed.
std::optional<Observation> Store::Find(std::int64_t stationSeconds) {
    if (!db_) return std::nullopt;
    static const std::string sql = std::string("SELECT ") + kObservationColumns +
                                   " FROM observations WHERE station_seconds=?";
    Statement statement(Prepare(sql.c_str()));
    if (!statement) return std::nullopt;
    statement.Bind(1, stationSeconds);
    if (statement.Step() != SQLITE_ROW) return std::nullopt;
    Observation observation;
    observation.stationSeconds = statement.Int(0);
    observation.readUtcSeconds = statement.Int(1);
    observation.values.stationTime = statement.Text(2);
    observation.values.dateutc = statement.Text(3);
    int column = 4;
    for (std::string& value : observation.values.service) value = statement.Text(column++);
    for (std::string& value : observation.values.metric) value = statement.Text(column++);
    return observation;
}

bool Store::AddAttempt(const Attempt& attempt) {
    if (!usable()) return false;
    Statement statement(
        Prepare("INSERT INTO attempts(service, station_seconds, at_utc, catch_up, result, "
                "outcome, answer) VALUES(?,?,?,?,?,?,?)"));
    if (!statement) return false;
    statement.Bind(1, attempt.service);
    statement.Bind(2, attempt.stationSeconds);
    statement.Bind(3, attempt.atUtcSeconds);
    statement.Bind(4, attempt.catchUp ? 1 : 0);
    // The enumerator's position is what is stored: Accepted 0, Refused 1, Failing 2, Other 3.
    // Missed compares with 0 and 1 in its SQL and History casts back, so reordering Result would
    // change the meaning of existing files.
    statement.Bind(5, static_cast<std::int64_t>(attempt.result));
    statement.Bind(6, attempt.outcome.substr(0, kAnswerLength));
    statement.Bind(7, attempt.answer.substr(0, kAnswerLength));
    // A single INSERT is its own transaction, so it needs no BEGIN.
    if (attempt.result != Result::Accepted) return !Failed(statement.Step(), "write");
    // The try and the service's last acceptance change together, in one commit.
    Statement accepted(Prepare(
        "INSERT INTO services(service, last_accepted) VALUES(?1, ?2) ON CONFLICT(service) DO "
        "UPDATE SET last_accepted=max(coalesce(last_accepted, ?2), ?2)"));
    if (!accepted || !Exec("BEGIN IMMEDIATE")) return false;
    accepted.Bind(1, attempt.service);
    // The update keeps the later time: with 7200 stored, a catch-up accepted for 3600 leaves 7200.
    // The coalesce is for a row that has no acceptance yet, as max() with a NULL gives NULL.
    accepted.Bind(2, attempt.stationSeconds);
    if (Failed(statement.Step(), "write") || Failed(accepted.Step(), "write")) {
        // Should the ROLLBACK fail as well, Exec would overwrite the reason that matters.
        const std::string why = problem_;
        Exec("ROLLBACK");
        problem_ = why;
        return false;
    }
    return Exec("COMMIT");
}

// A service without a row and a failed read both give two empty values. Each is also empty on its
// own, as for a service that was sent to but has accepted nothing.
Remembered Store::Remember(const std::string& service) {
    Remembered remembered;
    Statement statement(
        Prepare("SELECT last_send_utc, last_accepted FROM services WHERE service=?"));
    if (!statement) return remembered;
    statement.Bind(1, service);
    if (statement.Step() == SQLITE_ROW) {
        remembered.lastSendUtcSeconds = statement.OptionalInt(0);
        remembered.lastAcceptedStationSeconds = statement.OptionalInt(1);
    }
    return remembered;
}

// Touches just its own column on a conflict, so last_accepted and on_since_utc survive.
bool Store::RememberSend(const std::string& service, std::int64_t utcSeconds) {
    if (!usable()) return false;
    Statement statement(
        Prepare("INSERT INTO services(service, last_send_utc) VALUES(?1, ?2) ON CONFLICT(service) "
                "DO UPDATE SET last_send_utc=?2"));
    if (!statement) return false;
    statement.Bind(1, service);
    statement.Bind(2, utcSeconds);
    return !Failed(statement.Step(), "write");
}

// Switching on keeps a time already there: on at 1000 and again at 2000 leaves 1000, while off and
// then on at 3000 gives 3000. Off for a service without a row changes nothing and still succeeds.
bool Store::MarkOn(const std::string& service, bool on, std::int64_t utcSeconds) {
    if (!usable()) return false;
    Statement statement(Prepare(
        on ? "INSERT INTO services(service, on_since_utc) VALUES(?1, ?2) ON CONFLICT(service) "
             "DO UPDATE SET on_since_utc=coalesce(on_since_utc, ?2)"
           : "UPDATE services SET on_since_utc=NULL WHERE service=?1"));
    if (!statement) return false;
    statement.Bind(1, service);
    // The off statement has no second parameter.
    if (on) statement.Bind(2, utcSeconds);
    return !Failed(statement.Step(), "write");
}

// Walks the observations in time order, with anchor as the last accepted or chosen one. With
// interval 300, from 1000 and before 2500, rows are read from 700. Accepted 800 sets the anchor;
// 1000 is too close, 1100 and 1400 are chosen, 1300 is not; 2300 is chosen but dropped at the end,
// being 200 from the live one. The result is 1100 and 1400. A service that is off or has no row
// compares with the largest integer, so nothing counts as missed.
std::vector<std::int64_t> Store::Missed(const MissedQuery& query) {
    std::vector<std::int64_t> missed;
    // The rows an interval before the period are read too: an acceptance there spaces the
    // first missed one.
    Statement statement(Prepare(
        "SELECT o.station_seconds, "
        "  EXISTS(SELECT 1 FROM attempts a WHERE a.service=?1 AND "
        "         a.station_seconds=o.station_seconds AND a.result=0), "
        "  EXISTS(SELECT 1 FROM attempts a WHERE a.service=?1 AND "
        "         a.station_seconds=o.station_seconds AND a.result=1), "
        "  o.read_utc >= coalesce((SELECT on_since_utc FROM services WHERE service=?1), "
        "                         9223372036854775807) "
        "FROM observations o WHERE o.station_seconds >= ?2 AND o.station_seconds < ?3 "
        "ORDER BY o.station_seconds"));
    if (!statement) return missed;
    statement.Bind(1, query.service);
    statement.Bind(2, query.fromStationSeconds - query.intervalSeconds);
    statement.Bind(3, query.beforeStationSeconds);
    std::optional<std::int64_t> anchor;
    while (statement.Step() == SQLITE_ROW) {
        const std::int64_t station = statement.Int(0);
        const bool accepted = statement.Int(1) != 0;
        const bool refused = statement.Int(2) != 0;
        const bool whileOn = statement.Int(3) != 0;
        if (accepted) {
            anchor = station;
            continue;
        }
        // A refused observation is not offered again; one whose tries ended as failing or other
        // still is. None of the rows skipped here moves the anchor.
        if (refused || !whileOn || station < query.fromStationSeconds) continue;
        if (anchor && station - *anchor < query.intervalSeconds) continue;
        missed.push_back(station);
        anchor = station;
    }
    // The live observation itself spaces the last missed one too.
    while (!missed.empty() && query.beforeStationSeconds - missed.back() < query.intervalSeconds)
        missed.pop_back();
    return missed;
}

// Observations go by station time, attempts by when they were made. Rows exactly at a limit stay,
// and the services table is untouched, so what Remember returns outlives the pruning.
bool Store::Prune(std::int64_t beforeStationSeconds, std::int64_t beforeUtcSeconds) {
    if (!usable()) return false;
    Statement observations(Prepare("DELETE FROM observations WHERE station_seconds < ?"));
    Statement attempts(Prepare("DELETE FROM attempts WHERE at_utc < ?"));
    if (!observations || !attempts) return false;
    observations.Bind(1, beforeStationSeconds);
    attempts.Bind(1, beforeUtcSeconds);
    return !Failed(observations.Step(), "write") && !Failed(attempts.Step(), "write");
}

// The id settles the order of attempts made within the same second.
std::vector<Attempt> Store::History(std::int64_t sinceUtcSeconds, const std::string& service) {
    std::vector<Attempt> rows;
    Statement statement(Prepare(
        "SELECT service, station_seconds, at_utc, catch_up, result, outcome, answer FROM attempts "
        "WHERE at_utc >= ?1 AND (?2 = '' OR service = ?2) ORDER BY at_utc, id"));
    if (!statement) return rows;
    statement.Bind(1, sinceUtcSeconds);
    statement.Bind(2, service);
    while (statement.Step() == SQLITE_ROW) {
        Attempt attempt;
        attempt.service = statement.Text(0);
        attempt.stationSeconds = statement.Int(1);
        attempt.atUtcSeconds = statement.Int(2);
        attempt.catchUp = statement.Int(3) != 0;
        const std::int64_t result = statement.Int(4);
        // A number outside the enum's four values is shown as Other and not cast.
        attempt.result = result >= 0 && result <= 3 ? static_cast<Result>(result) : Result::Other;
        attempt.outcome = statement.Text(5);
        attempt.answer = statement.Text(6);
        rows.push_back(std::move(attempt));
    }
    return rows;
}

// The selected columns follow ChartPoint's member order. A value that is not a number becomes NaN,
// and its point stays in the list with its time.
std::vector<ChartPoint> Store::Chart(std::int64_t sinceStationSeconds) {
    std::vector<ChartPoint> points;
    Statement statement(Prepare(
        "SELECT station_seconds, temperature_c, pressure_hpa, wind_kmh FROM observations "
        "WHERE station_seconds >= ? ORDER BY station_seconds"));
    if (!statement) return points;
    statement.Bind(1, sinceStationSeconds);
    while (statement.Step() == SQLITE_ROW)
        points.push_back({statement.Int(0), Number(statement.Text(1)), Number(statement.Text(2)),
                          Number(statement.Text(3))});
    return points;
}

}  // namespace observation_store
