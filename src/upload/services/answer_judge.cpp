#include "services/answer_judge.h"

namespace answer_judge {
namespace {

using http_request::RequestOutcome;
using E = QNetworkReply::NetworkError;

// Network errors that a later try may not meet again. Certificate and URL errors are not
// among them: they stay until someone changes something.
bool PassingNetworkError(const RequestOutcome& outcome) {
    switch (outcome.error) {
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
            return outcome.timedOut;
    }
}

QString NetworkErrorWords(const RequestOutcome& outcome) {
    if (outcome.timedOut) return QStringLiteral("time-out");
    switch (outcome.error) {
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

bool SaysSuccess(const QByteArray& body) {
    return FirstLine(body).compare(u"success", Qt::CaseInsensitive) == 0;
}

Verdict JudgeTransfer(const RequestOutcome& outcome) {
    if (outcome.kind == RequestOutcome::Kind::BrokenBody) return Verdict::PassingFailure;
    return PassingNetworkError(outcome) ? Verdict::PassingFailure : Verdict::Other;
}

Verdict JudgeStatus(int status) {
    if ((status >= 500 && status < 600) || status == 408 || status == 429)
        return Verdict::PassingFailure;
    return Verdict::Other;
}

QString FailureReason(const RequestOutcome& outcome) {
    switch (outcome.kind) {
        case RequestOutcome::Kind::NoAnswer:
            return NetworkErrorWords(outcome);
        case RequestOutcome::Kind::BrokenBody:
            if (outcome.tooLong)
                return QStringLiteral("answer longer than %1 KiB")
                    .arg(http_request::kMaxBodyBytes / 1024);
            return outcome.timedOut ? QStringLiteral("time-out in the middle of the answer")
                                    : QStringLiteral("answer broken off");
        case RequestOutcome::Kind::Answered:
            break;
    }
    return QStringLiteral("HTTP %1").arg(outcome.httpStatus);
}

}  // namespace answer_judge
