// How each service's answers are read: one pure function per service over a finished
// request, and the service's words in an answer. The rows of upload_services name them.
#pragma once

#include <QByteArray>
#include <QString>

#include "answer_judge.h"
#include "http_request.h"

namespace service_judges {

// Weather Underground: a 2xx answer whose first line is "success" is accepted; its own
// refusal words (a wrong ID or password, "RapidFire Server") and any other 2xx answer are
// refused, whatever the status.
answer_judge::Verdict JudgeWunderground(const http_request::RequestOutcome& outcome);
// PWSweather: a 2xx page holding "Data Logged and posted" is accepted; its error pages
// (bad station ID or password, invalid data) and any other 2xx page are refused.
answer_judge::Verdict JudgePwsweather(const http_request::RequestOutcome& outcome);
// WOW: a 2xx answer of "{}" is accepted; 400, 401, 403 and any other 2xx are refused;
// 429 (too soon) is a passing failure.
answer_judge::Verdict JudgeWow(const http_request::RequestOutcome& outcome);

// The answer's first line.
QString FirstLineWords(const QByteArray& body);
// PWSweather's known phrase when its page holds one, otherwise the answer's first line.
QString PwsweatherWords(const QByteArray& body);

}  // namespace service_judges
