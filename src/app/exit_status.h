// The exit statuses of the console runs, chosen so that a cron job or a unit can act on
// them: 1 means "fix the settings", 3 "try later".
#pragma once

#include "answer_judge.h"

namespace exit_status {

inline constexpr int kAccepted = 0;          // the service accepted the upload (or: done)
inline constexpr int kRefused = 1;           // refused or another answer a retry cannot mend
inline constexpr int kUsage = 2;             // wrong command line or incomplete settings
inline constexpr int kPassingFailure = 3;    // server error, time-out, no connection
inline constexpr int kNoStationData = 4;     // nothing read that could be sent
inline constexpr int kAnotherInstance = 5;   // another Morvent runs on the settings file

// The status of --once after the last try was judged.
constexpr int ForVerdict(answer_judge::Verdict verdict) {
    switch (verdict) {
        case answer_judge::Verdict::Accepted:
            return kAccepted;
        case answer_judge::Verdict::PassingFailure:
            return kPassingFailure;
        case answer_judge::Verdict::Refused:
        case answer_judge::Verdict::Other:
            return kRefused;
    }
    return kRefused;
}

}  // namespace exit_status
