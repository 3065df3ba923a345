// The pace of one service: its own interval, the retries after a passing failure, and the
// pause after a refusal. Times are on the monotonic clock, so a wall clock set forward or
// back changes none of them; only the first send of a run asks the wall-clock time of the
// last send of an earlier run (kept in the store), and a clock set back lets it go.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "transport/outcome.h"

namespace send_pacing {

// A passing failure is tried again this many times after the first try, this far apart.
inline constexpr int kRetries = 2;
inline constexpr std::chrono::milliseconds kRetryDelay{10000};
// The longest pause after refusals in a row: an hour, as the peers wait after a bad login.
inline constexpr std::int64_t kLongestPauseSeconds = 3600;

// True when a failed try may be tried again before the next due tick: a passing failure
// that a retry may mend, and not a "too soon" of a service that makes the station wait.
bool MayRetry(const upload_outcome::Outcome& outcome, bool tooSoonWaits);

// The pause after the refusals-th refusal in a row: the interval doubled each time (twice
// it after the first), never over kLongestPauseSeconds, never under a second.
std::int64_t PauseSeconds(double intervalMinutes, int refusals);

class Policy {
  public:
    // The service's own interval (nullopt: every due tick) and the interval its pauses
    // start from (its own, or the due ticks').
    void setOwnInterval(std::optional<double> minutes) { ownMinutes_ = minutes; }
    const std::optional<double>& ownInterval() const { return ownMinutes_; }
    void setBaseInterval(double minutes) { baseMinutes_ = minutes; }
    // When the last send of an earlier run began, by the wall clock (from the store).
    void setEarlierSend(std::optional<std::int64_t> utcSeconds) { earlierSendUtc_ = utcSeconds; }

    // True when the service's own interval allows a send now: nothing sent yet, or at
    // least the interval less the due test's 2 s slack since the last send began.
    bool OwnIntervalPassed(std::int64_t monotonicMs, std::int64_t nowUtcSeconds) const;
    // A send began now.
    void Sent(std::int64_t monotonicMs);
    // The service said how long to wait (a "too soon" with its time): nothing goes before,
    // as if its own interval had not passed.
    void AskedToWait(std::chrono::seconds wait, std::int64_t monotonicMs);

    // The answer to a try: an acceptance ends any pause, a refusal starts a longer one.
    void Judged(upload_outcome::Kind kind, std::int64_t monotonicMs);
    // The settings changed or the user asked: the next send goes at once; after a change of
    // settings the pauses start again from the interval.
    void Resume(bool settingsChanged);
    bool Paused(std::int64_t monotonicMs) const;
    // Milliseconds until the pause ends; 0 when there is none.
    std::int64_t PauseLeftMs(std::int64_t monotonicMs) const;
    int refusalsInARow() const { return refusals_; }

    // The missed observations of a service that limits its pace go one per own interval;
    // the others one after the other.
    std::chrono::milliseconds CatchUpPause(bool atOwnPace) const;

  private:
    std::optional<double> ownMinutes_;
    double baseMinutes_ = 1;
    std::optional<std::int64_t> earlierSendUtc_;
    std::optional<std::int64_t> lastSendMs_;
    std::optional<std::int64_t> waitUntilMs_;
    int refusals_ = 0;
    std::optional<std::int64_t> pausedUntilMs_;
};

}  // namespace send_pacing
