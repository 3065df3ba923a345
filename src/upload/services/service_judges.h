// How each service's answers are read: one pure function per service over a finished
// request, and the service's words in an answer. The rows of upload_services name them.
#pragma once

#include <QByteArray>
#include <QString>

#include "services/answer_judge.h"
#include "transport/http_request.h"

namespace service_judges {

// Weather Underground: a 2xx answer whose first line is "success" is accepted; its own
// refusal words (a wrong ID or password, "RapidFire Server") and any other 2xx answer are
// refused, whatever the status.
answer_judge::Verdict JudgeWunderground(const http_request::RequestOutcome& outcome);
// PWSweather: a 2xx answer is accepted unless it carries an error (a JSON "error" with a
// value or "success": false; plain text with "error", "invalid" or "unauthorized" in any
// case); its old error pages (bad station ID or password, invalid data) are refused
// whatever the status, and so are 401 and 403; the rest as for Weather Underground.
answer_judge::Verdict JudgePwsweather(const http_request::RequestOutcome& outcome);
// WOW: a 2xx answer of "{}" is accepted; 400, 401, 403 and any other 2xx are refused;
// 429 (too soon) is a passing failure.
answer_judge::Verdict JudgeWow(const http_request::RequestOutcome& outcome);
// Windy's stations API: a 2xx is taken unless its body names an error; 400, 401 and 403
// are refusals (a setting to mend); 429 "too soon" and server errors pass.
answer_judge::Verdict JudgeWindy(const http_request::RequestOutcome& outcome);
// WeatherCloud answers with a code in the body: "200" taken; "400" and "401" refused (bad
// values, wrong ID or key); "429" too soon, not tried again before its interval; HTTP
// errors as for the others.
answer_judge::Verdict JudgeWeathercloud(const http_request::RequestOutcome& outcome);
// CWOP over APRS-IS, which acknowledges no packet: taken when the server answered the login
// ("# logresp ...") and the packet was written after it; a server line saying the login is
// invalid or not allowed is a refusal; anything else (no connection, no answer to the
// login, a deadline) passes.
answer_judge::Verdict JudgeAprs(const http_request::RequestOutcome& outcome);
// The server's lines, joined by " | ".
QString AprsWords(const QByteArray& body);
// MQTT: every message confirmed by the broker ("published ...") is taken; a broker that
// refused the connection (user, password, not authorised) refused it; no broker, no
// confirmation within the deadline: passing.
answer_judge::Verdict JudgeMqtt(const http_request::RequestOutcome& outcome);

// The answer's first line.
QString FirstLineWords(const QByteArray& body);
// PWSweather's known phrase when its page holds one, a JSON error's text, otherwise the
// answer's first line.
QString PwsweatherWords(const QByteArray& body);

}  // namespace service_judges
