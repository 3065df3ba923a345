#include "answer_judge.h"

namespace answer_judge {
namespace {

using ModuleWinInet::RequestOutcome;

bool StartsWithNoCase(const QByteArray& body, const char* prefix) {
    return body.trimmed().toLower().startsWith(QByteArray(prefix).toLower());
}

// The service's own words for a refused upload, whatever the HTTP status.
bool RefusalWords(const QByteArray& body) {
    return StartsWithNoCase(body, "INVALIDPASSWORDID") || StartsWithNoCase(body, "unauthorized") ||
           body.trimmed().startsWith("RapidFire Server");
}

bool PassingNetworkError(const RequestOutcome& outcome) {
    using E = QNetworkReply::NetworkError;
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

}  // namespace

QString FirstLine(const QByteArray& body) {
    const QByteArray trimmed = body.trimmed();
    const qsizetype end = trimmed.indexOf('\n');
    return QString::fromUtf8(end < 0 ? trimmed : trimmed.left(end)).trimmed();
}

Verdict JudgeAnswer(const RequestOutcome& outcome) {
    switch (outcome.kind) {
        case RequestOutcome::Kind::NoAnswer:
            return PassingNetworkError(outcome) ? Verdict::PassingFailure : Verdict::Other;
        case RequestOutcome::Kind::BrokenBody:
            return Verdict::PassingFailure;
        case RequestOutcome::Kind::Answered:
            break;
    }
    const int status = outcome.httpStatus;
    if (status == 401 || status == 403) return Verdict::Refused;
    if (status >= 500 || status == 408 || status == 429) return Verdict::PassingFailure;
    if (RefusalWords(outcome.body)) return Verdict::Refused;
    if (status >= 200 && status < 300) {
        return FirstLine(outcome.body).compare(u"success", Qt::CaseInsensitive) == 0
                   ? Verdict::Accepted
                   : Verdict::Refused;
    }
    return Verdict::Other;
}

}  // namespace answer_judge
