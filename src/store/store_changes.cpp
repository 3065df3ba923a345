// The store's writes: each change waits in memory and goes into the file with the others in
// one transaction, at the cycle's try or the next observation; a failure keeps them there
// until the file can be written again.
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "observation_store.h"
#include "sqlite_statement.h"
#include "store_sql.h"

namespace observation_store {
namespace {

using sqlite_statement::Statement;

// A day of minutes of every service's tries and more: what a store may be away for.
constexpr std::size_t kMostWaiting = 20000;
// The acceptances per service a writer keeps in memory for the catch-up's look.
constexpr std::size_t kAcceptedKept = 4;

// The news of a service in the commit being written, added when it has none yet (a commit
// holds a few services at most).
template <typename News>
News& NewsOf(std::vector<News>& news, const std::string& service) {
    for (News& one : news)
        if (*one.service == service) return one;
    News& added = news.emplace_back();
    added.service = &service;
    return added;
}

// A change of one service's row: a send, where its catch-up looked below, on or off.
Change ServiceChange(Change::Kind kind, const std::string& service, std::int64_t seconds) {
    Change change;
    change.kind = kind;
    change.service = service;
    change.utcSeconds = seconds;
    return change;
}

}  // namespace

bool Store::Queue(Change change, bool now) {
    if (readOnly_) return false;
    if (waiting_.size() >= kMostWaiting) {
        waiting_.erase(waiting_.begin());
        ++dropped_;
    }
    if (change.kind == Change::Kind::Attempt && change.attempt.result == Result::Accepted)
        if (const auto bound = acceptedAtMost_.find(change.attempt.service);
            bound != acceptedAtMost_.end())
            bound->second = std::max(bound->second, change.attempt.stationSeconds);
    waiting_.push_back(std::move(change));
    return now ? WriteWaiting() : usable();
}

bool Store::AddObservation(const Observation& observation) {
    Change change;
    change.kind = Change::Kind::Observation;
    change.observation = observation;
    // A new snapshot begins a new cycle: what the last one left (a snapshot no try
    // followed) waits no longer; this one waits for its own cycle's try. A try due soon
    // takes both along.
    if (!waiting_.empty() && !commitDue_) WriteWaiting();
    return Queue(std::move(change), false);
}

bool Store::AddAttempt(const Attempt& attempt, Commit commit) {
    Change change;
    change.kind = Change::Kind::Attempt;
    change.attempt = attempt;
    change.attempt.outcome = attempt.outcome.substr(0, kAnswerLength);
    change.attempt.answer = attempt.answer.substr(0, kAnswerLength);
    // An acceptance counts for every read at once and is in the file before anything else
    // reads it there (or, written soon, once the next request is out): sent at least once,
    // never twice.
    const bool now = commit == Commit::Now;
    if (!now && !readOnly_) commitDue_ = true;
    return Queue(std::move(change), now);
}

bool Store::RememberSend(const std::string& service, std::int64_t utcSeconds) {
    return Queue(ServiceChange(Change::Kind::Send, service, utcSeconds), false);
}

bool Store::RememberLookedBelow(const std::string& service, std::int64_t stationSeconds) {
    return Queue(ServiceChange(Change::Kind::LookedBelow, service, stationSeconds), false);
}

bool Store::MarkOn(const std::string& service, bool on, std::int64_t utcSeconds) {
    return Queue(ServiceChange(on ? Change::Kind::On : Change::Kind::Off, service, utcSeconds),
                 false);
}

bool Store::Flush() { return waiting_.empty() || WriteWaiting(); }

bool Store::Prune(std::int64_t beforeStationSeconds, std::int64_t beforeUtcSeconds) {
    if (readOnly_) return false;
    return WriteWaiting(std::pair{beforeStationSeconds, beforeUtcSeconds});
}

bool Store::WriteWaiting(const std::optional<std::pair<std::int64_t, std::int64_t>>& prune) {
    if (readOnly_) return false;
    if (waiting_.empty() && !prune) return usable();
    // Up to two rounds: a damaged file met in the first is set aside and the same changes
    // go into the new one.
    for (int round = 0; round < 2; ++round) {
        CheckFile();
        if (!usable() && !Reopen()) return false;
        bool done = Run("BEGIN IMMEDIATE");
        news_.clear();
        for (std::size_t i = 0; done && i < waiting_.size(); ++i) done = WriteChange(waiting_[i]);
        done = done && WriteServiceNews();
        if (done && prune) {
            Statement observations(Prepare(store_sql::kPruneObservations));
            Statement attempts(Prepare(store_sql::kPruneAttempts));
            done = observations && attempts;
            if (done) {
                observations.Bind(1, prune->first);
                attempts.Bind(1, prune->second);
                done = !Failed(observations.Step(), "write") && !Failed(attempts.Step(), "write");
            }
        }
        done = done && Run("COMMIT");
        if (done) {
            if (prune) {
                acceptedCommitted_.clear();
                readAhead_.clear();
            }
            for (const Change& change : waiting_)
                if (change.kind == Change::Kind::Attempt &&
                    change.attempt.result == Result::Accepted) {
                    // The live one and the one before it are what the catch-up looks
                    // between; a few more cover its retries and missed ones.
                    std::vector<std::int64_t>& kept = acceptedCommitted_[change.attempt.service];
                    if (kept.size() >= kAcceptedKept) kept.erase(kept.begin());
                    kept.push_back(change.attempt.stationSeconds);
                }
            waiting_.clear();
            commitDue_ = false;
            if (busyMilliseconds_ != kBusyMilliseconds) {
                busyMilliseconds_ = kBusyMilliseconds;
                sqlite3_busy_timeout(db_, busyMilliseconds_);
            }
            if (dropped_ != 0) {
                warning_ = std::to_string(dropped_) +
                           " older changes waiting for the history store " + path_ +
                           " were dropped (at most " + std::to_string(kMostWaiting) +
                           " are kept in memory)";
                dropped_ = 0;
            }
            return true;
        }
        if (db_ && sqlite3_get_autocommit(db_) == 0) {
            const std::string why = problem_;
            Statement rollback(Prepare("ROLLBACK"));
            if (rollback) rollback.Step();
            problem_ = why;
        }
        if (!damaged_) return false;
    }
    return false;
}

bool Store::WriteServiceNews() {
    for (const ServiceNews& news : news_) {
        Statement statement(Prepare(store_sql::kServiceNews));
        if (!statement) return false;
        statement.BindKept(1, *news.service);
        statement.Bind(2, news.sent);
        statement.Bind(3, news.accepted);
        statement.Bind(4, news.lookedBelow);
        if (Failed(statement.Step(), "write")) return false;
    }
    return true;
}

bool Store::Run(const char* sql) {
    Statement statement(Prepare(sql));
    return statement && !Failed(statement.Step(), "write");
}

bool Store::WriteChange(const Change& change) {
    switch (change.kind) {
        case Change::Kind::Observation: {
            const Observation& observation = change.observation;
            Statement statement(Prepare(store_sql::kInsertObservation));
            if (!statement) return false;
            statement.Bind(1, observation.stationSeconds);
            statement.Bind(2, observation.readUtcSeconds);
            statement.BindKept(3, observation.values.stationTime);
            statement.BindKept(4, observation.values.dateutc);
            int column = 5;
            for (const std::string& value : observation.values.service)
                statement.BindKept(column++, value);
            for (const std::string& value : observation.values.metric)
                statement.BindKept(column++, value);
            return !Failed(statement.Step(), "write");
        }
        case Change::Kind::Attempt: {
            const Attempt& attempt = change.attempt;
            Statement statement(
                Prepare(store_sql::kInsertAttempt));
            if (!statement) return false;
            statement.BindKept(1, attempt.service);
            statement.Bind(2, attempt.stationSeconds);
            statement.Bind(3, attempt.atUtcSeconds);
            statement.Bind(4, attempt.catchUp ? 1 : 0);
            statement.Bind(5, static_cast<std::int64_t>(attempt.result));
            statement.BindKept(6, attempt.outcome);
            statement.BindKept(7, attempt.answer);
            if (Failed(statement.Step(), "write")) return false;
            if (attempt.result != Result::Accepted) return true;
            std::optional<std::int64_t>& accepted = NewsOf(news_, attempt.service).accepted;
            accepted = std::max(accepted.value_or(attempt.stationSeconds), attempt.stationSeconds);
            return true;
        }
        case Change::Kind::Send:
            // The last send of the commit is the one that stands.
            NewsOf(news_, change.service).sent = change.utcSeconds;
            return true;
        case Change::Kind::LookedBelow:
            NewsOf(news_, change.service).lookedBelow = change.utcSeconds;
            return true;
        case Change::Kind::On: {
            Statement statement(Prepare(store_sql::kOn));
            if (!statement) return false;
            statement.Bind(1, change.service);
            statement.Bind(2, change.utcSeconds);
            return !Failed(statement.Step(), "write");
        }
        case Change::Kind::Off: {
            Statement statement(Prepare(store_sql::kOff));
            if (!statement) return false;
            statement.Bind(1, change.service);
            return !Failed(statement.Step(), "write");
        }
    }
    return false;
}

}  // namespace observation_store
