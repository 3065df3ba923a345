// What the service's answer to one request means for the station.
#pragma once

#include <QByteArray>
#include <QString>

#include "http_request.h"

namespace answer_judge {

enum class Verdict {
    Accepted,        // 2xx and the first line is "success"
    Refused,         // a setting is wrong; trying again will not help
    PassingFailure,  // trying again may help
    Other,           // not retried either (other 4xx, certificate errors, bad URL)
};

// A passing failure is tried again this many times after the first try, this far apart;
// the services take no old observations, so nothing is queued.
inline constexpr int kRetries = 2;
inline constexpr int kRetryMilliseconds = 10000;

// Judges one finished request.
Verdict JudgeAnswer(const http_request::RequestOutcome& outcome);

// True when the body's first line, trimmed, is "success" in any case.
bool SaysSuccess(const QByteArray& body);

// The first line of a body (up to the first line feed), trimmed, as display text.
QString FirstLine(const QByteArray& body);

// What went wrong in a few words ("HTTP 503", "time-out", "connection refused"...), for
// a failed request; never the URL, so never the password in its query.
QString FailureReason(const http_request::RequestOutcome& outcome);

}  // namespace answer_judge
