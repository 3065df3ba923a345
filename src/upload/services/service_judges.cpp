#include "services/service_judges.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <array>

namespace service_judges {
namespace {

using answer_judge::Verdict;
using http_request::RequestOutcome;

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

}  // namespace

Verdict JudgeWunderground(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::Answered) return answer_judge::JudgeTransfer(outcome);
    const int status = outcome.httpStatus;
    if (TwoHundreds(status) && answer_judge::SaysSuccess(outcome.body)) return Verdict::Accepted;
    if (status == 401 || status == 403) return Verdict::Refused;
    // The service's words win over a server-error status: repeating will not mend them.
    if (WundergroundRefusalWords(outcome.body)) return Verdict::Refused;
    // Transfer fine, observation not taken.
    if (TwoHundreds(status)) return Verdict::Refused;
    return answer_judge::JudgeStatus(status);
}

Verdict JudgePwsweather(const RequestOutcome& outcome) {
    // Nothing or half an answer came: the network rules are the same for every service.
    if (outcome.kind != RequestOutcome::Kind::Answered) return answer_judge::JudgeTransfer(outcome);
    const int status = outcome.httpStatus;
    if (status == 401 || status == 403) return Verdict::Refused;
    // Its own refusals win over any status: repeating will not mend them.
    for (const char* words : kPwsweatherRefusals) {
        if (outcome.body.contains(words)) return Verdict::Refused;
    }
    // The endpoint is judged by its status, unless the answer says what went wrong.
    if (TwoHundreds(status))
        return PwsweatherErrorBody(outcome.body) ? Verdict::Refused : Verdict::Accepted;
    return answer_judge::JudgeStatus(status);
}

Verdict JudgeWow(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::Answered) return answer_judge::JudgeTransfer(outcome);
    const int status = outcome.httpStatus;
    if (TwoHundreds(status))
        return WithoutBlanks(outcome.body) == "{}" ? Verdict::Accepted : Verdict::Refused;
    if (status == 400 || status == 401 || status == 403) return Verdict::Refused;
    return answer_judge::JudgeStatus(status);
}

Verdict JudgeWindy(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::Answered) return answer_judge::JudgeTransfer(outcome);
    const int status = outcome.httpStatus;
    // Judged by its status; a 2xx whose body says it failed was not taken.
    if (TwoHundreds(status))
        return outcome.body.toLower().contains("error") ? Verdict::Refused : Verdict::Accepted;
    if (status == 400 || status == 401 || status == 403) return Verdict::Refused;
    return answer_judge::JudgeStatus(status);
}

Verdict JudgeWeathercloud(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::Answered) return answer_judge::JudgeTransfer(outcome);
    const int status = outcome.httpStatus;
    if (!TwoHundreds(status)) {
        if (status == 400 || status == 401 || status == 403) return Verdict::Refused;
        return answer_judge::JudgeStatus(status);
    }
    const QByteArray code = outcome.body.trimmed();
    if (code == "200") return Verdict::Accepted;
    if (code == "400" || code == "401") return Verdict::Refused;
    // Too soon, or a code it did not say: not taken, and a retry would not mend it.
    return Verdict::Other;
}

Verdict JudgeAprs(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::Answered) return Verdict::PassingFailure;
    const QByteArray lines = outcome.body.toLower();
    // A login the server will not take is a setting to mend.
    if (lines.contains("not allowed") || lines.contains("invalid")) return Verdict::Refused;
    // The packet went after the server answered the login.
    return lines.contains("# logresp") ? Verdict::Accepted : Verdict::PassingFailure;
}

QString AprsWords(const QByteArray& body) {
    // The server's lines, the login's answer last: all of them are short.
    QString words;
    for (const QByteArray& line : body.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty()) continue;
        if (!words.isEmpty()) words += QStringLiteral(" | ");
        words += QString::fromUtf8(text);
    }
    return words;
}

Verdict JudgeMqtt(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::Answered) return Verdict::PassingFailure;
    return outcome.body.startsWith("published") ? Verdict::Accepted : Verdict::Refused;
}

QString FirstLineWords(const QByteArray& body) { return answer_judge::FirstLine(body); }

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

}  // namespace service_judges
