// A small scripted HTTP(S) server on 127.0.0.1 with a free port, for tests that need a
// real server: each request is recorded and answered as the test says.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <memory>

namespace test_support {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// How one request is answered.
struct Answer {
    int status = 200;
    QByteArray body = QByteArrayLiteral("success\n");
    HeaderList headers;            // extra response headers
    bool chunkedEncoding = false;  // Transfer-Encoding: chunked instead of Content-Length
    QList<int> writeSizes;         // body written in pieces of these sizes (cycled); empty = one
    int writePauseMs = 0;          // pause between pieces
    qint64 closeAfterBytes = -1;   // close after this many body bytes; the length stays whole
    bool neverAnswer = false;      // read the request, answer nothing, keep the connection
    int trickleMs = 0;             // > 0: head and body written one byte at a time, this far apart
    bool endless = false;          // the body's pieces sent again and again until the client leaves
    bool closeAfterAnswer =
        false;  // "Connection: close" and the connection closed after each answer
};

// One request as it arrived.
struct RecordedRequest {
    QByteArray requestLine;  // "GET /path?query HTTP/1.1"
    QByteArray method;
    QByteArray target;  // path and query exactly as sent
    HeaderList headers;
    int connection = 0;  // which connection it came on, counted from 1 in accept order
    // Value of the first header with this name (case-insensitive), or empty.
    QByteArray header(const QByteArray& name) const;
};

// Certificate and key for the HTTPS server.
struct TlsCredentials {
    QSslCertificate certificate;
    QSslKey key;
    QString error;  // why they could not be made; empty on success
    bool ok() const { return error.isEmpty(); }
};

// A self-signed certificate for CN 127.0.0.1 (subjectAltName IP:127.0.0.1) made with
// `openssl req` in a temporary folder that is gone when this returns.
TlsCredentials MakeSelfSignedCertificate();

class TestHttpServer : public QObject {
    Q_OBJECT
  public:
    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    // Plain HTTP on 127.0.0.1, port chosen by the system.
    bool listen();
    // HTTPS with the given certificate.
    bool listenTls(const TlsCredentials& credentials);
    void close();

    quint16 port() const;
    // "http(s)://127.0.0.1:<port>" + pathAndQuery.
    QString url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // The answer for every request once the queue is empty.
    void setAnswer(const Answer& answer) { answer_ = answer; }
    // Answers for the next requests, in order.
    void queueAnswer(const Answer& answer) { queue_.append(answer); }

    const QList<RecordedRequest>& requests() const { return requests_; }
    // Connections the server holds open right now.
    int openConnections() const { return openConnections_; }

  signals:
    void requestReceived(const test_support::RecordedRequest& request);

  private:
    void accept();
    void onRequest(class Connection* connection, const RecordedRequest& request, bool closeAfter);

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    Answer answer_;
    QList<Answer> queue_;
    QList<RecordedRequest> requests_;
    int openConnections_ = 0;
    int acceptedConnections_ = 0;
    friend class Connection;
};

}  // namespace test_support
