/*
 * Plays the server side of a short line-based login so a test can inspect what its client sent.
 * Each new connection gets a greeting and its own Session; the first line fills login and is
 * answered as mode_ says, and the next one fills packet.
 */
#include "test_aprs_server.h"

#include <QTcpSocket>

namespace test_support {

TestAprsServer::TestAprsServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &TestAprsServer::onConnection);
}

bool TestAprsServer::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

void TestAprsServer::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The lambda keeps the index, not a reference, because a later append may move the list's
        // elements.
        const qsizetype index = sessions_.size();
        sessions_.append(Session{});
        socket->write("# aprsc 2.1.14-g5e22b37 (test stand-in)\r\n");
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
            // One readyRead may bring half a line or several; a partial line stays in the socket
            // until its end arrives.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                Session& session = sessions_[index];
                if (session.login.isEmpty()) {
                    session.login = line;
                    // For "user N0CALL pass -1" this is "N0CALL"; a line without a second word
                    // gives an empty value.
                    const QByteArray call = line.split(' ').value(1);
                    if (mode_ == Mode::Accepts) {
                        socket->write("# logresp " + call + " unverified, server TEST\r\n");
                    } else if (mode_ == Mode::RefusesLogin) {
                        socket->write("# Login by user not allowed\r\n");
                        socket->disconnectFromHost();
                    }
                } else if (session.packet.isEmpty()) {
                    session.packet = line;
                }
            }
        });
    }
}

}  // namespace test_support
