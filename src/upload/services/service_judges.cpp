#include "services/service_judges.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <array>

#include "services/answer_judge.h"

namespace service_judges {
namespace {

using answer_judge::Judged;
using http_request::HttpAnswer;
using upload_outcome::Kind;
using upload_outcome::Outcome;

constexpr const char* kPwsweatherAccepted = "Data Logged and posted";
// As the service spells them; the second covers "Not a vailid Station ID/Password" too.
constexpr std::array<const char*, 2> kPwsweatherRefusals{"ERROR: Not a vailid Station ID",
                                                         "Data parameters invalid, NOT logged."};

bool TwoHundreds(int status) { return status >= 200 && status < 300; }

bool StartsWith(const QByteArray& body, const char* prefix, Qt::CaseSensitivity cs) {
    const QByteArray start = body.trimmed().left(qstrlen(prefix));
    return QString::fromLatin1(start).compare(QLatin1String(prefix), cs) == 0;
}

// Weather Underground's own words for an upload it will not take, whatever the HTTP
// status: a wrong ID or password, or required fields missing ("RapidFire Server").
bool WundergroundRefusalWords(const QByteArray& body) {
    return StartsWith(body, "INVALIDPASSWORDID", Qt::CaseInsensitive) ||
           StartsWith(body, "unauthorized", Qt::CaseInsensitive) ||
           StartsWith(body, "RapidFire Server", Qt::CaseSensitive);
}

// What PWSweather's current endpoint says in a 2xx answer that it did not take: a JSON
// object with an "error" that has a value or "success": false, or plain text with an error
// word in it. An empty body or one without such words is an acceptance.
bool PwsweatherErrorBody(const QByteArray& body) {
    const QByteArray trimmed = body.trimmed();
    if (trimmed.startsWith('{')) {
        const QJsonDocument json = QJsonDocument::fromJson(trimmed);
        if (json.isObject()) {
            const QJsonObject object = json.object();
            const QJsonValue error = object.value(QLatin1String("error"));
            const bool errorWithValue = !error.isUndefined() && !error.isNull() &&
                                        !(error.isBool() && !error.toBool()) &&
                                        !(error.isString() && error.toString().isEmpty());
            const QJsonValue success = object.value(QLatin1String("success"));
            return errorWithValue || (success.isBool() && !success.toBool());
        }
    }
    const QByteArray lower = trimmed.toLower();
    return lower.contains("error") || lower.contains("invalid") || lower.contains("unauthorized");
}

// Every whitespace byte left out, so "{ }" and "{}\n" read as the empty object.
QByteArray WithoutBlanks(const QByteArray& body) {
    QByteArray out;
    for (const char c : body) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

// PWSweather's known phrase when its page holds one, a JSON error's text, otherwise the
// answer's first line.
QString PwsweatherWords(const QByteArray& body) {
    if (body.contains(kPwsweatherAccepted)) return QString::fromLatin1(kPwsweatherAccepted);
    // A JSON error says what it is in its own member.
    const QJsonValue error = QJsonDocument::fromJson(body.trimmed()).object().value(
        QLatin1String("error"));
    if (error.isString() && !error.toString().isEmpty()) return error.toString();
    if (error.isObject()) {
        const QString message = error.toObject().value(QLatin1String("message")).toString();
        if (!message.isEmpty()) return message;
    }
    for (const char* words : kPwsweatherRefusals) {
        const qsizetype at = body.indexOf(words);
        if (at < 0) continue;
        // The whole message: "ERROR: Not a vailid Station ID/Password" when it says so.
        const qsizetype end = body.indexOf('<', at);
        return answer_judge::FirstLine(body.mid(at, end < 0 ? -1 : end - at));
    }
    return answer_judge::FirstLine(body);
}

}  // namespace

Outcome JudgeWunderground(const HttpAnswer& answer) {
    const QString words = answer_judge::FirstLine(answer.body);
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    if (TwoHundreds(status) && answer_judge::SaysSuccess(answer.body))
        return Judged(answer, Kind::Accepted, words);
    if (status == 401 || status == 403) return Judged(answer, Kind::Refused, words);
    // The service's words win over a server-error status: repeating will not mend them.
    if (WundergroundRefusalWords(answer.body)) return Judged(answer, Kind::Refused, words);
    // Transfer fine, observation not taken.
    if (TwoHundreds(status)) return Judged(answer, Kind::Refused, words);
    return answer_judge::JudgeStatus(answer, words);
}

Outcome JudgePwsweather(const HttpAnswer& answer) {
    const QString words = PwsweatherWords(answer.body);
    // Nothing or half an answer came: the network rules are the same for every service.
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    if (status == 401 || status == 403) return Judged(answer, Kind::Refused, words);
    // Its own refusals win over any status: repeating will not mend them.
    for (const char* refusal : kPwsweatherRefusals) {
        if (answer.body.contains(refusal)) return Judged(answer, Kind::Refused, words);
    }
    // The endpoint is judged by its status, unless the answer says what went wrong.
    if (TwoHundreds(status))
        return Judged(answer, PwsweatherErrorBody(answer.body) ? Kind::Refused : Kind::Accepted,
                      words);
    return answer_judge::JudgeStatus(answer, words);
}

Outcome JudgeWow(const HttpAnswer& answer) {
    const QString words = answer_judge::FirstLine(answer.body);
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    if (TwoHundreds(status))
        return Judged(answer, WithoutBlanks(answer.body) == "{}" ? Kind::Accepted : Kind::Refused,
                      words);
    if (status == 400 || status == 401 || status == 403)
        return Judged(answer, Kind::Refused, words);
    return answer_judge::JudgeStatus(answer, words);
}

Outcome JudgeWindy(const HttpAnswer& answer) {
    const QString words = answer_judge::FirstLine(answer.body);
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    // Judged by its status; a 2xx whose body says it failed was not taken.
    if (TwoHundreds(status))
        return Judged(answer,
                      answer.body.toLower().contains("error") ? Kind::Refused : Kind::Accepted,
                      words);
    if (status == 400 || status == 401 || status == 403)
        return Judged(answer, Kind::Refused, words);
    return answer_judge::JudgeStatus(answer, words);
}

Outcome JudgeWeathercloud(const HttpAnswer& answer) {
    const QString words = answer_judge::FirstLine(answer.body);
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    if (!TwoHundreds(status)) {
        if (status == 400 || status == 401 || status == 403)
            return Judged(answer, Kind::Refused, words);
        return answer_judge::JudgeStatus(answer, words);
    }
    const QByteArray code = answer.body.trimmed();
    if (code == "200") return Judged(answer, Kind::Accepted, words);
    if (code == "400" || code == "401") return Judged(answer, Kind::Refused, words);
    if (code == "429") {
        // Too soon, said in its body: a later try may pass once its interval is over.
        Outcome outcome = Judged(answer, Kind::Failing, words, true);
        outcome.tooSoon = true;
        outcome.reason = QStringLiteral("too soon (429)");
        return outcome;
    }
    // A code it did not say: not taken, and a retry would not mend it.
    return Judged(answer, Kind::Failing, words);
}

}  // namespace service_judges
