#include "cycle/send_guards.h"

namespace send_guards {

bool StationAhead(std::optional<std::int64_t> stationSeconds, std::int64_t nowUtcSeconds) {
    return stationSeconds && *stationSeconds - nowUtcSeconds > kAheadMarginSeconds;
}

namespace {

bool TooOld(const Situation& s) {
    const bool guardOn = s.maxAgeMinutes > 0;
    if (!guardOn && !s.serviceMaxAgeSeconds) return false;
    // A time that cannot be read cannot be shown to be fresh.
    if (!s.stationSeconds) return true;
    const std::int64_t age = s.nowUtcSeconds - *s.stationSeconds;
    if (guardOn && age > std::int64_t{s.maxAgeMinutes} * 60) return true;
    return s.serviceMaxAgeSeconds && age > *s.serviceMaxAgeSeconds;
}

}  // namespace

Reason Decide(const Situation& s, Send send) {
    if (!s.enabled) return Reason::Off;
    if (s.busy) return Reason::Busy;
    // Nothing is sent as if it were an observation.
    if (!s.noStationData.empty()) return Reason::NoStationData;
    // Never to a host that is more than a host: the password would go elsewhere.
    if (!s.settingsProblem.empty()) return Reason::SettingsRefused;
    // A wrong year on the console would be taken as the station's latest reading for good.
    if (StationAhead(s.stationSeconds, s.nowUtcSeconds)) return Reason::StationAhead;
    if (send == Send::Retry) return Reason::None;
    if (send != Send::ByHand) {
        if (s.taken) return Reason::AlreadyTaken;
        if (TooOld(s)) return Reason::StationDataTooOld;
    }
    // The service's own limit holds for the user's sends too: it would refuse them.
    if (!s.ownIntervalPassed) return Reason::OwnInterval;
    if (send == Send::Due && s.paused) return Reason::PausedAfterRefusal;
    return Reason::None;
}

}  // namespace send_guards
