// What any service's answer means, as far as it does not depend on the service: the
// verdicts, the rules for a transfer that brought no whole answer and for an HTTP status,
// and the words for a failure. Each service's own judge (service_judges) builds on them.
#pragma once

#include <QByteArray>
#include <QString>

#include "transport/http_request.h"

namespace answer_judge {

enum class Verdict {
    Accepted,        // the service took the observation
    Refused,         // a setting is wrong; trying again will not help
    PassingFailure,  // trying again may help
    Other,           // not retried either (other 4xx, certificate errors, bad URL)
};

// A passing failure is tried again this many times after the first try, this far apart;
// the services take no old observations, so nothing is queued.
inline constexpr int kRetries = 2;
inline constexpr int kRetryMilliseconds = 10000;

// A request that brought no whole answer (NoAnswer, BrokenBody): a passing failure for
// network errors a later try may not meet again and for a broken-off body, Other for the
// rest (certificates, a bad URL).
Verdict JudgeTransfer(const http_request::RequestOutcome& outcome);
// An answer whose status alone decides, after the service's own words: 5xx, 408 and 429
// are passing failures, anything else Other.
Verdict JudgeStatus(int httpStatus);

// True when the body's first line, trimmed, is "success" in any case.
bool SaysSuccess(const QByteArray& body);

// The first line of a body (up to the first line feed), trimmed, as display text.
QString FirstLine(const QByteArray& body);

// What went wrong in a few words ("HTTP 503", "time-out", "connection refused"...), for
// a failed request; never the URL, so never the password in its query.
QString FailureReason(const http_request::RequestOutcome& outcome);

}  // namespace answer_judge
