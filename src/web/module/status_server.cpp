#include "status_server.h"

#include <algorithm>

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QUrlQuery>

#include "metrics_text.h"
#include "page_html.h"
#include "status_json.h"

namespace status_server {
namespace {

using StatusCode = QHttpServerResponder::StatusCode;

Reply Text(StatusCode status, const char* words) {
    return {status, "text/plain; charset=utf-8", QByteArray(words) + '\n', {}};
}

Reply Json(QByteArray body) { return {StatusCode::Ok, "application/json", std::move(body), {}}; }

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i % std::max<qsizetype>(1, b.size())]);
    return differ == 0;
}

}  // namespace

bool Authorized(const QByteArray& header, const QString& user, const QString& password) {
    const QByteArray expected = "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
    return SameBytes(header.trimmed(), expected);
}

bool LoopbackHost(const QByteArray& host) {
    QByteArray name = host.trimmed().toLower();
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0) return false;
        const QByteArray rest = name.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':')) return false;
        name = name.mid(1, close - 1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        name = name.left(colon);
    }
    if (name == "localhost") return true;
    QHostAddress address;
    return address.setAddress(QString::fromLatin1(name)) && address.isLoopback();
}

StatusServer::StatusServer(web_feed::Source& source, QString user, QString password,
                           connection_guard::GuardedListener* listener, QObject* parent)
    : QAbstractHttpServer(parent),
      source_(source),
      user_(std::move(user)),
      password_(std::move(password)),
      listener_(listener) {
    clock_.start();
}

Reply StatusServer::Answer(QHttpServerRequest::Method method, const QString& path,
                           const QUrlQuery& query, const QByteArray& authorization) {
    using Method = QHttpServerRequest::Method;
    static const QString kRoutes[] = {QStringLiteral("/"), QStringLiteral("/api/status"),
                                      QStringLiteral("/api/history"), QStringLiteral("/metrics")};
    if (std::find(std::begin(kRoutes), std::end(kRoutes), path) == std::end(kRoutes))
        return Text(StatusCode::NotFound, "not found");
    if (method != Method::Get && method != Method::Head) {
        Reply refused =
            Text(StatusCode::MethodNotAllowed, "only GET and HEAD: the page is read-only");
        refused.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD")));
        return refused;
    }
    if (!password_.isEmpty() && !Authorized(authorization, user_, password_)) {
        Reply login = Text(StatusCode::Unauthorized, "user and password needed");
        login.headers.append(qMakePair(QByteArray("WWW-Authenticate"),
                                       QByteArray("Basic realm=\"Morvent\", charset=\"UTF-8\"")));
        return login;
    }
    if (path == QLatin1String("/"))
        return {StatusCode::Ok,
                "text/html; charset=utf-8",
                Page(page_html::ChoosePeriod(query.queryItemValue(QStringLiteral("period")))),
                {}};
    const web_feed::Status status = source_.CurrentStatus();
    if (path == QLatin1String("/metrics"))
        return {StatusCode::Ok, metrics_text::kContentType, metrics_text::Render(status), {}};
    if (path == QLatin1String("/api/status")) return Json(status_json::Status(status));
    QString why;
    const std::optional<web_feed::HistoryQuery> asked =
        status_json::ParseHistoryQuery(query, status.nowUtc, &why);
    if (!asked)
        return {StatusCode::BadRequest, "text/plain; charset=utf-8", why.toUtf8() + '\n', {}};
    if (!StoreQueryAllowed()) {
        Reply busy = Text(StatusCode::ServiceUnavailable, "busy: ask again in a second");
        busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
        return busy;
    }
    const qint64 started = clock_.elapsed();
    const web_feed::History history = source_.Range(*asked);
    StoreQueryDone(started);
    return Json(status_json::History(history, *asked));
}

bool StatusServer::StoreQueryAllowed() const { return clock_.elapsed() >= nextStoreQueryMs_; }

void StatusServer::StoreQueryDone(qint64 startedMs) {
    const qint64 now = clock_.elapsed();
    // Never longer than the Retry-After it answers with, and a little: one slow query (a
    // loaded machine, a long period) must not shut the history out for many seconds.
    constexpr qint64 kLongestWaitMs = 2000;
    nextStoreQueryMs_ = now + std::min(4 * (now - startedMs), kLongestWaitMs);
}

QByteArray StatusServer::Page(const page_html::PeriodChoice& period) {
    const std::size_t index = static_cast<std::size_t>(&period - page_html::kPeriods.data());
    const std::uint64_t version = source_.Version();
    const std::int64_t second = QDateTime::currentSecsSinceEpoch();
    CachedPage& page = pages_[index];
    if (page.version == version && page.second == second) return page.body;
    const web_feed::Status status = source_.CurrentStatus();
    CachedHistory& drawn = histories_[index];
    // An old history is drawn again rather than the store asked too often.
    const bool stale = drawn.version != version || drawn.minute != second / 60;
    if (drawn.minute < 0 || (stale && StoreQueryAllowed())) {
        const qint64 started = clock_.elapsed();
        // At most one point per step of the charts is drawn: a week of minutes fits.
        drawn.history =
            source_.Range({status.nowUtc - period.seconds, status.nowUtc, QString(), 20000, true});
        drawn.version = version;
        drawn.minute = second / 60;
        StoreQueryDone(started);
    }
    page.body = page_html::Render(status, drawn.history, period);
    page.version = version;
    page.second = second;
    return page.body;
}

bool StatusServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    listener_->Answered(socket);
    const Reply reply =
        loopbackOnly_ && !LoopbackHost(request.value("Host"))
            ? Text(StatusCode::MisdirectedRequest, "this page answers only for this machine")
            : Answer(request.method(), request.url().path(QUrl::FullyEncoded), request.query(),
                     request.value("Authorization"));
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(reply.status);
    responder.writeHeader("Content-Type", reply.contentType);
    for (const auto& [name, value] : kCommonHeaders) responder.writeHeader(name, value);
    for (const auto& [name, value] : reply.headers) responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    // A HEAD answer tells the length of what a GET would carry, without it.
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray()
                                                                             : reply.body);
    return true;
}

void StatusServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace status_server
