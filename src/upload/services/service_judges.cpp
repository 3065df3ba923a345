#include "services/service_judges.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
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

// AWEKAS answers "OK" when it took the readings; its Weather Underground form may answer
// "success" as well.
bool AwekasAcceptance(const QByteArray& body) {
    const QString line = answer_judge::FirstLine(body);
    return line.compare(u"OK", Qt::CaseInsensitive) == 0 ||
           line.compare(u"success", Qt::CaseInsensitive) == 0;
}

// Words of a "too soon": AWEKAS takes one upload in five minutes at most.
bool TooSoonWords(const QByteArray& body) {
    const QByteArray lower = body.toLower();
    return lower.contains("too soon") || lower.contains("too many") ||
           lower.contains("too often") || lower.contains("too frequent") ||
           lower.contains("rate limit");
}

// The wait an answer names, in seconds: a JSON "retry_after"/"retryAfter" member, or words
// such as "retry after 120 seconds", "wait 5 minutes"; none when it names none.
std::optional<std::chrono::seconds> WaitNamed(const QByteArray& body) {
    const QJsonObject object = QJsonDocument::fromJson(body.trimmed()).object();
    for (const char* name : {"retry_after", "retryAfter"}) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isDouble() && value.toDouble() > 0)
            return std::chrono::seconds(static_cast<long long>(value.toDouble() + 0.5));
        if (value.isString() && value.toString().toLongLong() > 0)
            return std::chrono::seconds(value.toString().toLongLong());
    }
    static const QRegularExpression words(
        QStringLiteral("(\\d+)\\s*(s|sec|secs|seconds?|m|min|mins|minutes?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = words.match(QString::fromUtf8(body));
    if (!match.hasMatch()) return std::nullopt;
    const long long number = match.captured(1).toLongLong();
    if (number <= 0) return std::nullopt;
    const bool minutes = match.captured(2).startsWith(u'm', Qt::CaseInsensitive);
    return std::chrono::seconds(minutes ? number * 60 : number);
}

// Windy's answer to an observation it holds already: after a time-out and a retry, the
// first try did arrive.
bool WindyAlreadyThere(const QByteArray& body) {
    const QByteArray lower = body.toLower();
    return lower.contains("already") || lower.contains("duplicate");
}

// A too-soon outcome (retried only where the row lets it), with the wait the answer names.
Outcome TooSoon(const HttpAnswer& answer, const QString& words) {
    Outcome outcome = Judged(answer, Kind::Failing, words, true);
    outcome.tooSoon = true;
    if (answer.status != 429) outcome.reason = QStringLiteral("too soon");
    outcome.retryAfter = WaitNamed(answer.body);
    return outcome;
}

}  // namespace

Outcome JudgeWunderground(const HttpAnswer& answer) {
    const QString words = answer_judge::FirstLine(answer.body);
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    if (TwoHundreds(status) && answer_judge::IsSuccessLine(words))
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

// Windy's API reference (https://stations.windy.com/api-reference) gives no words for its
// answers: a duplicate and a too-soon are read from HTTP's statuses and plain words.
Outcome JudgeWindy(const HttpAnswer& answer) {
    const QString words = answer_judge::FirstLine(answer.body);
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    // Held already: the try that timed out did arrive, so the observation is there.
    if (status == 409 || (status < 500 && WindyAlreadyThere(answer.body)))
        return Judged(answer, Kind::Accepted, words);
    // Too soon, with the wait it names if any; the row makes it wait for its next tick.
    if (status == 429 || (status < 500 && TooSoonWords(answer.body)))
        return TooSoon(answer, words);
    // Judged by its status; a 2xx whose body says it failed was not taken.
    if (TwoHundreds(status))
        return Judged(answer,
                      answer.body.toLower().contains("error") ? Kind::Refused : Kind::Accepted,
                      words);
    if (status == 400 || status == 401 || status == 403)
        return Judged(answer, Kind::Refused, words);
    return answer_judge::JudgeStatus(answer, words);
}

// AWEKAS publishes no list of its answers to the Weather Underground form: it is judged by
// its status and the few words that are known, and an answer it did not say is failing,
// not refused, so a wrong guess never stops the sending.
Outcome JudgeAwekas(const HttpAnswer& answer) {
    const QString words = answer_judge::FirstLine(answer.body);
    if (answer.kind != HttpAnswer::Kind::Answered)
        return answer_judge::JudgeTransfer(answer, words);
    const int status = answer.status;
    if (TwoHundreds(status) && AwekasAcceptance(answer.body))
        return Judged(answer, Kind::Accepted, words);
    if (status == 429 || (status < 500 && TooSoonWords(answer.body)))
        return TooSoon(answer, words);
    if (status == 401 || status == 403) return Judged(answer, Kind::Refused, words);
    // The login words of the form it copies: a wrong user name or password.
    if (StartsWith(answer.body, "INVALIDPASSWORDID", Qt::CaseInsensitive) ||
        StartsWith(answer.body, "unauthorized", Qt::CaseInsensitive))
        return Judged(answer, Kind::Refused, words);
    // Transfer fine, words not known: not taken this time, and a retry would not mend it.
    if (TwoHundreds(status)) return Judged(answer, Kind::Failing, words);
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
