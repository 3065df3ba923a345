// The exit statuses of the console runs, chosen so that a cron job or a unit can act on
// them: 1 means "fix the settings", 3 "try later".
#pragma once

#include "transport/outcome.h"

namespace exit_status {

inline constexpr int kAccepted = 0;         // the service accepted the upload (or: done)
inline constexpr int kRefused = 1;          // refused or another answer a retry cannot mend
inline constexpr int kUsage = 2;            // wrong command line or incomplete settings
inline constexpr int kPassingFailure = 3;   // server error, time-out, no connection
inline constexpr int kNoStationData = 4;    // nothing read that could be sent
inline constexpr int kAnotherInstance = 5;  // another Morvent runs on the settings file
// --once stopped by SIGTERM or SIGINT: 128 + the signal's number (143, 130), as shells do.
inline constexpr int kStoppedBySignal = 128;

// The status of --once after the last try's outcome: a failure that a retry may mend says
// "try later", one that it cannot (a certificate, a bad URL) "fix the settings".
constexpr int ForOutcome(upload_outcome::Kind kind, bool retry) {
    switch (kind) {
        case upload_outcome::Kind::Accepted:
            return kAccepted;
        case upload_outcome::Kind::Failing:
            return retry ? kPassingFailure : kRefused;
        case upload_outcome::Kind::Refused:
        case upload_outcome::Kind::NotSent:
            return kRefused;
    }
    return kRefused;
}

// The worse of two results of one run (several services): a refusal, which needs the
// settings mended, over a passing failure, over nothing new (a service that has the
// observation already), over an acceptance; any other status over all. A service still
// failing is never hidden behind one that had nothing new to take.
constexpr int Worse(int a, int b) {
    const auto rank = [](int status) {
        switch (status) {
            case kAccepted:
                return 0;
            case kNoStationData:
                return 1;
            case kPassingFailure:
                return 2;
            case kRefused:
                return 3;
            default:
                return 4;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

}  // namespace exit_status
