// Every observation read, every attempt to send one and what each service accepted, in one
// SQLite file (WAL) per settings file, so that nothing read is lost to an outage or a
// restart. No password, key or request is stored: the values as read, the station time,
// and per attempt its outcome, result and the answer's first line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "snapshot.h"

struct sqlite3;
struct sqlite3_stmt;

namespace observation_store {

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

class Store {
  public:
    // Opens path, creating it (and its folder, 0700) when missing; a file that is not a
    // whole database is moved aside (path + ".damaged-<utc seconds>") and a new one
    // started, which warning() then tells. With readOnly nothing is created or moved.
    explicit Store(std::string path, bool readOnly = false);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& path() const { return path_; }
    // True while the file can be written; problem() says why not ("" when it can).
    bool usable() const { return db_ != nullptr && problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // A word to give once (a damaged file moved aside); taking it clears it.
    std::string TakeWarning();
    // Tries again to open a file that could not be opened or written (a full disk freed,
    // a folder made writable); true when it is usable now.
    bool Reopen();

    // Stores one observation unless its station time is stored already; false on a
    // failure to write (problem() says why).
    bool AddObservation(const Observation& observation);
    // Records a try; an accepted one is committed before this returns.
    bool AddAttempt(const Attempt& attempt);
    Remembered Remember(const std::string& service);
    bool RememberSend(const std::string& service, std::int64_t utcSeconds);
    // The first time a service is seen on; nothing it missed before then is caught up.
    // Off: forgets it.
    bool MarkOn(const std::string& service, bool on, std::int64_t utcSeconds);

    // The station times the service missed, oldest first: stored while it was on, never
    // accepted or refused by it, at least the interval after the last one it accepted or
    // that comes before in the list.
    std::vector<std::int64_t> Missed(const MissedQuery& query);
    std::optional<Observation> Find(std::int64_t stationSeconds);

    // Drops observations older than the station time and attempts older than the time.
    bool Prune(std::int64_t beforeStationSeconds, std::int64_t beforeUtcSeconds);

    // The attempts since the time, oldest first; of one service unless service is "".
    std::vector<Attempt> History(std::int64_t sinceUtcSeconds, const std::string& service);
    std::vector<ChartPoint> Chart(std::int64_t sinceStationSeconds);

    // "ok" when the file is whole (PRAGMA integrity_check).
    std::string IntegrityCheck();
    int schemaVersion();

  private:
    bool Open();
    // Opens the file itself (created for the user only); false and problem set when not.
    bool OpenFile();
    bool Create();
    void Close();
    // Runs one statement that returns no rows; false and problem set on failure.
    bool Exec(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);
    bool Failed(int code, const char* what);

    std::string path_;
    bool readOnly_ = false;
    sqlite3* db_ = nullptr;
    // The statements compiled so far, by their text (kept until the file is closed).
    std::map<std::string, sqlite3_stmt*, std::less<>> prepared_;
    std::string problem_;
    std::string warning_;
};

}  // namespace observation_store
