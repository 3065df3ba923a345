#include "service_judges.h"

#include <array>

namespace service_judges {
namespace {

using answer_judge::Verdict;
using http_request::RequestOutcome;
using upload_services::Service;

constexpr const char* kPwsweatherAccepted = "Data Logged and posted";
// As the service spells them; the second covers "Not a vailid Station ID/Password" too.
constexpr std::array<const char*, 2> kPwsweatherRefusals{"ERROR: Not a vailid Station ID",
                                                         "Data parameters invalid, NOT logged."};

bool TwoHundreds(int status) { return status >= 200 && status < 300; }

bool Passing(int status) {
    return (status >= 500 && status < 600) || status == 408 || status == 429;
}

// Every whitespace byte left out, so "{ }" and "{}\n" read as the empty object.
QByteArray WithoutBlanks(const QByteArray& body) {
    QByteArray out;
    for (const char c : body) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

}  // namespace

Verdict JudgeWunderground(const RequestOutcome& outcome) {
    return answer_judge::JudgeAnswer(outcome);
}

Verdict JudgePwsweather(const RequestOutcome& outcome) {
    // Nothing or half an answer came: the network rules are the same for every service.
    if (outcome.kind != RequestOutcome::Kind::Answered) return answer_judge::JudgeAnswer(outcome);
    const int status = outcome.httpStatus;
    if (TwoHundreds(status) && outcome.body.contains(kPwsweatherAccepted)) return Verdict::Accepted;
    if (status == 401 || status == 403) return Verdict::Refused;
    for (const char* words : kPwsweatherRefusals) {
        if (outcome.body.contains(words)) return Verdict::Refused;
    }
    if (TwoHundreds(status)) return Verdict::Refused;
    return Passing(status) ? Verdict::PassingFailure : Verdict::Other;
}

Verdict JudgeWow(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::Answered) return answer_judge::JudgeAnswer(outcome);
    const int status = outcome.httpStatus;
    if (TwoHundreds(status))
        return WithoutBlanks(outcome.body) == "{}" ? Verdict::Accepted : Verdict::Refused;
    if (status == 400 || status == 401 || status == 403) return Verdict::Refused;
    return Passing(status) ? Verdict::PassingFailure : Verdict::Other;
}

Verdict Judge(Service service, const RequestOutcome& outcome) {
    switch (service) {
        case Service::WUnderground:
            return JudgeWunderground(outcome);
        case Service::PWSweather:
            return JudgePwsweather(outcome);
        case Service::WOW:
            return JudgeWow(outcome);
    }
    return Verdict::Other;
}

bool MayRetry(Service service, const RequestOutcome& outcome) {
    if (Judge(service, outcome) != Verdict::PassingFailure) return false;
    const bool tooSoon =
        outcome.kind == RequestOutcome::Kind::Answered && outcome.httpStatus == 429;
    return !(service == Service::WOW && tooSoon);
}

QString AnswerWords(Service service, const QByteArray& body) {
    if (service == Service::PWSweather) {
        if (body.contains(kPwsweatherAccepted)) return QString::fromLatin1(kPwsweatherAccepted);
        for (const char* words : kPwsweatherRefusals) {
            const qsizetype at = body.indexOf(words);
            if (at < 0) continue;
            // The whole message: "ERROR: Not a vailid Station ID/Password" when it says so.
            const qsizetype end = body.indexOf('<', at);
            return answer_judge::FirstLine(body.mid(at, end < 0 ? -1 : end - at));
        }
    }
    return answer_judge::FirstLine(body);
}

}  // namespace service_judges
