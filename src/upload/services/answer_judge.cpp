#include "services/answer_judge.h"

namespace answer_judge {
namespace {

using http_request::HttpAnswer;
using upload_outcome::Kind;
using upload_outcome::Outcome;
using E = QNetworkReply::NetworkError;

// Network errors that a later try may not meet again. Certificate and URL errors are not
// among them: they stay until someone changes something.
bool PassingNetworkError(const HttpAnswer& answer) {
    switch (answer.error) {
        case E::ConnectionRefusedError:
        case E::RemoteHostClosedError:
        case E::HostNotFoundError:
        case E::TimeoutError:
        case E::OperationCanceledError:
        case E::TemporaryNetworkFailureError:
        case E::NetworkSessionFailedError:
        case E::ProxyConnectionRefusedError:
        case E::ProxyConnectionClosedError:
        case E::ProxyNotFoundError:
        case E::ProxyTimeoutError:
        case E::UnknownNetworkError:
            return true;
        default:
            return answer.timedOut;
    }
}

QString NetworkErrorWords(const HttpAnswer& answer) {
    if (answer.timedOut) return QStringLiteral("time-out");
    switch (answer.error) {
        case E::ConnectionRefusedError:
            return QStringLiteral("connection refused");
        case E::RemoteHostClosedError:
            return QStringLiteral("connection closed by the server");
        case E::HostNotFoundError:
            return QStringLiteral("host not found");
        case E::TimeoutError:
        case E::OperationCanceledError:
            return QStringLiteral("time-out");
        case E::SslHandshakeFailedError:
            return QStringLiteral("certificate or TLS error");
        case E::ProtocolUnknownError:
            return QStringLiteral("not a usable URL");
        case E::ProxyConnectionRefusedError:
        case E::ProxyConnectionClosedError:
        case E::ProxyNotFoundError:
        case E::ProxyTimeoutError:
        case E::ProxyAuthenticationRequiredError:
            return QStringLiteral("proxy error");
        default:
            return QStringLiteral("network error");
    }
}

}  // namespace

QString FirstLine(const QByteArray& body) {
    const qsizetype end = body.indexOf('\n');
    return QString::fromUtf8(end < 0 ? body : body.left(end)).trimmed();
}

bool SaysSuccess(const QByteArray& body) { return IsSuccessLine(FirstLine(body)); }

bool IsSuccessLine(const QString& firstLine) {
    return firstLine.compare(u"success", Qt::CaseInsensitive) == 0;
}

namespace {

// The service's "too soon": HTTP's own status for it.
bool TooSoon(const HttpAnswer& answer) {
    return answer.kind == HttpAnswer::Kind::Answered && answer.status == 429;
}

}  // namespace

Outcome Judged(const HttpAnswer& answer, Kind kind, const QString& words, bool retry) {
    Outcome outcome = upload_outcome::Make(
        kind, kind == Kind::Accepted ? QString() : FailureReason(answer));
    if (answer.kind != HttpAnswer::Kind::NoAnswer) outcome.words = words;
    outcome.retry = kind == Kind::Failing && retry;
    outcome.tooSoon = kind == Kind::Failing && TooSoon(answer);
    outcome.transfer = TransferText(answer);
    return outcome;
}

Outcome JudgeTransfer(const HttpAnswer& answer, const QString& words) {
    const bool passing =
        answer.kind == HttpAnswer::Kind::BrokenBody || PassingNetworkError(answer);
    return Judged(answer, Kind::Failing, words, passing);
}

Outcome JudgeStatus(const HttpAnswer& answer, const QString& words) {
    const int status = answer.status;
    const bool passing = (status >= 500 && status < 600) || status == 408 || status == 429;
    return Judged(answer, Kind::Failing, words, passing);
}

QString FailureReason(const HttpAnswer& answer) {
    switch (answer.kind) {
        case HttpAnswer::Kind::NoAnswer:
            return NetworkErrorWords(answer);
        case HttpAnswer::Kind::BrokenBody:
            if (answer.tooLong)
                return QStringLiteral("answer longer than %1 KiB")
                    .arg(http_request::kMaxBodyBytes / 1024);
            return answer.timedOut ? QStringLiteral("time-out in the middle of the answer")
                                   : QStringLiteral("answer broken off");
        case HttpAnswer::Kind::Answered:
            break;
    }
    return QStringLiteral("HTTP ") + QString::number(answer.status);
}

QString TransferText(const HttpAnswer& answer) {
    if (answer.kind == HttpAnswer::Kind::NoAnswer)
        return QStringLiteral("no answer: ") + answer.errorText;
    QString text = QStringLiteral("HTTP ") + QString::number(answer.status);
    if (answer.kind == HttpAnswer::Kind::BrokenBody) text += QStringLiteral(" (answer broken off)");
    return text;
}

}  // namespace answer_judge
