// What the service's answer to one request means for the station.
#pragma once

#include <QString>

#include "http_request.h"

namespace answer_judge {

enum class Verdict {
    Accepted,        // 2xx and the first line is "success"
    Refused,         // a setting is wrong; trying again will not help
    PassingFailure,  // trying again may help
    Other,           // not retried either (other 4xx, certificate errors, bad URL)
};

// Judges one finished request.
Verdict JudgeAnswer(const ModuleWinInet::RequestOutcome& outcome);

// The first line of a body, trimmed, as display text.
QString FirstLine(const QByteArray& body);

}  // namespace answer_judge
