// The page's HTTP server: fixed routes only (/, /api/status, /api/history, /metrics), GET
// and HEAD only (others 405), HTTP Basic when credentials are set. Nothing of the request
// reaches the file system or the settings; no answer holds a secret.
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrlQuery>

#include "connection_guard.h"
#include "web_feed.h"

namespace status_server {

// What one request is answered with.
struct Reply {
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // beside the ones every answer has
};

// True when the Authorization header's value carries these Basic credentials (compared in
// time that does not depend on where they differ).
bool Authorized(const QByteArray& header, const QString& user, const QString& password);

class StatusServer : public QAbstractHttpServer {
    Q_OBJECT
  public:
    // Serves what source gives; needsLogin: every route asks for user and password.
    StatusServer(web_feed::Source& source, QString user, QString password,
                 connection_guard::GuardedListener* listener, QObject* parent = nullptr);

    // The answer to a request of this method, path (as sent, still encoded) and query.
    Reply Answer(QHttpServerRequest::Method method, const QString& path, const QUrlQuery& query,
                 const QByteArray& authorization);

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    web_feed::Source& source_;
    QString user_;
    QString password_;
    connection_guard::GuardedListener* listener_;
};

}  // namespace status_server
