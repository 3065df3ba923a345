// How each service's answers are read: one pure function per service over a finished
// request, and whether a passing failure may be tried again before the next due tick.
#pragma once

#include <QString>

#include "answer_judge.h"
#include "http_request.h"
#include "upload_services.h"

namespace service_judges {

// Weather Underground: answer_judge::JudgeAnswer.
answer_judge::Verdict JudgeWunderground(const http_request::RequestOutcome& outcome);
// PWSweather: a 2xx page holding "Data Logged and posted" is accepted; its error pages
// (bad station ID or password, invalid data) and any other 2xx page are refused.
answer_judge::Verdict JudgePwsweather(const http_request::RequestOutcome& outcome);
// WOW: a 2xx answer of "{}" is accepted; 400, 401, 403 and any other 2xx are refused;
// 429 (too soon) is a passing failure.
answer_judge::Verdict JudgeWow(const http_request::RequestOutcome& outcome);

// The judge of the given service.
answer_judge::Verdict Judge(upload_services::Service service,
                            const http_request::RequestOutcome& outcome);

// True when a passing failure may be tried again within the same due tick; WOW's "too
// soon" waits for the next one.
bool MayRetry(upload_services::Service service, const http_request::RequestOutcome& outcome);

// The service's words in its answer, for the tray tip and the log: PWSweather's known
// phrase when its page holds one, otherwise the answer's first line.
QString AnswerWords(upload_services::Service service, const QByteArray& body);

}  // namespace service_judges
