// Lines to an APRS-IS server over TCP: connect, send the login line, wait for the server's
// answer to it ("# logresp ..."), send the packet, close. APRS-IS acknowledges no packet,
// so the answer is the server's lines (at most 4 KiB), and the outcome comes from them
// (OutcomeOf). A short deadline bounds the whole exchange. The request: "aprs://host:port",
// the login line and the packet, one per line.
#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>

#include "transport/transport.h"

namespace aprs_request {

// What one exchange means: accepted when the server answered the login ("# logresp ...")
// and the packet was written after it; refused when a line says the login is invalid or
// not allowed (a setting to mend); otherwise failing, retried (no connection, no answer to
// the login, the deadline). lines: what the server wrote; why: how the exchange ended
// early ("" when it did not), timedOut by the deadline. The words are the server's lines.
upload_outcome::Outcome OutcomeOf(const QByteArray& lines, bool packetWritten, const QString& why,
                                  bool timedOut);
// The server's lines, joined by " | ".
QString ServerWords(const QByteArray& lines);

class AprsRequest : public upload_transport::Transport {
    Q_OBJECT
  public:
    explicit AprsRequest(QObject* parent = nullptr);

    void Open(const QString& request, const QString& filePath) override;
    bool busy() const override { return busy_; }
    void abort() override;
    // The whole exchange ends this long after it started (default 15 s).
    void setTimeout(std::chrono::milliseconds timeout) override;

  private:
    void onConnected();
    void onReadyRead();
    void onWritten();
    void onGone();
    // Ends the exchange: a whole one when the packet went out, else without an answer.
    void finish(const QString& error, bool timedOut = false);

    QTcpSocket socket_;
    QTimer deadline_;
    QByteArray login_;
    QByteArray packet_;
    QByteArray lines_;  // what the server wrote
    QString address_;   // "host:port" for error texts
    bool busy_ = false;
    bool packetQueued_ = false;
    bool packetWritten_ = false;
    unsigned generation_ = 0;
};

}  // namespace aprs_request
