#include "connection_guard.h"

#include <unistd.h>

#include <QSslSocket>
#include <QTimer>

namespace connection_guard {
namespace {

void Cut(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

}  // namespace

GuardedListener::GuardedListener(Limits limits, std::optional<QSslConfiguration> tls,
                                 QObject* parent)
    : QTcpServer(parent), limits_(limits), tls_(std::move(tls)) {}

void GuardedListener::incomingConnection(qintptr handle) {
    if (open_ >= limits_.maxConnections) {
        // Refused before any byte is read: the ones already open go on.
        ::close(static_cast<int>(handle));
        return;
    }
    QTcpSocket* socket = nullptr;
    if (tls_) {
        auto* secure = new QSslSocket(this);
        if (!secure->setSocketDescriptor(handle)) {
            delete secure;
            ::close(static_cast<int>(handle));
            return;
        }
        secure->setSslConfiguration(*tls_);
        // A handshake that fails ends the connection; the deadline covers a slow one.
        connect(secure, &QSslSocket::sslErrors, secure, [secure] { Cut(secure); });
        connect(secure, &QSslSocket::errorOccurred, secure, [secure] { Cut(secure); });
        secure->startServerEncryption();
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            ::close(static_cast<int>(handle));
            return;
        }
    }
    Watch(socket);
    addPendingConnection(socket);
}

void GuardedListener::Watch(QTcpSocket* socket) {
    ++open_;
    auto* watch = new ConnectionWatch(socket);
    watches_.insert(socket, watch);
    connect(socket, &QObject::destroyed, this, [this, socket] {
        --open_;
        watches_.remove(socket);
    });
    watch->deadline.setSingleShot(true);
    connect(&watch->deadline, &QTimer::timeout, socket, [socket] { Cut(socket); });
    watch->deadline.start(limits_.requestDeadlineMs);
    // Connected before the server's own slot, so it sees each piece before it is parsed.
    connect(socket, &QIODevice::readyRead, watch, [this, socket, watch] {
        watch->bytes += socket->bytesAvailable();
        if (watch->bytes > limits_.maxRequestBytes) Cut(socket);
    });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
}

void GuardedListener::Answered(QTcpSocket* socket) {
    if (ConnectionWatch* watch = watches_.value(socket)) {
        watch->bytes = 0;
        watch->deadline.start(limits_.requestDeadlineMs);
    }
}

}  // namespace connection_guard
