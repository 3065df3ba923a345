// Every observation read, every attempt to send one and what each service accepted, in one
// SQLite file (WAL) per settings file, so that nothing read is lost to an outage or a
// restart. No password, key or request is stored: the values as read, the station time,
// and per attempt its outcome, result and the answer's first line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "snapshot.h"

struct sqlite3;
struct sqlite3_stmt;

namespace observation_store {

// How long a write waits for another program's lock on the file.
inline constexpr int kBusyMilliseconds = 2000;

// The bound on what an answer's first line keeps.
inline constexpr std::size_t kAnswerLength = 200;

// One observation as stored; stationSeconds is its dateutc as epoch seconds.
struct Observation {
    std::int64_t stationSeconds = 0;
    std::int64_t readUtcSeconds = 0;
    snapshot::Values values;
};

// How a try ended, as the history shows it.
enum class Result { Accepted, Refused, Failing, Other };
const char* ResultWord(Result result);  // "accepted", "refused", "failing", "not accepted"

struct Attempt {
    std::string service;
    std::int64_t stationSeconds = 0;
    std::int64_t atUtcSeconds = 0;
    bool catchUp = false;  // a missed observation sent again
    Result result = Result::Other;
    std::string outcome;  // "HTTP 200", "no answer: <reason>"
    std::string answer;   // the first line, cut to kAnswerLength bytes
};

// What a service keeps across runs.
struct Remembered {
    std::optional<std::int64_t> lastSendUtcSeconds;
    std::optional<std::int64_t> lastAcceptedStationSeconds;
    std::optional<std::int64_t> lookedBelowStationSeconds;  // see RememberLookedBelow
};

// One service's part of a catch-up: the observations it missed.
struct MissedQuery {
    std::string service;
    std::int64_t fromStationSeconds = 0;    // the oldest station time that counts
    std::int64_t beforeStationSeconds = 0;  // the live one: older only
    std::int64_t intervalSeconds = 60;      // thinned to one per interval of station time
};

// For the chart: the metric values of the observations (NaN where not a number).
struct ChartPoint {
    std::int64_t stationSeconds = 0;
    double temperatureC;
    double pressureHpa;
    double windKmh;
};

// One change to the file, kept in memory until it is written (see Store::Flush).
struct Change {
    enum class Kind { Observation, Attempt, Send, On, Off, LookedBelow };
    Kind kind = Kind::Observation;
    Observation observation;
    Attempt attempt;
    std::string service;
    std::int64_t utcSeconds = 0;  // a station time for LookedBelow
};

// What the store did about its file when it opened it.
enum class OpenCheck { None, Quick, Full };

class Store {
  public:
    // Opens path, creating it (and its folder, 0700) when missing. Opening reads the
    // header and the schema only, so it costs the same at any size; the file is checked
    // (PRAGMA quick_check) after a stop that left its write-ahead log behind, and whole
    // (integrity_check) once a week. A file that is not a whole database is moved aside
    // (path + ".damaged-<utc seconds>") and a new one started, which warning() then tells.
    // With readOnly nothing is created, changed or moved: a file without a write-ahead
    // log is read as it stands, without the shared-memory file a writer makes.
    explicit Store(std::string path, bool readOnly = false);
    // Writes what waits in memory.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& path() const { return path_; }
    // True while the file can be written; problem() says why not ("" when it can).
    bool usable() const { return db_ != nullptr && problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // A word to give once (a damaged file moved aside, a deleted one made again); taking it
    // clears it.
    std::string TakeWarning();
    // Tries again to open a file that could not be opened or written (a full disk freed,
    // a folder made writable); true when it is usable now. What waits in memory is kept.
    bool Reopen();
    // The check run when the file was opened.
    OpenCheck openCheck() const { return openCheck_; }

    // The writes below wait in memory and go into the file together, in one transaction,
    // with the next try (AddAttempt), the next observation, a read, Flush or the end: a
    // cycle's observation, its send and its try are one commit (with a try written soon,
    // the next cycle's observation and send join them). A write that fails (a
    // full disk, a lock held by another program, a damaged page, a deleted folder) keeps
    // them in memory; the next write reopens, makes again or replaces the file first.

    // Stores one observation unless its station time is stored already; false when the
    // file cannot be written now (problem() says why; the observation waits in memory).
    bool AddObservation(const Observation& observation);
    // When a try goes into the file: Now, with everything waiting, before AddAttempt
    // returns; Soon, once its caller gets to it (Flush) - the next request out or the next
    // turn of its event loop - so that the write overlaps with the next wait for an answer,
    // and the tries of a moment go in together. Meanwhile it counts for every read.
    enum class Commit { Now, Soon };
    // Records a try; false when it waits in memory instead of going into the file now.
    bool AddAttempt(const Attempt& attempt, Commit commit = Commit::Now);
    Remembered Remember(const std::string& service);
    bool RememberSend(const std::string& service, std::int64_t utcSeconds);
    // Where the service's catch-up has looked below: nothing older is missed. Written with
    // the next commit (the last one given stands).
    bool RememberLookedBelow(const std::string& service, std::int64_t stationSeconds);
    // The first time a service is seen on; nothing it missed before then is caught up.
    // Off: forgets it.
    bool MarkOn(const std::string& service, bool on, std::int64_t utcSeconds);
    // Writes what waits in memory now; true when nothing waits any more.
    bool Flush();
    // A try added with Commit::Soon waits for Flush.
    bool commitDue() const { return commitDue_; }
    // How many changes wait in memory.
    std::size_t waiting() const { return waiting_.size(); }

    // The station times the service missed, oldest first: stored while it was on, never
    // accepted or refused by it, at least the interval after the last one it accepted or
    // that comes before in the list.
    std::vector<std::int64_t> Missed(const MissedQuery& query);
    std::optional<Observation> Find(std::int64_t stationSeconds);
    // True when the service accepted exactly that station time (stored or waiting).
    bool Taken(const std::string& service, std::int64_t stationSeconds);

    // Drops observations older than the station time and attempts older than the time.
    bool Prune(std::int64_t beforeStationSeconds, std::int64_t beforeUtcSeconds);

    // The attempts since the time, oldest first; of one service unless service is "".
    std::vector<Attempt> History(std::int64_t sinceUtcSeconds, const std::string& service);
    // The service's last try, of its newest station time; nullopt when it has none.
    std::optional<Attempt> LastAttempt(const std::string& service);
    std::vector<ChartPoint> Chart(std::int64_t sinceStationSeconds);

    // "ok" when the file is whole (PRAGMA integrity_check), or what is wrong; on request.
    std::string IntegrityCheck();
    // The same by PRAGMA quick_check (every page read, the indexes not compared).
    std::string QuickCheck();
    int schemaVersion();
    // The plan SQLite gives for one of the store's statements, one line per step (for
    // the tests that show each query uses an index).
    std::vector<std::string> QueryPlan(const std::string& sql);

  private:
    bool Open();
    // Opens the file itself (created for the user only); false and problem set when not.
    bool OpenFile();
    // Journal mode, schema, the write lock and the check due; false and problem set.
    bool Create();
    bool Migrate(int version);
    // The check due at this open ("" when none), and its result.
    std::string CheckDue(bool logLeftBehind);
    // Copies what the open connection reads into a new file at target; true when the copy
    // is whole (quick_check), otherwise nothing is left there.
    bool CopyInto(const std::string& target);
    // Moves a damaged file aside and starts a new one (with what the connection still
    // reads, when that is whole); warning says what was done.
    bool SetAside(const std::string& why);
    // The file deleted or replaced under the open connection: made again at path from
    // what the connection still reads.
    bool MakeAgain();
    // Before a write: whether the path still names the open file and its header is whole;
    // mends it (makes it again, sets it aside) when not.
    void CheckFile();
    void Close();
    std::string Pragma(const char* sql);
    // Runs one statement that returns no rows; false and problem set on failure.
    bool Exec(const char* sql);
    // The same for a statement run often (BEGIN, COMMIT): compiled once.
    bool Run(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);
    // A write's failure: problem set (what is done meanwhile in its words); false for
    // SQLite's codes of success.
    bool Failed(int code, const char* what);
    // A read's failure: only a damaged page counts (problem set).
    void ReadFailed(int code);
    // Whether an acceptance of the service's station time waits in memory.
    bool AcceptanceWaits(const std::string& service, std::int64_t stationSeconds) const;
    // Queues a change and, when now is set or something older waits, writes them all.
    bool Queue(Change change, bool now);
    // Writes every waiting change in one transaction (and a prune, when given).
    bool WriteWaiting(const std::optional<std::pair<std::int64_t, std::int64_t>>& prune = {});
    bool WriteChange(const Change& change);
    // One statement per service for what the commit's sends and acceptances tell of it.
    bool WriteServiceNews();

    std::string path_;
    bool readOnly_ = false;
    sqlite3* db_ = nullptr;
    // The statements compiled so far, by their text (kept until the file is closed).
    std::map<std::string, sqlite3_stmt*, std::less<>> prepared_;
    std::string problem_;
    std::string warning_;
    std::string reason_;  // SQLite's words for the last failure
    bool damaged_ = false;  // SQLite met a page that is not what it wrote
    OpenCheck openCheck_ = OpenCheck::None;
    // The file opened (device, inode): a path naming another one is a deleted store.
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    // Its size and time of change when last looked at: another change means someone wrote
    // it (or a checkpoint did), and its header is read again.
    std::int64_t size_ = -1;
    std::int64_t changedNanoseconds_ = -1;
    int busyMilliseconds_ = kBusyMilliseconds;
    std::vector<Change> waiting_;
    bool commitDue_ = false;  // a try waits for its caller's Flush
    // What the commit being written tells of each service (its last send, the newest
    // station time it accepted), gathered from its changes and written once per service.
    struct ServiceNews {
        const std::string* service = nullptr;
        std::optional<std::int64_t> sent;
        std::optional<std::int64_t> accepted;
        std::optional<std::int64_t> lookedBelow;
    };
    std::vector<ServiceNews> news_;
    std::size_t dropped_ = 0;  // changes dropped from a full queue, told once
    // What this store knows of its own writes, so that the cycle's reads around its commit
    // need not read the file: each read transaction after a commit costs four locking calls
    // on the shared memory, more than the read itself. Only a writer keeps them (the
    // one-instance lock makes it the file's only writer); closing the file forgets them.
    // Per service: a station time no acceptance in the file is newer than (the newest try
    // read once, raised by each acceptance queued since).
    std::map<std::string, std::int64_t, std::less<>> acceptedAtMost_;
    // The observations read ahead by Find, from the one asked for on: a stored observation
    // never changes (the first read of a station time stands), so they hold until a prune
    // or the file is closed.
    std::map<std::int64_t, Observation> readAhead_;
    // Per service: the last few acceptances this store committed (a prune forgets them).
    std::map<std::string, std::vector<std::int64_t>, std::less<>> acceptedCommitted_;
};

}  // namespace observation_store
