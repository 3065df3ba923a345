// An APRS-IS stand-in on 127.0.0.1: it greets, reads the login line, answers it (or not),
// reads the packet line and keeps both, as a CWOP server would.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace test_support {

class TestAprsServer : public QObject {
    Q_OBJECT
  public:
    enum class Mode {
        Accepts,       // "# logresp CALL unverified, server TEST"
        RefusesLogin,  // "# Login by user not allowed", then closes
        Silent,        // never answers the login
    };
    explicit TestAprsServer(QObject* parent = nullptr);
    bool listen();
    quint16 port() const { return server_.serverPort(); }
    void setMode(Mode mode) { mode_ = mode; }

    // Each connection's lines as received, without their line ends.
    struct Session {
        QByteArray login;
        QByteArray packet;
    };
    const QList<Session>& sessions() const { return sessions_; }

  private:
    void onConnection();
    QTcpServer server_;
    Mode mode_ = Mode::Accepts;
    QList<Session> sessions_;
};

}  // namespace test_support
