// Weather Underground's judging of one answer, through its row: a table of HTTP answers and
// the outcome each gives the station (kind, reason, the service's words, retry, too soon),
// and the short reasons and transfer texts the tray and the history show for any service.
#include "services/answer_judge.h"

#include <gtest/gtest.h>

#include "services/upload_services.h"

using http_request::HttpAnswer;
using upload_outcome::Kind;
using upload_outcome::Outcome;
using E = QNetworkReply::NetworkError;
using Got = HttpAnswer::Kind;

namespace {

struct JudgeCase {
    const char* name;
    Got got;
    int status;
    QByteArray body;
    E error;
    bool timedOut;
    Kind kind;
    bool retry;
    const char* reason;  // FailureReason's words; "" when accepted
    const char* words;   // the answer's first line; "" when nothing came back
    bool tooSoon = false;
    bool tooLong = false;
};

void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }

HttpAnswer Answer(const JudgeCase& c) {
    HttpAnswer answer;
    answer.kind = c.got;
    answer.status = c.status;
    answer.body = c.body;
    answer.error = c.error;
    answer.timedOut = c.timedOut;
    answer.tooLong = c.tooLong;
    // What Qt says names the URL; a reason must never repeat it.
    if (c.error != E::NoError)
        answer.errorText = "https://host/x?ID=K&PASSWORD=secret: something failed";
    return answer;
}

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, GivesTheOutcomeWithAShortReason) {
    const JudgeCase& c = GetParam();
    const Outcome outcome =
        upload_services::Describe(upload_services::Service::WUnderground).judge(Answer(c));
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.retry, c.retry);
    EXPECT_EQ(outcome.tooSoon, c.tooSoon);
    EXPECT_EQ(outcome.reason.toStdString(), c.reason);
    EXPECT_EQ(outcome.words.toStdString(), c.words);
    EXPECT_FALSE(outcome.reason.contains("secret")) << outcome.reason.toStdString();
    // The reason is the one any service gives for such an answer.
    if (c.kind != Kind::Accepted) {
        EXPECT_EQ(answer_judge::FailureReason(Answer(c)).toStdString(), c.reason);
    }
}

constexpr E kOk = E::NoError;
const QByteArray kWrongPassword = "INVALIDPASSWORDID|Password or key and/or id are incorrect";
const char* const kWrongPasswordWords = kWrongPassword.constData();

INSTANTIATE_TEST_SUITE_P(
    Answers, Judge,
    ::testing::Values(
        // Accepted: 2xx and "success" on the first line, trimmed, in any case.
        JudgeCase{"Success", Got::Answered, 200, "success\n", kOk, false, Kind::Accepted, false, "",
                  "success"},
        JudgeCase{"SuccessWithBlanksAnyCase", Got::Answered, 200, "  SuCCess \r\nmore", kOk, false,
                  Kind::Accepted, false, "", "SuCCess"},
        JudgeCase{"Success201", Got::Answered, 201, "success", kOk, false, Kind::Accepted, false,
                  "", "success"},
        // Refused: a setting is wrong.
        JudgeCase{"Unauthorized401", Got::Answered, 401, kWrongPassword,
                  E::AuthenticationRequiredError, false, Kind::Refused, false, "HTTP 401",
                  kWrongPasswordWords},
        JudgeCase{"Forbidden403", Got::Answered, 403, "", E::ContentAccessDenied, false,
                  Kind::Refused, false, "HTTP 403", ""},
        JudgeCase{"WrongPasswordWith200", Got::Answered, 200, kWrongPassword, kOk, false,
                  Kind::Refused, false, "HTTP 200", kWrongPasswordWords},
        JudgeCase{"WrongPasswordLowerCaseWith400", Got::Answered, 400,
                  "invalidpasswordid|Password or key", E::ProtocolInvalidOperationError, false,
                  Kind::Refused, false, "HTTP 400", "invalidpasswordid|Password or key"},
        JudgeCase{"UnauthorizedWordsWith200", Got::Answered, 200, "Unauthorized\n", kOk, false,
                  Kind::Refused, false, "HTTP 200", "Unauthorized"},
        JudgeCase{"FieldsMissingWith200", Got::Answered, 200, "RapidFire Server\n", kOk, false,
                  Kind::Refused, false, "HTTP 200", "RapidFire Server"},
        JudgeCase{"FieldsMissingWith400", Got::Answered, 400, "RapidFire Server",
                  E::ProtocolInvalidOperationError, false, Kind::Refused, false, "HTTP 400",
                  "RapidFire Server"},
        JudgeCase{"RefusalWordsWinOverA500", Got::Answered, 500, kWrongPassword,
                  E::InternalServerError, false, Kind::Refused, false, "HTTP 500",
                  kWrongPasswordWords},
        JudgeCase{"Other2xxWords", Got::Answered, 200, "ok", kOk, false, Kind::Refused, false,
                  "HTTP 200", "ok"},
        JudgeCase{"Empty200", Got::Answered, 200, "", kOk, false, Kind::Refused, false, "HTTP 200",
                  ""},
        JudgeCase{"SuccessOnTheSecondLine", Got::Answered, 200, "\nsuccess", kOk, false,
                  Kind::Refused, false, "HTTP 200", ""},
        JudgeCase{"SuccessfulIsNotSuccess", Got::Answered, 200, "successful", kOk, false,
                  Kind::Refused, false, "HTTP 200", "successful"},
        // Passing failures: trying again may help.
        JudgeCase{"ServerError500", Got::Answered, 500, "<html>oops</html>", E::InternalServerError,
                  false, Kind::Failing, true, "HTTP 500", "<html>oops</html>"},
        JudgeCase{"Unavailable503", Got::Answered, 503, "busy", E::ServiceUnavailableError, false,
                  Kind::Failing, true, "HTTP 503", "busy"},
        JudgeCase{"Status599", Got::Answered, 599, "", E::UnknownServerError, false, Kind::Failing,
                  true, "HTTP 599", ""},
        JudgeCase{"RequestTimeout408", Got::Answered, 408, "", E::UnknownContentError, false,
                  Kind::Failing, true, "HTTP 408", ""},
        JudgeCase{"TooMany429", Got::Answered, 429, "slow down", E::UnknownContentError, false,
                  Kind::Failing, true, "HTTP 429", "slow down", true},
        JudgeCase{"TimeOut", Got::NoAnswer, 0, "", E::OperationCanceledError, true, Kind::Failing,
                  true, "time-out", ""},
        JudgeCase{"ConnectionRefused", Got::NoAnswer, 0, "", E::ConnectionRefusedError, false,
                  Kind::Failing, true, "connection refused", ""},
        JudgeCase{"NameDoesNotResolve", Got::NoAnswer, 0, "", E::HostNotFoundError, false,
                  Kind::Failing, true, "host not found", ""},
        JudgeCase{"ClosedBeforeAnswer", Got::NoAnswer, 0, "", E::RemoteHostClosedError, false,
                  Kind::Failing, true, "connection closed by the server", ""},
        JudgeCase{"BrokenMidAnswer", Got::BrokenBody, 200, "succ", E::RemoteHostClosedError, false,
                  Kind::Failing, true, "answer broken off", "succ"},
        JudgeCase{"StalledMidAnswer", Got::BrokenBody, 200, "succ", E::OperationCanceledError, true,
                  Kind::Failing, true, "time-out in the middle of the answer", "succ"},
        // Cut at the bound, even when its first line says "success".
        JudgeCase{"LongerThanTheBound", Got::BrokenBody, 200, "success\n" + QByteArray(65528, 'x'),
                  E::OperationCanceledError, false, Kind::Failing, true,
                  "answer longer than 64 KiB", "success", false, true},
        // Failing, and not retried: a retry meets the same answer.
        JudgeCase{"NotFound404", Got::Answered, 404, "no such page", E::ContentNotFoundError, false,
                  Kind::Failing, false, "HTTP 404", "no such page"},
        JudgeCase{"BadRequest400", Got::Answered, 400, "bad request",
                  E::ProtocolInvalidOperationError, false, Kind::Failing, false, "HTTP 400",
                  "bad request"},
        JudgeCase{"RedirectNotFollowed301", Got::Answered, 301, "moved", E::InsecureRedirectError,
                  false, Kind::Failing, false, "HTTP 301", "moved"},
        JudgeCase{"CertificateError", Got::NoAnswer, 0, "", E::SslHandshakeFailedError, false,
                  Kind::Failing, false, "certificate or TLS error", ""},
        JudgeCase{"NotAUrl", Got::NoAnswer, 0, "", E::ProtocolUnknownError, false, Kind::Failing,
                  false, "not a usable URL", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct TransferCase {
    Got got;
    int status;
    const char* text;
};

class TransferOf : public ::testing::TestWithParam<TransferCase> {};

// What came back, for the history: the status, or why nothing did.
TEST_P(TransferOf, SaysWhatCameBack) {
    HttpAnswer answer;
    answer.kind = GetParam().got;
    answer.status = GetParam().status;
    if (answer.kind == Got::NoAnswer) answer.errorText = "https://host/x: host not found";
    EXPECT_EQ(answer_judge::TransferText(answer).toStdString(), GetParam().text);
    const Outcome outcome =
        upload_services::Describe(upload_services::Service::WUnderground).judge(answer);
    EXPECT_EQ(outcome.transfer.toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Answers, TransferOf,
                         ::testing::Values(TransferCase{Got::Answered, 200, "HTTP 200"},
                                           TransferCase{Got::Answered, 503, "HTTP 503"},
                                           TransferCase{Got::BrokenBody, 200,
                                                        "HTTP 200 (answer broken off)"},
                                           TransferCase{Got::NoAnswer, 0,
                                                        "no answer: https://host/x: host not "
                                                        "found"}));

struct LineCase {
    QByteArray body;
    const char* firstLine;
    bool success;
};

class FirstLineOf : public ::testing::TestWithParam<LineCase> {};

TEST_P(FirstLineOf, IsTheTextUpToTheFirstLineFeedTrimmed) {
    EXPECT_EQ(answer_judge::FirstLine(GetParam().body).toStdString(), GetParam().firstLine);
    EXPECT_EQ(answer_judge::SaysSuccess(GetParam().body), GetParam().success);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FirstLineOf,
    ::testing::Values(LineCase{"success\n", "success", true},
                      LineCase{"Success\r\n", "Success", true},
                      LineCase{" \tSUCCESS ", "SUCCESS", true},
                      LineCase{kWrongPassword + "\nmore", kWrongPassword.constData(), false},
                      LineCase{"", "", false}, LineCase{"\nsuccess", "", false},
                      LineCase{"success story", "success story", false}));

}  // namespace
