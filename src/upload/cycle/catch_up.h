// The catch-up of one service: after it accepts a live observation, what it missed (stored
// while it was on, within CatchUpHours, neither accepted nor refused, one per interval of
// station time) is sent again oldest first, at its own pace, by the same transport and
// judge as the live sends. This part keeps the list and the pace; the cycle sends.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "observation_store.h"
#include "transport/outcome.h"

namespace catch_up {

class CatchUp : public QObject {
    Q_OBJECT
  public:
    CatchUp(std::string service, observation_store::Store* store, QObject* parent = nullptr);

    // What to look for after the live observation live was accepted.
    struct Look {
        std::int64_t live = 0;
        int hours = 24;  // back from the live station time, not from the wall clock
        std::int64_t intervalSeconds = 60;
    };
    // Looks up what was missed unless a catch-up is under way; the number found (0: none,
    // or one under way already).
    int Begin(const Look& look);
    // Where an earlier run's look ended (the store's word at start): this run looks only
    // from there.
    void setLookedBelow(std::optional<std::int64_t> stationSeconds) {
        lookedBelow_ = stationSeconds;
    }
    bool underWay() const { return !missed_.empty(); }
    int left() const { return static_cast<int>(missed_.size() - next_); }

    // The next observation to send, skipping any pruned meanwhile; nullopt when none is
    // left. The one it gives is under way until Judged.
    std::optional<observation_store::Observation> Next();
    // Its try ended: an acceptance moves on; a refusal holds what is left until the
    // service accepts again (its settings mended); any other failure ends the catch-up
    // until the next acceptance. True when more is to go.
    bool Judged(upload_outcome::Kind kind);
    // Asks for the next send after pause (0: at the next turn of the event loop).
    void Schedule(std::chrono::milliseconds pause);
    bool scheduled() const { return timer_.isActive(); }

    // Ends it; sent and left say how it went. Nothing when none is under way.
    struct Summary {
        int sent = 0;
        int left = 0;
    };
    std::optional<Summary> End();

  signals:
    // Time for the next send.
    void due();

  private:
    std::string service_;
    observation_store::Store* store_;
    std::vector<std::int64_t> missed_;
    std::size_t next_ = 0;
    int sent_ = 0;
    std::int64_t live_ = 0;  // the live station time of the catch-up under way
    // Below this station time nothing was missed as of the last look, so the next look
    // reads only what came since; kept in the store for the next run.
    std::optional<std::int64_t> lookedBelow_;
    void LookedBelow(std::int64_t live);
    QTimer timer_;
};

}  // namespace catch_up
