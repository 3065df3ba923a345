// How each service's answers are read, through its row: one table of answers per service,
// the retry rule and the words shown for an answer.
#include "services/service_judges.h"
#include "services/upload_services.h"

#include <gtest/gtest.h>

using answer_judge::Verdict;
using http_request::RequestOutcome;
using upload_services::Service;
using E = QNetworkReply::NetworkError;
using Kind = RequestOutcome::Kind;

namespace {

struct ServiceCase {
    const char* name;
    Service service;
    Kind kind;
    int status;
    QByteArray body;
    E error;
    Verdict verdict;
    bool mayRetry;
    const char* words;  // the row's words; "" when not looked at
};

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceAnswer : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceAnswer, Judged) {
    const ServiceCase& c = GetParam();
    RequestOutcome outcome;
    outcome.kind = c.kind;
    outcome.httpStatus = c.status;
    outcome.body = c.body;
    outcome.error = c.error;
    const upload_services::Description& service = upload_services::Describe(c.service);
    EXPECT_EQ(service.judge(outcome), c.verdict);
    EXPECT_EQ(upload_services::MayRetry(service, outcome), c.mayRetry);
    if (*c.words) {
        EXPECT_EQ(service.words(c.body).toStdString(), c.words);
    }
}

constexpr E kOk = E::NoError;
const QByteArray kPwsLogged =
    "<html><body>\n<p>Data Logged and posted in METAR mirror.</p>\n</body></html>\n";
const QByteArray kPwsBadId = "<html><body>ERROR: Not a vailid Station ID</body></html>";
const QByteArray kPwsBadPassword =
    "<html><body>ERROR: Not a vailid Station ID/Password</body></html>";
const QByteArray kPwsBadData = "Data parameters invalid, NOT logged.\n";

INSTANTIATE_TEST_SUITE_P(
    Pwsweather, ServiceAnswer,
    ::testing::Values(
        ServiceCase{"Logged", Service::PWSweather, Kind::Answered, 200, kPwsLogged, kOk,
                    Verdict::Accepted, false, "Data Logged and posted"},
        ServiceCase{"BadStationId", Service::PWSweather, Kind::Answered, 200, kPwsBadId, kOk,
                    Verdict::Refused, false, "ERROR: Not a vailid Station ID"},
        ServiceCase{"BadPassword", Service::PWSweather, Kind::Answered, 200, kPwsBadPassword, kOk,
                    Verdict::Refused, false, "ERROR: Not a vailid Station ID/Password"},
        ServiceCase{"BadField", Service::PWSweather, Kind::Answered, 200, kPwsBadData, kOk,
                    Verdict::Refused, false, "Data parameters invalid, NOT logged."},
        // The current endpoint: judged by its status unless the answer names an error.
        ServiceCase{"PlainSuccess", Service::PWSweather, Kind::Answered, 200, "success\n", kOk,
                    Verdict::Accepted, false, "success"},
        ServiceCase{"EmptyBody", Service::PWSweather, Kind::Answered, 200, "", kOk,
                    Verdict::Accepted, false, ""},
        ServiceCase{"JsonOk", Service::PWSweather, Kind::Answered, 200,
                    "{\"success\": true, \"error\": null}", kOk, Verdict::Accepted, false, ""},
        ServiceCase{"JsonNullErrorOnly", Service::PWSweather, Kind::Answered, 200,
                    "{\"error\":null,\"response\":{}}", kOk, Verdict::Accepted, false, ""},
        ServiceCase{"JsonError", Service::PWSweather, Kind::Answered, 200,
                    "{\"error\":\"invalid_station\"}", kOk, Verdict::Refused, false,
                    "invalid_station"},
        ServiceCase{"JsonErrorObject", Service::PWSweather, Kind::Answered, 200,
                    "{\"success\":false,\"error\":{\"code\":\"unauthorized\",\"message\":"
                    "\"Bad station ID or password\"}}",
                    kOk, Verdict::Refused, false, "Bad station ID or password"},
        ServiceCase{"JsonSuccessFalse", Service::PWSweather, Kind::Answered, 200,
                    "{\"success\":false}", kOk, Verdict::Refused, false, ""},
        ServiceCase{"PlainErrorWord", Service::PWSweather, Kind::Answered, 200,
                    "Error: station not found\n", kOk, Verdict::Refused, false,
                    "Error: station not found"},
        ServiceCase{"PlainInvalidAnyCase", Service::PWSweather, Kind::Answered, 200,
                    "INVALID password", kOk, Verdict::Refused, false, ""},
        ServiceCase{"PlainUnauthorized", Service::PWSweather, Kind::Answered, 202, "Unauthorized",
                    kOk, Verdict::Refused, false, ""},
        ServiceCase{"ErrorWordsWinOverServerError", Service::PWSweather, Kind::Answered, 500,
                    kPwsBadId, kOk, Verdict::Refused, false, ""},
        ServiceCase{"LoggedWordsOnAnErrorStatus", Service::PWSweather, Kind::Answered, 503,
                    kPwsLogged, kOk, Verdict::PassingFailure, true, ""},
        ServiceCase{"Forbidden", Service::PWSweather, Kind::Answered, 403, "", kOk,
                    Verdict::Refused, false, ""},
        ServiceCase{"ServerError", Service::PWSweather, Kind::Answered, 502, "bad gateway", kOk,
                    Verdict::PassingFailure, true, ""},
        ServiceCase{"TooSoonIsRetried", Service::PWSweather, Kind::Answered, 429, "", kOk,
                    Verdict::PassingFailure, true, ""},
        ServiceCase{"NotFound", Service::PWSweather, Kind::Answered, 404, "", kOk, Verdict::Other,
                    false, ""},
        ServiceCase{"Unreachable", Service::PWSweather, Kind::NoAnswer, 0, "",
                    E::ConnectionRefusedError, Verdict::PassingFailure, true, ""},
        ServiceCase{"Certificate", Service::PWSweather, Kind::NoAnswer, 0, "",
                    E::SslHandshakeFailedError, Verdict::Other, false, ""},
        ServiceCase{"BrokenOff", Service::PWSweather, Kind::BrokenBody, 200, "Data Lo", kOk,
                    Verdict::PassingFailure, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Wow, ServiceAnswer,
    ::testing::Values(ServiceCase{"EmptyObject", Service::WOW, Kind::Answered, 200, "{}", kOk,
                                  Verdict::Accepted, false, "{}"},
                      ServiceCase{"EmptyObjectWithBlanks", Service::WOW, Kind::Answered, 200,
                                  "{ }\r\n", kOk, Verdict::Accepted, false, ""},
                      ServiceCase{"OtherBodyOn200", Service::WOW, Kind::Answered, 200, "success\n",
                                  kOk, Verdict::Refused, false, ""},
                      ServiceCase{"BadKey", Service::WOW, Kind::Answered, 403,
                                  "{\"message\":\"Authentication failed\"}", kOk, Verdict::Refused,
                                  false, "{\"message\":\"Authentication failed\"}"},
                      ServiceCase{"BadRequest", Service::WOW, Kind::Answered, 400, "Bad Request",
                                  kOk, Verdict::Refused, false, ""},
                      // Too soon: passing, but not before the next due tick.
                      ServiceCase{"TooSoon", Service::WOW, Kind::Answered, 429, "Too Many Requests",
                                  kOk, Verdict::PassingFailure, false, ""},
                      ServiceCase{"ServerError", Service::WOW, Kind::Answered, 503, "", kOk,
                                  Verdict::PassingFailure, true, ""},
                      ServiceCase{"NotFound", Service::WOW, Kind::Answered, 404, "", kOk,
                                  Verdict::Other, false, ""},
                      ServiceCase{"TimeOut", Service::WOW, Kind::NoAnswer, 0, "", E::TimeoutError,
                                  Verdict::PassingFailure, true, ""},
                      ServiceCase{"BrokenOff", Service::WOW, Kind::BrokenBody, 200, "{", kOk,
                                  Verdict::PassingFailure, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Windy, ServiceAnswer,
    ::testing::Values(ServiceCase{"Ok", Service::Windy, Kind::Answered, 200, "OK\n", kOk,
                                  Verdict::Accepted, false, "OK"},
                      ServiceCase{"EmptyOk", Service::Windy, Kind::Answered, 200, "", kOk,
                                  Verdict::Accepted, false, ""},
                      ServiceCase{"ErrorOn200", Service::Windy, Kind::Answered, 200,
                                  "{\"result\":\"error\",\"message\":\"bad station\"}", kOk,
                                  Verdict::Refused, false, ""},
                      ServiceCase{"WrongPassword", Service::Windy, Kind::Answered, 401,
                                  "Unauthorized", kOk, Verdict::Refused, false, ""},
                      ServiceCase{"BadRequest", Service::Windy, Kind::Answered, 400, "Bad Request",
                                  kOk, Verdict::Refused, false, ""},
                      // Too soon: passing, but not before the next due tick.
                      ServiceCase{"TooSoon", Service::Windy, Kind::Answered, 429,
                                  "Too Many Requests", kOk, Verdict::PassingFailure, false, ""},
                      ServiceCase{"ServerError", Service::Windy, Kind::Answered, 502, "", kOk,
                                  Verdict::PassingFailure, true, ""},
                      ServiceCase{"TimeOut", Service::Windy, Kind::NoAnswer, 0, "",
                                  E::TimeoutError, Verdict::PassingFailure, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// WeatherCloud says its verdict as a code in the body.
INSTANTIATE_TEST_SUITE_P(
    Weathercloud, ServiceAnswer,
    ::testing::Values(ServiceCase{"Taken", Service::Weathercloud, Kind::Answered, 200, "200", kOk,
                                  Verdict::Accepted, false, "200"},
                      ServiceCase{"WrongKey", Service::Weathercloud, Kind::Answered, 200, "401",
                                  kOk, Verdict::Refused, false, ""},
                      ServiceCase{"BadValues", Service::Weathercloud, Kind::Answered, 200, "400\n",
                                  kOk, Verdict::Refused, false, ""},
                      // Too soon for its interval: not taken, and no retry before the next.
                      ServiceCase{"TooSoonInTheBody", Service::Weathercloud, Kind::Answered, 200,
                                  "429", kOk, Verdict::Other, false, ""},
                      ServiceCase{"TooSoonByStatus", Service::Weathercloud, Kind::Answered, 429,
                                  "", kOk, Verdict::PassingFailure, false, ""},
                      ServiceCase{"ServerError", Service::Weathercloud, Kind::Answered, 500, "",
                                  kOk, Verdict::PassingFailure, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// AWEKAS takes Weather Underground's form and answers with its words.
INSTANTIATE_TEST_SUITE_P(
    Awekas, ServiceAnswer,
    ::testing::Values(ServiceCase{"Success", Service::Awekas, Kind::Answered, 200, "success\n",
                                  kOk, Verdict::Accepted, false, "success"},
                      ServiceCase{"WrongPassword", Service::Awekas, Kind::Answered, 200,
                                  "INVALIDPASSWORDID|Password or key and/or id are incorrect\n",
                                  kOk, Verdict::Refused, false, ""},
                      ServiceCase{"ServerError", Service::Awekas, Kind::Answered, 500, "", kOk,
                                  Verdict::PassingFailure, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Weather Underground's whole table is answer_judge_test's; a few rows here beside the
// others' show where they differ.
INSTANTIATE_TEST_SUITE_P(
    Wunderground, ServiceAnswer,
    ::testing::Values(ServiceCase{"Success", Service::WUnderground, Kind::Answered, 200,
                                  "success\n", kOk, Verdict::Accepted, false, "success"},
                      ServiceCase{"EmptyObjectIsNotItsWord", Service::WUnderground, Kind::Answered,
                                  200, "{}", kOk, Verdict::Refused, false, ""},
                      ServiceCase{"TooSoonIsRetried", Service::WUnderground, Kind::Answered, 429,
                                  "", kOk, Verdict::PassingFailure, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
