// The page's HTTP server: fixed routes only (/, /api/status, /api/history, /metrics), GET
// and HEAD only (others 405), HTTP Basic when credentials are set. Nothing of the request
// reaches the file system or the settings; no answer holds a secret.
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrlQuery>
#include <array>

#include "connection_guard.h"
#include "page_html.h"
#include "web_feed.h"

namespace status_server {

// What one request is answered with.
struct Reply {
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // beside the ones every answer has
};

// The headers every answer carries beside its type and length: nothing kept, nothing
// sniffed, nothing loaded from elsewhere or framed.
inline const std::array<std::pair<QByteArray, QByteArray>, 4> kCommonHeaders{{
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'none'; "
     "frame-ancestors 'none'"},
}};

// True when the Authorization header's value carries these Basic credentials (compared in
// time that does not depend on where they differ).
bool Authorized(const QByteArray& header, const QString& user, const QString& password);

// True when a Host header names this machine (a loopback address or "localhost", with or
// without a port): a page on loopback answers no other name, so a web site that makes its
// own name point at 127.0.0.1 cannot read it through the browser.
bool LoopbackHost(const QByteArray& host);

class StatusServer : public QAbstractHttpServer {
    Q_OBJECT
  public:
    // Serves what source gives; needsLogin: every route asks for user and password.
    StatusServer(web_feed::Source& source, QString user, QString password,
                 connection_guard::GuardedListener* listener, QObject* parent = nullptr);

    // The answer to a request of this method, path (as sent, still encoded) and query.
    Reply Answer(QHttpServerRequest::Method method, const QString& path, const QUrlQuery& query,
                 const QByteArray& authorization);

    // Answers only requests whose Host names this machine (a page listening on loopback).
    void setLoopbackOnly(bool loopbackOnly) { loopbackOnly_ = loopbackOnly; }

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    // The page of the period, rendered again only when the data changed or a second passed;
    // its history read again only when the data changed or a minute passed.
    QByteArray Page(const page_html::PeriodChoice& period);

    // The store's queries take at most a fifth of the thread the uploads share: after one
    // that took d, the next waits 4 d, 2 s at most (a week of tries on a small board: tens
    // of ms).
    bool StoreQueryAllowed() const;
    void StoreQueryDone(qint64 startedMs);

    QElapsedTimer clock_;
    qint64 nextStoreQueryMs_ = 0;
    struct CachedPage {
        std::uint64_t version = 0;
        std::int64_t second = -1;
        QByteArray body;
    };
    struct CachedHistory {
        std::uint64_t version = 0;
        std::int64_t minute = -1;
        web_feed::History history;
    };
    std::array<CachedPage, page_html::kPeriods.size()> pages_;
    std::array<CachedHistory, page_html::kPeriods.size()> histories_;
    web_feed::Source& source_;
    QString user_;
    QString password_;
    connection_guard::GuardedListener* listener_;
    bool loopbackOnly_ = false;
};

}  // namespace status_server
