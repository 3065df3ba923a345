// How each service's HTTP answers are read, through its row: one table of answers per
// service with the outcome each gives (kind, reason, the service's words, retry, too soon)
// and the retry rule on it.
#include "services/service_judges.h"

#include <gtest/gtest.h>

#include <optional>

#include "cycle/send_pacing.h"

#include "services/upload_services.h"

using http_request::HttpAnswer;
using upload_outcome::Kind;
using upload_outcome::Outcome;
using upload_services::Service;
using E = QNetworkReply::NetworkError;
using Got = HttpAnswer::Kind;

namespace {

struct ServiceCase {
    const char* name;
    Service service;
    Got got;
    int status;
    QByteArray body;
    E error;
    Kind kind;
    bool retry;
    bool tooSoon;
    bool mayRetry;  // the row's rule on the outcome
    const char* reason;
    const char* words;
};

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceAnswer : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceAnswer, Judged) {
    const ServiceCase& c = GetParam();
    HttpAnswer answer;
    answer.kind = c.got;
    answer.status = c.status;
    answer.body = c.body;
    answer.error = c.error;
    const upload_services::Description& service = upload_services::Describe(c.service);
    const Outcome outcome = service.judge(answer);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.retry, c.retry);
    EXPECT_EQ(outcome.tooSoon, c.tooSoon);
    EXPECT_EQ(send_pacing::MayRetry(outcome, service.tooSoonWaits), c.mayRetry);
    EXPECT_EQ(outcome.reason.toStdString(), c.reason);
    EXPECT_EQ(outcome.words.toStdString(), c.words);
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
        ServiceCase{"Logged", Service::PWSweather, Got::Answered, 200, kPwsLogged, kOk,
                    Kind::Accepted, false, false, false, "", "Data Logged and posted"},
        ServiceCase{"BadStationId", Service::PWSweather, Got::Answered, 200, kPwsBadId, kOk,
                    Kind::Refused, false, false, false, "HTTP 200",
                    "ERROR: Not a vailid Station ID"},
        ServiceCase{"BadPassword", Service::PWSweather, Got::Answered, 200, kPwsBadPassword, kOk,
                    Kind::Refused, false, false, false, "HTTP 200",
                    "ERROR: Not a vailid Station ID/Password"},
        ServiceCase{"BadField", Service::PWSweather, Got::Answered, 200, kPwsBadData, kOk,
                    Kind::Refused, false, false, false, "HTTP 200",
                    "Data parameters invalid, NOT logged."},
        // The current endpoint: judged by its status unless the answer names an error.
        ServiceCase{"PlainSuccess", Service::PWSweather, Got::Answered, 200, "success\n", kOk,
                    Kind::Accepted, false, false, false, "", "success"},
        ServiceCase{"EmptyBody", Service::PWSweather, Got::Answered, 200, "", kOk, Kind::Accepted,
                    false, false, false, "", ""},
        ServiceCase{"JsonOk", Service::PWSweather, Got::Answered, 200,
                    "{\"success\": true, \"error\": null}", kOk, Kind::Accepted, false, false,
                    false, "", "{\"success\": true, \"error\": null}"},
        ServiceCase{"JsonNullErrorOnly", Service::PWSweather, Got::Answered, 200,
                    "{\"error\":null,\"response\":{}}", kOk, Kind::Accepted, false, false, false,
                    "", "{\"error\":null,\"response\":{}}"},
        ServiceCase{"JsonError", Service::PWSweather, Got::Answered, 200,
                    "{\"error\":\"invalid_station\"}", kOk, Kind::Refused, false, false, false,
                    "HTTP 200", "invalid_station"},
        ServiceCase{"JsonErrorObject", Service::PWSweather, Got::Answered, 200,
                    "{\"success\":false,\"error\":{\"code\":\"unauthorized\",\"message\":"
                    "\"Bad station ID or password\"}}",
                    kOk, Kind::Refused, false, false, false, "HTTP 200",
                    "Bad station ID or password"},
        ServiceCase{"JsonSuccessFalse", Service::PWSweather, Got::Answered, 200,
                    "{\"success\":false}", kOk, Kind::Refused, false, false, false, "HTTP 200",
                    "{\"success\":false}"},
        ServiceCase{"PlainErrorWord", Service::PWSweather, Got::Answered, 200,
                    "Error: station not found\n", kOk, Kind::Refused, false, false, false,
                    "HTTP 200", "Error: station not found"},
        ServiceCase{"PlainInvalidAnyCase", Service::PWSweather, Got::Answered, 200,
                    "INVALID password", kOk, Kind::Refused, false, false, false, "HTTP 200",
                    "INVALID password"},
        ServiceCase{"PlainUnauthorized", Service::PWSweather, Got::Answered, 202, "Unauthorized",
                    kOk, Kind::Refused, false, false, false, "HTTP 202", "Unauthorized"},
        ServiceCase{"ErrorWordsWinOverServerError", Service::PWSweather, Got::Answered, 500,
                    kPwsBadId, kOk, Kind::Refused, false, false, false, "HTTP 500",
                    "ERROR: Not a vailid Station ID"},
        ServiceCase{"LoggedWordsOnAnErrorStatus", Service::PWSweather, Got::Answered, 503,
                    kPwsLogged, kOk, Kind::Failing, true, false, true, "HTTP 503",
                    "Data Logged and posted"},
        ServiceCase{"Forbidden", Service::PWSweather, Got::Answered, 403, "", kOk, Kind::Refused,
                    false, false, false, "HTTP 403", ""},
        ServiceCase{"ServerError", Service::PWSweather, Got::Answered, 502, "bad gateway", kOk,
                    Kind::Failing, true, false, true, "HTTP 502", "bad gateway"},
        ServiceCase{"TooSoonIsRetried", Service::PWSweather, Got::Answered, 429, "", kOk,
                    Kind::Failing, true, true, true, "HTTP 429", ""},
        ServiceCase{"NotFound", Service::PWSweather, Got::Answered, 404, "", kOk, Kind::Failing,
                    false, false, false, "HTTP 404", ""},
        ServiceCase{"Unreachable", Service::PWSweather, Got::NoAnswer, 0, "",
                    E::ConnectionRefusedError, Kind::Failing, true, false, true,
                    "connection refused", ""},
        ServiceCase{"Certificate", Service::PWSweather, Got::NoAnswer, 0, "",
                    E::SslHandshakeFailedError, Kind::Failing, false, false, false,
                    "certificate or TLS error", ""},
        ServiceCase{"BrokenOff", Service::PWSweather, Got::BrokenBody, 200, "Data Lo", kOk,
                    Kind::Failing, true, false, true, "answer broken off", "Data Lo"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Wow, ServiceAnswer,
    ::testing::Values(
        ServiceCase{"EmptyObject", Service::WOW, Got::Answered, 200, "{}", kOk, Kind::Accepted,
                    false, false, false, "", "{}"},
        ServiceCase{"EmptyObjectWithBlanks", Service::WOW, Got::Answered, 200, "{ }\r\n", kOk,
                    Kind::Accepted, false, false, false, "", "{ }"},
        ServiceCase{"OtherBodyOn200", Service::WOW, Got::Answered, 200, "success\n", kOk,
                    Kind::Refused, false, false, false, "HTTP 200", "success"},
        ServiceCase{"BadKey", Service::WOW, Got::Answered, 403,
                    "{\"message\":\"Authentication failed\"}", kOk, Kind::Refused, false, false,
                    false, "HTTP 403", "{\"message\":\"Authentication failed\"}"},
        ServiceCase{"BadRequest", Service::WOW, Got::Answered, 400, "Bad Request", kOk,
                    Kind::Refused, false, false, false, "HTTP 400", "Bad Request"},
        // Too soon: passing, but not before the next due tick.
        ServiceCase{"TooSoon", Service::WOW, Got::Answered, 429, "Too Many Requests", kOk,
                    Kind::Failing, true, true, false, "HTTP 429", "Too Many Requests"},
        ServiceCase{"ServerError", Service::WOW, Got::Answered, 503, "", kOk, Kind::Failing, true,
                    false, true, "HTTP 503", ""},
        ServiceCase{"NotFound", Service::WOW, Got::Answered, 404, "", kOk, Kind::Failing, false,
                    false, false, "HTTP 404", ""},
        ServiceCase{"TimeOut", Service::WOW, Got::NoAnswer, 0, "", E::TimeoutError, Kind::Failing,
                    true, false, true, "time-out", ""},
        ServiceCase{"BrokenOff", Service::WOW, Got::BrokenBody, 200, "{", kOk, Kind::Failing, true,
                    false, true, "answer broken off", "{"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Windy, ServiceAnswer,
    ::testing::Values(
        ServiceCase{"Ok", Service::Windy, Got::Answered, 200, "OK\n", kOk, Kind::Accepted, false,
                    false, false, "", "OK"},
        ServiceCase{"EmptyOk", Service::Windy, Got::Answered, 200, "", kOk, Kind::Accepted, false,
                    false, false, "", ""},
        ServiceCase{"ErrorOn200", Service::Windy, Got::Answered, 200,
                    "{\"result\":\"error\",\"message\":\"bad station\"}", kOk, Kind::Refused, false,
                    false, false, "HTTP 200", "{\"result\":\"error\",\"message\":\"bad station\"}"},
        ServiceCase{"WrongPassword", Service::Windy, Got::Answered, 401, "Unauthorized", kOk,
                    Kind::Refused, false, false, false, "HTTP 401", "Unauthorized"},
        ServiceCase{"BadRequest", Service::Windy, Got::Answered, 400, "Bad Request", kOk,
                    Kind::Refused, false, false, false, "HTTP 400", "Bad Request"},
        // The observation is there already: the try that timed out arrived.
        ServiceCase{"AlreadyThere", Service::Windy, Got::Answered, 409,
                    "Observation already exists", kOk, Kind::Accepted, false, false, false, "",
                    "Observation already exists"},
        ServiceCase{"DuplicateOn400", Service::Windy, Got::Answered, 400,
                    "{\"error\":\"Duplicate observation\"}", kOk, Kind::Accepted, false, false,
                    false, "", "{\"error\":\"Duplicate observation\"}"},
        ServiceCase{"AlreadyOn200", Service::Windy, Got::Answered, 200,
                    "Error: observation already received", kOk, Kind::Accepted, false, false,
                    false, "", "Error: observation already received"},
        ServiceCase{"TooSoonWithWait", Service::Windy, Got::Answered, 429,
                    "{\"error\":\"Too many requests\",\"retry_after\":240}", kOk,
                    Kind::Failing, true, true, false, "HTTP 429",
                    "{\"error\":\"Too many requests\",\"retry_after\":240}"},
        // Too soon: passing, but not before the next due tick.
        ServiceCase{"TooSoon", Service::Windy, Got::Answered, 429, "Too Many Requests", kOk,
                    Kind::Failing, true, true, false, "HTTP 429", "Too Many Requests"},
        ServiceCase{"ServerError", Service::Windy, Got::Answered, 502, "", kOk, Kind::Failing, true,
                    false, true, "HTTP 502", ""},
        ServiceCase{"TimeOut", Service::Windy, Got::NoAnswer, 0, "", E::TimeoutError, Kind::Failing,
                    true, false, true, "time-out", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// WeatherCloud says what it did with the reading as a code in the body.
INSTANTIATE_TEST_SUITE_P(
    Weathercloud, ServiceAnswer,
    ::testing::Values(ServiceCase{"Taken", Service::Weathercloud, Got::Answered, 200, "200", kOk,
                                  Kind::Accepted, false, false, false, "", "200"},
                      ServiceCase{"WrongKey", Service::Weathercloud, Got::Answered, 200, "401", kOk,
                                  Kind::Refused, false, false, false, "HTTP 200", "401"},
                      ServiceCase{"BadValues", Service::Weathercloud, Got::Answered, 200, "400\n",
                                  kOk, Kind::Refused, false, false, false, "HTTP 200", "400"},
                      // Too soon for its interval: not taken, and no retry before the next.
                      ServiceCase{"TooSoonInTheBody", Service::Weathercloud, Got::Answered, 200,
                                  "429", kOk, Kind::Failing, true, true, false, "too soon (429)",
                                  "429"},
                      ServiceCase{"TooSoonByStatus", Service::Weathercloud, Got::Answered, 429, "",
                                  kOk, Kind::Failing, true, true, false, "HTTP 429", ""},
                      ServiceCase{"ServerError", Service::Weathercloud, Got::Answered, 500, "", kOk,
                                  Kind::Failing, true, false, true, "HTTP 500", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// AWEKAS takes Weather Underground's form; its own API says "OK", and an answer whose words
// are not known is failing, never refused.
INSTANTIATE_TEST_SUITE_P(
    Awekas, ServiceAnswer,
    ::testing::Values(
        ServiceCase{"Ok", Service::Awekas, Got::Answered, 200, "OK", kOk, Kind::Accepted, false,
                    false, false, "", "OK"},
        ServiceCase{"OkWithLineFeed", Service::Awekas, Got::Answered, 200, "OK\r\n", kOk,
                    Kind::Accepted, false, false, false, "", "OK"},
        ServiceCase{"Success", Service::Awekas, Got::Answered, 200, "success\n", kOk,
                    Kind::Accepted, false, false, false, "", "success"},
        ServiceCase{"WrongPassword", Service::Awekas, Got::Answered, 200,
                    "INVALIDPASSWORDID|Password or key and/or id are incorrect\n", kOk,
                    Kind::Refused, false, false, false, "HTTP 200",
                    "INVALIDPASSWORDID|Password or key and/or id are incorrect"},
        ServiceCase{"Unauthorized", Service::Awekas, Got::Answered, 401, "Unauthorized", kOk,
                    Kind::Refused, false, false, false, "HTTP 401", "Unauthorized"},
        // Too soon: not tried again before its next due tick.
        ServiceCase{"TooSoonByStatus", Service::Awekas, Got::Answered, 429, "Too Many Requests",
                    kOk, Kind::Failing, true, true, false, "HTTP 429", "Too Many Requests"},
        ServiceCase{"TooSoonInWords", Service::Awekas, Got::Answered, 200,
                    "Rate limit: one upload in 5 minutes", kOk, Kind::Failing, true, true, false,
                    "too soon", "Rate limit: one upload in 5 minutes"},
        ServiceCase{"UnknownWords", Service::Awekas, Got::Answered, 200, "Fehler 12", kOk,
                    Kind::Failing, false, false, false, "HTTP 200", "Fehler 12"},
        ServiceCase{"EmptyBody", Service::Awekas, Got::Answered, 200, "", kOk, Kind::Failing,
                    false, false, false, "HTTP 200", ""},
        ServiceCase{"ServerError", Service::Awekas, Got::Answered, 500, "", kOk, Kind::Failing,
                    true, false, true, "HTTP 500", ""},
        ServiceCase{"TimeOut", Service::Awekas, Got::NoAnswer, 0, "", E::TimeoutError,
                    Kind::Failing, true, false, true, "time-out", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AwekasRow, FiveMinutesAtLeastBetweenUploads) {
    const upload_services::Description& awekas = upload_services::Describe(Service::Awekas);
    EXPECT_EQ(awekas.ownIntervalMinimum, 5);
    EXPECT_TRUE(awekas.tooSoonWaits);
}

struct WaitCase {
    const char* name;
    Service service;
    int status;
    QByteArray body;
    std::optional<long long> seconds;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class TooSoonWait : public ::testing::TestWithParam<WaitCase> {};

// The wait a too-soon answer names is kept for the cycle.
TEST_P(TooSoonWait, Named) {
    const WaitCase& c = GetParam();
    HttpAnswer answer;
    answer.kind = Got::Answered;
    answer.status = c.status;
    answer.body = c.body;
    const Outcome outcome = upload_services::Describe(c.service).judge(answer);
    EXPECT_EQ(outcome.kind, Kind::Failing);
    EXPECT_TRUE(outcome.tooSoon);
    ASSERT_EQ(outcome.retryAfter.has_value(), c.seconds.has_value());
    if (c.seconds) {
        EXPECT_EQ(outcome.retryAfter->count(), *c.seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TooSoonWait,
    ::testing::Values(
        WaitCase{"WindyJsonSeconds", Service::Windy, 429,
                 "{\"error\":\"Too many requests\",\"retry_after\":240}", 240},
        WaitCase{"WindyCamelCase", Service::Windy, 429, "{\"retryAfter\":\"90\"}", 90},
        WaitCase{"WindyWordsMinutes", Service::Windy, 429,
                 "Too many requests, try again in 4 minutes", 240},
        WaitCase{"WindyWordsSeconds", Service::Windy, 429, "Retry after 30 s", 30},
        WaitCase{"WindyNoWait", Service::Windy, 429, "Too Many Requests", std::nullopt},
        WaitCase{"AwekasWordsMinutes", Service::Awekas, 200,
                 "Rate limit: one upload in 5 minutes", 300}),
    [](const auto& info) { return std::string(info.param.name); });

// Weather Underground's whole table is answer_judge_test's; a few rows here beside the
// others' show where they differ.
INSTANTIATE_TEST_SUITE_P(
    Wunderground, ServiceAnswer,
    ::testing::Values(ServiceCase{"Success", Service::WUnderground, Got::Answered, 200, "success\n",
                                  kOk, Kind::Accepted, false, false, false, "", "success"},
                      ServiceCase{"EmptyObjectIsNotItsWord", Service::WUnderground, Got::Answered,
                                  200, "{}", kOk, Kind::Refused, false, false, false, "HTTP 200",
                                  "{}"},
                      ServiceCase{"TooSoonIsRetried", Service::WUnderground, Got::Answered, 429, "",
                                  kOk, Kind::Failing, true, true, true, "HTTP 429", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
