// Whether a send goes, as one pure function of the service's state, the snapshot and the
// time: the guards in their one order, each with its reason. Nothing here sends or says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace send_guards {

// Why a send does not go; None: it goes.
enum class Reason {
    None,
    Off,                 // the service is not set up
    Busy,                // a request of the service is under way
    NoStationData,       // the snapshot holds nothing to send
    SettingsRefused,     // a setting of the service is refused
    StationAhead,        // the station time is ahead of this computer's clock
    AlreadyTaken,        // the service has taken this very station time
    StationDataTooOld,   // older than the stale-data guard or the service allows
    OwnInterval,         // the service's own interval has not passed
    PausedAfterRefusal,  // the service refused lately: it waits before it is asked again
};

// How far a station time may be ahead of this computer's clock before it is held: a
// station console and a PC each a minute or two off, both on the same zone (zones are
// handled when the time is read), never hours or a wrong year.
inline constexpr std::int64_t kAheadMarginSeconds = 5 * 60;

// What the guards look at.
struct Situation {
    bool enabled = false;
    bool busy = false;
    std::string noStationData;    // why the snapshot holds nothing; "" when it holds data
    std::string settingsProblem;  // the first refused setting; "" when none
    std::optional<std::int64_t> stationSeconds;  // the observation's time, UTC
    std::int64_t nowUtcSeconds = 0;              // this computer's clock
    bool taken = false;  // the store holds this station time as accepted by the service
    // Morvent/MaxAgeMinutes (0: off) and the service's own limit (CWOP's), in seconds.
    std::int32_t maxAgeMinutes = 0;
    std::optional<std::int64_t> serviceMaxAgeSeconds;
    bool ownIntervalPassed = true;  // asked of the pacing policy
    bool paused = false;            // asked of the pacing policy: waiting after a refusal
};

// Which send it is: a due tick, the user's (sends the same station time again, skips the
// pause), a one-shot run (the user's, with the due tick's guards), or the retry of a try
// that just failed (the guards of every try only).
enum class Send { Due, ByHand, Once, Retry };

// The first guard that holds the send back, in this order: off, busy, no station data,
// settings refused, station time ahead; then, except by hand or in a retry: already taken,
// too old; then, except in a retry, the service's own interval; then, on due ticks only:
// paused after a refusal.
Reason Decide(const Situation& situation, Send send);

// True when the station time is more than kAheadMarginSeconds ahead of now.
bool StationAhead(std::optional<std::int64_t> stationSeconds, std::int64_t nowUtcSeconds);

}  // namespace send_guards
