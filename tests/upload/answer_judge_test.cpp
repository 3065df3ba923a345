// Weather Underground's judging of one answer, through its row: a table of answers and
// what they mean for the station, and the short reasons the tray shows for any service.
#include "services/answer_judge.h"

#include <gtest/gtest.h>

#include "services/upload_services.h"

using answer_judge::Verdict;
using http_request::RequestOutcome;
using E = QNetworkReply::NetworkError;
using Kind = RequestOutcome::Kind;

namespace {

struct JudgeCase {
    const char* name;
    Kind kind;
    int status;
    QByteArray body;
    E error;
    bool timedOut;
    Verdict verdict;
    const char* reason;  // FailureReason's words; "" when not looked at
    bool tooLong = false;
};

void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }

RequestOutcome Outcome(const JudgeCase& c) {
    RequestOutcome outcome;
    outcome.kind = c.kind;
    outcome.httpStatus = c.status;
    outcome.body = c.body;
    outcome.error = c.error;
    outcome.timedOut = c.timedOut;
    outcome.tooLong = c.tooLong;
    // What Qt says names the URL; a reason must never repeat it.
    if (c.error != E::NoError)
        outcome.errorText = "https://host/x?ID=K&PASSWORD=secret: something failed";
    return outcome;
}

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, GivesTheVerdictAndAShortReason) {
    const JudgeCase& c = GetParam();
    const RequestOutcome outcome = Outcome(c);
    EXPECT_EQ(upload_services::Describe(upload_services::Service::WUnderground).judge(outcome),
              c.verdict);
    const QString reason = answer_judge::FailureReason(outcome);
    if (*c.reason) {
        EXPECT_EQ(reason.toStdString(), c.reason);
    }
    EXPECT_FALSE(reason.contains("secret")) << reason.toStdString();
}

constexpr E kOk = E::NoError;
const QByteArray kWrongPassword = "INVALIDPASSWORDID|Password or key and/or id are incorrect";

INSTANTIATE_TEST_SUITE_P(
    Answers, Judge,
    ::testing::Values(
        // Accepted: 2xx and "success" on the first line, trimmed, in any case.
        JudgeCase{"Success", Kind::Answered, 200, "success\n", kOk, false, Verdict::Accepted, ""},
        JudgeCase{"SuccessWithBlanksAnyCase", Kind::Answered, 200, "  SuCCess \r\nmore", kOk, false,
                  Verdict::Accepted, ""},
        JudgeCase{"Success201", Kind::Answered, 201, "success", kOk, false, Verdict::Accepted, ""},
        // Refused: a setting is wrong.
        JudgeCase{"Unauthorized401", Kind::Answered, 401, kWrongPassword,
                  E::AuthenticationRequiredError, false, Verdict::Refused, "HTTP 401"},
        JudgeCase{"Forbidden403", Kind::Answered, 403, "", E::ContentAccessDenied, false,
                  Verdict::Refused, "HTTP 403"},
        JudgeCase{"WrongPasswordWith200", Kind::Answered, 200, kWrongPassword, kOk, false,
                  Verdict::Refused, ""},
        JudgeCase{"WrongPasswordLowerCaseWith400", Kind::Answered, 400,
                  "invalidpasswordid|Password or key", E::ProtocolInvalidOperationError, false,
                  Verdict::Refused, ""},
        JudgeCase{"UnauthorizedWordsWith200", Kind::Answered, 200, "Unauthorized\n", kOk, false,
                  Verdict::Refused, ""},
        JudgeCase{"FieldsMissingWith200", Kind::Answered, 200, "RapidFire Server\n", kOk, false,
                  Verdict::Refused, ""},
        JudgeCase{"FieldsMissingWith400", Kind::Answered, 400, "RapidFire Server",
                  E::ProtocolInvalidOperationError, false, Verdict::Refused, ""},
        JudgeCase{"RefusalWordsWinOverA500", Kind::Answered, 500, kWrongPassword,
                  E::InternalServerError, false, Verdict::Refused, ""},
        JudgeCase{"Other2xxWords", Kind::Answered, 200, "ok", kOk, false, Verdict::Refused, ""},
        JudgeCase{"Empty200", Kind::Answered, 200, "", kOk, false, Verdict::Refused, ""},
        JudgeCase{"SuccessOnTheSecondLine", Kind::Answered, 200, "\nsuccess", kOk, false,
                  Verdict::Refused, ""},
        JudgeCase{"SuccessfulIsNotSuccess", Kind::Answered, 200, "successful", kOk, false,
                  Verdict::Refused, ""},
        // Passing failures: trying again may help.
        JudgeCase{"ServerError500", Kind::Answered, 500, "<html>oops</html>",
                  E::InternalServerError, false, Verdict::PassingFailure, "HTTP 500"},
        JudgeCase{"Unavailable503", Kind::Answered, 503, "busy", E::ServiceUnavailableError, false,
                  Verdict::PassingFailure, "HTTP 503"},
        JudgeCase{"Status599", Kind::Answered, 599, "", E::UnknownServerError, false,
                  Verdict::PassingFailure, "HTTP 599"},
        JudgeCase{"RequestTimeout408", Kind::Answered, 408, "", E::UnknownContentError, false,
                  Verdict::PassingFailure, "HTTP 408"},
        JudgeCase{"TooMany429", Kind::Answered, 429, "slow down", E::UnknownContentError, false,
                  Verdict::PassingFailure, "HTTP 429"},
        JudgeCase{"TimeOut", Kind::NoAnswer, 0, "", E::OperationCanceledError, true,
                  Verdict::PassingFailure, "time-out"},
        JudgeCase{"ConnectionRefused", Kind::NoAnswer, 0, "", E::ConnectionRefusedError, false,
                  Verdict::PassingFailure, "connection refused"},
        JudgeCase{"NameDoesNotResolve", Kind::NoAnswer, 0, "", E::HostNotFoundError, false,
                  Verdict::PassingFailure, "host not found"},
        JudgeCase{"ClosedBeforeAnswer", Kind::NoAnswer, 0, "", E::RemoteHostClosedError, false,
                  Verdict::PassingFailure, "connection closed by the server"},
        JudgeCase{"BrokenMidAnswer", Kind::BrokenBody, 200, "succ", E::RemoteHostClosedError, false,
                  Verdict::PassingFailure, "answer broken off"},
        JudgeCase{"StalledMidAnswer", Kind::BrokenBody, 200, "succ", E::OperationCanceledError,
                  true, Verdict::PassingFailure, "time-out in the middle of the answer"},
        // Cut at the bound, even when its first line says "success".
        JudgeCase{"LongerThanTheBound", Kind::BrokenBody, 200, "success\n" + QByteArray(65528, 'x'),
                  E::OperationCanceledError, false, Verdict::PassingFailure,
                  "answer longer than 64 KiB", true},
        // Other: not retried.
        JudgeCase{"NotFound404", Kind::Answered, 404, "no such page", E::ContentNotFoundError,
                  false, Verdict::Other, "HTTP 404"},
        JudgeCase{"BadRequest400", Kind::Answered, 400, "bad request",
                  E::ProtocolInvalidOperationError, false, Verdict::Other, "HTTP 400"},
        JudgeCase{"RedirectNotFollowed301", Kind::Answered, 301, "moved", E::InsecureRedirectError,
                  false, Verdict::Other, "HTTP 301"},
        JudgeCase{"CertificateError", Kind::NoAnswer, 0, "", E::SslHandshakeFailedError, false,
                  Verdict::Other, "certificate or TLS error"},
        JudgeCase{"NotAUrl", Kind::NoAnswer, 0, "", E::ProtocolUnknownError, false, Verdict::Other,
                  "not a usable URL"}),
    [](const auto& info) { return std::string(info.param.name); });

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
