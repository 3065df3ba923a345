// What any service's HTTP answer means, as far as it does not depend on the service: the
// rules for a transfer that brought no whole answer and for a bare status, the words for a
// failure and for the transfer, and the outcome they make. Each service's own judge
// (service_judges) builds on them.
#pragma once

#include <QByteArray>
#include <QString>

#include "transport/http_request.h"
#include "transport/outcome.h"

namespace answer_judge {

// A passing failure is tried again this many times after the first try, this far apart;
// the services take no old observations, so nothing is queued.
inline constexpr int kRetries = 2;
inline constexpr int kRetryMilliseconds = 10000;

// The outcome of kind for answer: its reason (FailureReason; none when accepted), the
// service's words (none when nothing came back), retry (a failure only) and the transfer's
// text; tooSoon for a 429.
upload_outcome::Outcome Judged(const http_request::HttpAnswer& answer, upload_outcome::Kind kind,
                               const QString& words, bool retry = false);
// A request that brought no whole answer (NoAnswer, BrokenBody): failing, retried for
// network errors a later try may not meet again and for a broken-off body, not for the rest
// (certificates, a bad URL).
upload_outcome::Outcome JudgeTransfer(const http_request::HttpAnswer& answer,
                                      const QString& words);
// An answer whose status alone decides, after the service's own words: failing, retried
// for 5xx, 408 and 429 (too soon), not for anything else.
upload_outcome::Outcome JudgeStatus(const http_request::HttpAnswer& answer, const QString& words);

// True when the body's first line, trimmed, is "success" in any case.
bool SaysSuccess(const QByteArray& body);
// The same of a first line already read (FirstLine).
bool IsSuccessLine(const QString& firstLine);

// The first line of a body (up to the first line feed), trimmed, as display text.
QString FirstLine(const QByteArray& body);

// What went wrong in a few words ("HTTP 503", "time-out", "connection refused"...), for
// a failed request; never the URL, so never the password in its query.
QString FailureReason(const http_request::HttpAnswer& answer);

// What came back, for the history: "HTTP 200", "HTTP 200 (answer broken off)" or "no
// answer: <error>".
QString TransferText(const http_request::HttpAnswer& answer);

}  // namespace answer_judge
