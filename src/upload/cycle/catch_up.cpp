#include "cycle/catch_up.h"

#include <algorithm>

namespace catch_up {

CatchUp::CatchUp(std::string service, observation_store::Store* store, QObject* parent)
    : QObject(parent), service_(std::move(service)), store_(store) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CatchUp::due);
}

int CatchUp::Begin(const Look& look) {
    if (underWay() || !store_ || !store_->usable()) return 0;
    // A station time behind the mark: the station's clock went back, and what the mark says
    // of the times below it no longer holds for the observations read since.
    if (lookedBelow_ && *lookedBelow_ > look.live) lookedBelow_.reset();
    observation_store::MissedQuery query;
    query.service = service_;
    // Counted on station times: a wall clock days off for a run neither hides an outage nor
    // reaches past the window.
    query.fromStationSeconds =
        std::max(look.live - std::int64_t{look.hours} * 3600, lookedBelow_.value_or(0));
    query.beforeStationSeconds = look.live;
    query.intervalSeconds = look.intervalSeconds;
    missed_ = store_->Missed(query);
    next_ = 0;
    sent_ = 0;
    live_ = look.live;
    if (missed_.empty()) LookedBelow(look.live);
    return static_cast<int>(missed_.size());
}

void CatchUp::LookedBelow(std::int64_t live) {
    const std::int64_t below = std::max(lookedBelow_.value_or(live), live);
    if (lookedBelow_ == below) return;
    lookedBelow_ = below;
    // With the commit of the try that made it so, or a later one: never before it.
    store_->RememberLookedBelow(service_, below);
}

std::optional<observation_store::Observation> CatchUp::Next() {
    if (!store_ || !store_->usable()) return std::nullopt;
    std::optional<observation_store::Observation> observation;
    // One pruned meanwhile is not there any more.
    while (left() > 0 && !(observation = store_->Find(missed_[next_]))) ++next_;
    return observation;
}

bool CatchUp::Judged(upload_outcome::Kind kind) {
    // The refused one waits for the user (the store keeps the refusal); the rest is left.
    if (kind == upload_outcome::Kind::Refused) ++next_;
    if (kind != upload_outcome::Kind::Accepted) return false;
    ++sent_;
    ++next_;
    return left() > 0;
}

void CatchUp::Schedule(std::chrono::milliseconds pause) {
    if (!timer_.isActive()) timer_.start(pause);
}

std::optional<CatchUp::Summary> CatchUp::End() {
    timer_.stop();
    if (missed_.empty()) return std::nullopt;
    const Summary summary{sent_, left()};
    // All of it went: nothing below its live one is missed any more.
    if (summary.left == 0 && store_) LookedBelow(live_);
    missed_.clear();
    next_ = 0;
    sent_ = 0;
    return summary;
}

}  // namespace catch_up
