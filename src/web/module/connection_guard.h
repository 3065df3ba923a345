// The listening socket in front of QtHttpServer, which in Qt 6.4 has no bound of its own:
// at most a few connections at once, a deadline for each request to arrive whole (a client
// trickling a byte at a time is cut off), a cap on a request's bytes, and TLS when a
// certificate is given. Sockets are handed to the server only through addPendingConnection.
#pragma once

#include <QHash>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace connection_guard {

// What is watched on one connection; a child of its socket, gone with it.
class ConnectionWatch : public QObject {
  public:
    explicit ConnectionWatch(QObject* socket) : QObject(socket) {}
    QTimer deadline;
    qint64 bytes = 0;
};

struct Limits {
    int maxConnections = 16;
    int requestDeadlineMs = 5000;  // from the connection or the last answer to a whole request
    qint64 maxRequestBytes = 16 * 1024;  // request line, headers and any body together
};

class GuardedListener : public QTcpServer {
    Q_OBJECT
  public:
    GuardedListener(Limits limits, std::optional<QSslConfiguration> tls, QObject* parent = nullptr);

    // A request on the socket was answered: the next one has its own deadline and bytes.
    void Answered(QTcpSocket* socket);
    int openConnections() const { return open_; }

  protected:
    void incomingConnection(qintptr handle) override;

  private:
    void Watch(QTcpSocket* socket);

    Limits limits_;
    std::optional<QSslConfiguration> tls_;
    int open_ = 0;
    QHash<QObject*, ConnectionWatch*> watches_;
};

}  // namespace connection_guard
