#include "cycle/send_pacing.h"

#include <algorithm>
#include <cmath>

namespace send_pacing {

bool MayRetry(const upload_outcome::Outcome& outcome, bool tooSoonWaits) {
    return outcome.kind == upload_outcome::Kind::Failing && outcome.retry &&
           !(outcome.tooSoon && tooSoonWaits);
}

std::int64_t PauseSeconds(double intervalMinutes, int refusals) {
    if (refusals <= 0) return 0;
    const double doubled = std::max(intervalMinutes, 0.0) * 60 * std::pow(2.0, std::min(refusals, 30));
    return static_cast<std::int64_t>(
        std::clamp(doubled, 1.0, static_cast<double>(kLongestPauseSeconds)));
}

bool Policy::OwnIntervalPassed(std::int64_t monotonicMs, std::int64_t nowUtcSeconds) const {
    if (waitUntilMs_ && monotonicMs < *waitUntilMs_) return false;
    if (!ownMinutes_) return true;
    const double needMs = (*ownMinutes_ * 60 - 2) * 1000;
    if (lastSendMs_) return static_cast<double>(monotonicMs - *lastSendMs_) >= needMs;
    // The first send of this run: the last of an earlier one, unless the clock went back.
    if (!earlierSendUtc_ || nowUtcSeconds < *earlierSendUtc_) return true;
    return static_cast<double>(nowUtcSeconds - *earlierSendUtc_) * 1000 >= needMs;
}

void Policy::Sent(std::int64_t monotonicMs) { lastSendMs_ = monotonicMs; }

void Policy::AskedToWait(std::chrono::seconds wait, std::int64_t monotonicMs) {
    // Bounded: a service's answer never silences it for more than the longest pause.
    const std::int64_t seconds = std::clamp<std::int64_t>(wait.count(), 0, kLongestPauseSeconds);
    waitUntilMs_ = monotonicMs + seconds * 1000;
}

void Policy::Judged(upload_outcome::Kind kind, std::int64_t monotonicMs) {
    if (kind == upload_outcome::Kind::Accepted) {
        refusals_ = 0;
        pausedUntilMs_.reset();
    } else if (kind == upload_outcome::Kind::Refused) {
        ++refusals_;
        pausedUntilMs_ = monotonicMs + PauseSeconds(baseMinutes_, refusals_) * 1000;
    }
}

void Policy::Resume(bool settingsChanged) {
    pausedUntilMs_.reset();
    if (settingsChanged) refusals_ = 0;
}

bool Policy::Paused(std::int64_t monotonicMs) const { return PauseLeftMs(monotonicMs) > 0; }

std::int64_t Policy::PauseLeftMs(std::int64_t monotonicMs) const {
    if (!pausedUntilMs_) return 0;
    return std::max<std::int64_t>(0, *pausedUntilMs_ - monotonicMs);
}

std::chrono::milliseconds Policy::CatchUpPause(bool atOwnPace) const {
    if (!atOwnPace) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(ownMinutes_.value_or(1) * 60000));
}

}  // namespace send_pacing
