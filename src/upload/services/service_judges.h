// How each service's HTTP answers are read: one pure function per service over the answer,
// giving the outcome with the service's words in it. The rows of upload_services name them;
// CWOP and MQTT have none, their transports read their protocols' answers.
#pragma once

#include "transport/http_request.h"
#include "transport/outcome.h"

namespace service_judges {

// Each gives the answer's first line as the service's words, PWSweather its known phrase or
// its JSON error's text. A refusal carries the status as its reason ("HTTP 401"); a failure
// is retried where a later try may pass, and a "too soon" says so.

// Weather Underground: a 2xx answer whose first line is "success" is accepted; its own
// refusal words (a wrong ID or password, "RapidFire Server") and any other 2xx answer are
// refused, whatever the status.
upload_outcome::Outcome JudgeWunderground(const http_request::HttpAnswer& answer);
// PWSweather: a 2xx answer is accepted unless it carries an error (a JSON "error" with a
// value or "success": false; plain text with "error", "invalid" or "unauthorized" in any
// case); its old error pages (bad station ID or password, invalid data) are refused
// whatever the status, and so are 401 and 403; the rest as for Weather Underground.
upload_outcome::Outcome JudgePwsweather(const http_request::HttpAnswer& answer);
// WOW: a 2xx answer of "{}" is accepted; 400, 401, 403 and any other 2xx are refused;
// 429 (too soon) is a passing failure.
upload_outcome::Outcome JudgeWow(const http_request::HttpAnswer& answer);
// Windy's stations API: an answer that it holds the observation already (409, or "already"
// or "duplicate" in it) is taken; 429 or words of "too soon" are too soon, with the wait
// the answer names as retryAfter; a 2xx is taken unless its body names an error; 400, 401
// and 403 are refusals (a setting to mend); server errors pass.
upload_outcome::Outcome JudgeWindy(const http_request::HttpAnswer& answer);
// AWEKAS: a 2xx of "OK" or "success" is taken; 429 or words of "too soon" are too soon (its
// row waits for its next tick); 401, 403 and the login words of Weather Underground's form
// are refused; any other 2xx is failing and not retried; other statuses as for the others.
upload_outcome::Outcome JudgeAwekas(const http_request::HttpAnswer& answer);
// WeatherCloud answers with a code in the body: "200" taken; "400" and "401" refused (bad
// values, wrong ID or key); "429" too soon (its row makes it wait for its interval); any
// other code failing, not retried; HTTP errors as for the others.
upload_outcome::Outcome JudgeWeathercloud(const http_request::HttpAnswer& answer);

}  // namespace service_judges
