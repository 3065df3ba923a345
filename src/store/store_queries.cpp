// The store's reads: what a service remembers, missed, took; the history and the chart.
// Each has its index (see the schema); what waits in memory is written first, so a read
// sees every change made before it.
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "observation_store.h"
#include "sqlite_statement.h"
#include "store_sql.h"

namespace observation_store {
namespace {

using sqlite_statement::Statement;

// How many observations Find reads ahead for the catch-up.
constexpr std::int64_t kReadAhead = 32;

double Number(const std::string& text) {
    if (text.empty()) return NAN;
    std::string normal = text;
    for (char& c : normal)
        if (c == ',') c = '.';
    char* end = nullptr;
    const double value = std::strtod(normal.c_str(), &end);
    return end != normal.c_str() && *end == '\0' ? value : NAN;
}

// A try from the row's columns from first on: station time, time, catch-up, result,
// outcome, answer (the service is the caller's).
Attempt AttemptOf(const Statement& row, int first) {
    Attempt attempt;
    attempt.stationSeconds = row.Int(first);
    attempt.atUtcSeconds = row.Int(first + 1);
    attempt.catchUp = row.Int(first + 2) != 0;
    const std::int64_t result = row.Int(first + 3);
    attempt.result = result >= 0 && result <= 3 ? static_cast<Result>(result) : Result::Other;
    attempt.outcome = row.Text(first + 4);
    attempt.answer = row.Text(first + 5);
    return attempt;
}

}  // namespace

Remembered Store::Remember(const std::string& service) {
    Flush();
    Remembered remembered;
    Statement statement(
        Prepare(store_sql::kRemember));
    if (!statement) return remembered;
    statement.Bind(1, service);
    const int code = statement.Step();
    if (code == SQLITE_ROW) {
        remembered.lastSendUtcSeconds = statement.OptionalInt(0);
        remembered.lastAcceptedStationSeconds = statement.OptionalInt(1);
        remembered.lookedBelowStationSeconds = statement.OptionalInt(2);
    } else {
        ReadFailed(code);
    }
    return remembered;
}

std::vector<std::int64_t> Store::Missed(const MissedQuery& query) {
    std::vector<std::int64_t> missed;
    // A missed one lies at or after the period's start and at least the interval before the
    // live one, and is no acceptance. The cycle looks from the live one it had sent and this
    // store had committed, or has waiting, as accepted: nothing in between, and the file
    // need not be read (nor what waits written).
    std::int64_t first = query.fromStationSeconds;
    const auto kept = acceptedCommitted_.find(query.service);
    if ((kept != acceptedCommitted_.end() &&
         std::find(kept->second.begin(), kept->second.end(), first) != kept->second.end()) ||
        AcceptanceWaits(query.service, first))
        ++first;
    if (first > query.beforeStationSeconds - query.intervalSeconds) return missed;
    Flush();
    Statement statement(Prepare(store_sql::kMissed));
    if (!statement) return missed;
    // The rows an interval before the period are read too: an acceptance there spaces the
    // first missed one.
    statement.Bind(1, query.service);
    statement.Bind(2, query.fromStationSeconds - query.intervalSeconds);
    statement.Bind(3, query.beforeStationSeconds);
    std::optional<std::int64_t> anchor;
    int code = SQLITE_OK;
    while ((code = statement.Step()) == SQLITE_ROW) {
        const std::int64_t station = statement.Int(0);
        const bool accepted = statement.Int(1) != 0;
        const bool refused = statement.Int(2) != 0;
        const bool whileOn = statement.Int(3) != 0;
        if (accepted) {
            anchor = station;
            continue;
        }
        if (refused || !whileOn || station < query.fromStationSeconds) continue;
        if (anchor && station - *anchor < query.intervalSeconds) continue;
        missed.push_back(station);
        anchor = station;
    }
    ReadFailed(code);
    // The live observation itself spaces the last missed one too.
    while (!missed.empty() && query.beforeStationSeconds - missed.back() < query.intervalSeconds)
        missed.pop_back();
    return missed;
}

std::optional<Observation> Store::Find(std::int64_t stationSeconds) {
    Flush();
    if (!db_) return std::nullopt;
    // A writer's catch-up asks for one missed observation after the other, each right after
    // the commit of the last one's try: read ahead, most of them need no read of the file.
    if (!readOnly_) {
        if (const auto ahead = readAhead_.find(stationSeconds); ahead != readAhead_.end())
            return ahead->second;
        readAhead_.clear();
    }
    Statement statement(Prepare(readOnly_ ? store_sql::kFind : store_sql::kFindFrom));
    if (!statement) return std::nullopt;
    statement.Bind(1, stationSeconds);
    if (!readOnly_) statement.Bind(2, kReadAhead);
    std::optional<Observation> found;
    int code = SQLITE_OK;
    while ((code = statement.Step()) == SQLITE_ROW) {
        Observation observation;
        observation.stationSeconds = statement.Int(0);
        observation.readUtcSeconds = statement.Int(1);
        observation.values.stationTime = statement.Text(2);
        observation.values.dateutc = statement.Text(3);
        int column = 4;
        for (std::string& value : observation.values.service) value = statement.Text(column++);
        for (std::string& value : observation.values.metric) value = statement.Text(column++);
        if (observation.stationSeconds == stationSeconds) found = observation;
        if (readOnly_) break;
        readAhead_.emplace(observation.stationSeconds, std::move(observation));
    }
    ReadFailed(code);
    // Only what was read whole is kept.
    if (code != SQLITE_DONE && code != SQLITE_ROW) readAhead_.clear();
    return found;
}

bool Store::AcceptanceWaits(const std::string& service, std::int64_t stationSeconds) const {
    for (const Change& change : waiting_)
        if (change.kind == Change::Kind::Attempt && change.attempt.result == Result::Accepted &&
            change.attempt.stationSeconds == stationSeconds && change.attempt.service == service)
            return true;
    return false;
}

bool Store::Taken(const std::string& service, std::int64_t stationSeconds) {
    // An acceptance waiting in memory (the file away, or a try due soon) counts as much as
    // a stored one.
    if (AcceptanceWaits(service, stationSeconds)) return true;
    // Newer than any acceptance in the file (a new observation, the cycle's usual case):
    // known without reading it.
    if (!readOnly_ && db_) {
        auto bound = acceptedAtMost_.find(service);
        if (bound == acceptedAtMost_.end()) {
            Statement newest(Prepare(store_sql::kNewestTried));
            if (!newest) return false;
            newest.Bind(1, service);
            const int code = newest.Step();
            ReadFailed(code);
            if (code == SQLITE_ROW) {
                std::int64_t most = newest.IsNull(0) ? INT64_MIN : newest.Int(0);
                // The acceptances still waiting go into the file later.
                for (const Change& change : waiting_)
                    if (change.kind == Change::Kind::Attempt &&
                        change.attempt.result == Result::Accepted &&
                        change.attempt.service == service)
                        most = std::max(most, change.attempt.stationSeconds);
                bound = acceptedAtMost_.emplace(service, most).first;
            }
        }
        if (bound != acceptedAtMost_.end() && stationSeconds > bound->second) return false;
    }
    Statement statement(Prepare(store_sql::kTaken));
    if (!statement) return false;
    statement.Bind(1, service);
    statement.Bind(2, stationSeconds);
    const int code = statement.Step();
    ReadFailed(code);
    return code == SQLITE_ROW;
}

std::optional<Attempt> Store::LastAttempt(const std::string& service) {
    Flush();
    Statement newest(Prepare(store_sql::kNewestTried));
    if (!newest) return std::nullopt;
    newest.Bind(1, service);
    const int code = newest.Step();
    ReadFailed(code);
    if (code != SQLITE_ROW || newest.IsNull(0)) return std::nullopt;
    Statement tries(Prepare(store_sql::kTriesOf));
    if (!tries) return std::nullopt;
    tries.Bind(1, service);
    tries.Bind(2, newest.Int(0));
    // Few rows (a try and its retries): the last written is the last word.
    std::optional<Attempt> last;
    std::int64_t lastId = -1;
    int step = SQLITE_OK;
    while ((step = tries.Step()) == SQLITE_ROW) {
        if (tries.Int(0) < lastId) continue;
        lastId = tries.Int(0);
        last = AttemptOf(tries, 1);
        last->service = service;
    }
    ReadFailed(step);
    return last;
}

std::vector<Attempt> Store::History(std::int64_t sinceUtcSeconds, const std::string& service) {
    Flush();
    std::vector<Attempt> rows;
    // Two statements, so that each uses its index.
    Statement statement(Prepare(service.empty() ? store_sql::kHistoryAll : store_sql::kHistoryOf));
    if (!statement) return rows;
    statement.Bind(1, sinceUtcSeconds);
    if (!service.empty()) statement.Bind(2, service);
    int code = SQLITE_OK;
    while ((code = statement.Step()) == SQLITE_ROW) {
        Attempt attempt = AttemptOf(statement, 1);
        attempt.service = statement.Text(0);
        rows.push_back(std::move(attempt));
    }
    ReadFailed(code);
    return rows;
}

std::vector<ChartPoint> Store::Chart(std::int64_t sinceStationSeconds) {
    Flush();
    std::vector<ChartPoint> points;
    Statement statement(Prepare(store_sql::kChart));
    if (!statement) return points;
    statement.Bind(1, sinceStationSeconds);
    int code = SQLITE_OK;
    while ((code = statement.Step()) == SQLITE_ROW)
        points.push_back({statement.Int(0), Number(statement.Text(1)), Number(statement.Text(2)),
                          Number(statement.Text(3))});
    ReadFailed(code);
    return points;
}

}  // namespace observation_store
