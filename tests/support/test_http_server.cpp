/*
 * Serves scripted HTTP answers over a plain or TLS listening socket. TestHttpServer turns each
 * accepted socket into a Connection, which is its child object, collects bytes and cuts them into
 * requests. A parsed request goes to onRequest(), which records it, picks the answer and hands it
 * back to the same Connection. The answer then leaves piece by piece on timers, and while it does,
 * writing_ holds back further requests on that connection. Once it is out, parsing resumes with
 * whatever has been buffered or the connection is closed.
 */
#include "test_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace test_support {

namespace {

QByteArray ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Pieces of body as the answer's write sizes say.
QList<QByteArray> Pieces(const QByteArray& body, const QList<int>& sizes) {
    QList<QByteArray> pieces;
    if (sizes.isEmpty()) {
        if (!body.isEmpty()) pieces.append(body);
        return pieces;
    }
    // The sizes repeat until the body is used up: 10 bytes with sizes {3, 4} give pieces of 3, 4
    // and 3 bytes, as mid() stops at the end.
    qsizetype at = 0;
    for (int i = 0; at < body.size(); i = (i + 1) % sizes.size()) {
        // A size of 0 or less counts as 1; otherwise at would not advance and the loop would not
        // end.
        const qsizetype size = qMax(1, sizes[i]);
        pieces.append(body.mid(at, size));
        at += size;
    }
    return pieces;
}

}  // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

// One client connection: parses requests one after the other and writes the answers.
class Connection : public QObject {
  public:
    // The number is taken from a counter that close() does not reset, so connection numbers go on
    // rising when the server listens again.
    Connection(TestHttpServer* server, QTcpSocket* socket)
        : QObject(server),
          server_(server),
          socket_(socket),
          number_(++server->acceptedConnections_) {
        // The socket belonged to the listening server. As a child of this object it goes when the
        // connection is deleted.
        socket_->setParent(this);
        // Head and body go in separate writes: without this, Nagle's rule and the
        // client's delayed acknowledgement add 40 ms to every answer.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket_, &QTcpSocket::disconnected, this, &Connection::onGone);
        ++server_->openConnections_;
        // Bytes that arrived before readyRead was connected raise no new signal, so they are
        // fetched here.
        onReadyRead();
    }
    // counted_ is already false if onGone() ran, which keeps one connection from being subtracted
    // twice.
    ~Connection() override {
        if (counted_) --server_->openConnections_;
    }

    void answer(const Answer& answer, bool closeAfter) {
        closeAfter = closeAfter || answer.closeAfterAnswer;
        // With silent_ set, processBuffer() parses nothing more on this connection, and the socket
        // stays open.
        if (answer.neverAnswer) {
            silent_ = true;
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                          ReasonPhrase(answer.status) + "\r\n";
        for (const auto& [key, value] : answer.headers) head += key + ": " + value + "\r\n";
        if (answer.chunkedEncoding)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (closeAfter) head += "Connection: close\r\n";
        head += "\r\n";

        QByteArray body = answer.body;
        // The head above already states the full length. With the 8-byte body "success\n" and
        // closeAfterBytes 3, the client reads Content-Length: 8, gets 3 bytes and then sees the
        // connection close.
        const bool cut = answer.closeAfterBytes >= 0 && answer.closeAfterBytes < body.size();
        if (cut) body.truncate(answer.closeAfterBytes);
        if (answer.trickleMs > 0) {
            // Everything, the head included, one byte at a time (never chunked).
            pending_ = Pieces(head + body, {1});
            chunked_ = false;
            pauseMs_ = answer.trickleMs;
        } else {
            socket_->write(head);
            socket_->flush();
            pending_ = Pieces(body, answer.writeSizes);
            chunked_ = answer.chunkedEncoding;
            pauseMs_ = answer.writePauseMs;
        }
        // Taken after the cut and the split, so the repeated pieces are exactly those of the first
        // round. An empty body leaves this empty too, and the answer ends normally.
        endless_ = answer.endless ? pending_ : QList<QByteArray>();
        closeWhenDone_ = closeAfter || cut;
        // A cut chunked body gets no final chunk, so the client can tell that it is incomplete.
        endChunks_ = chunked_ && !cut;
        // Must be set before writeNext(), which clears it when the last piece is out; until then
        // processBuffer() starts no other request.
        writing_ = true;
        writeNext();
    }

  private:
    void onReadyRead() {
        if (!socket_) return;
        buffer_ += socket_->readAll();
        processBuffer();
    }

    void processBuffer() {
        while (!writing_ && !silent_) {
            // An incomplete head stays in buffer_ until a later read brings its blank line.
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = buffer_.left(end).split('\n');
            buffer_.remove(0, end + 4);
            RecordedRequest request;
            request.connection = number_;
            request.requestLine = lines.value(0).trimmed();
            const QList<QByteArray> parts = request.requestLine.split(' ');
            request.method = parts.value(0);
            request.target = parts.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Lines were split at '\n', so trimming also takes off the '\r' left at the end.
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.append(
                        {line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            // A request body is skipped; GET requests carry none.
            buffer_.remove(0, request.header("Content-Length").toLongLong());
            // HTTP/1.0 closes by default, so such a request is treated like one with "Connection:
            // close".
            const bool close =
                request.header("Connection").compare("close", Qt::CaseInsensitive) == 0 ||
                parts.value(2) == "HTTP/1.0";
            server_->onRequest(this, request, close);
        }
    }

    // Sends one piece per call and schedules itself for the next, so the event loop runs between
    // pieces even with a pause of 0. When nothing is left it finishes the answer.
    void writeNext() {
        if (!socket_) return;
        if (pending_.isEmpty() && !endless_.isEmpty()) {
            // Only as fast as the client takes it, so the server's memory stays small too.
            if (socket_->bytesToWrite() > 256 * 1024) {
                QTimer::singleShot(1, this, &Connection::writeNext);
                return;
            }
            pending_ = endless_;
        }
        if (!pending_.isEmpty()) {
            const QByteArray piece = pending_.takeFirst();
            // The chunk size is written in hexadecimal: a piece of 26 bytes is preceded by "1a".
            if (chunked_)
                socket_->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            else
                socket_->write(piece);
            socket_->flush();
            // Passing this as context cancels the call if the connection is deleted during the
            // pause.
            QTimer::singleShot(pauseMs_, this, &Connection::writeNext);
            return;
        }
        if (endChunks_) socket_->write("0\r\n\r\n");
        writing_ = false;
        if (closeWhenDone_) {
            socket_->disconnectFromHost();
            return;
        }
        // Requests that arrived during the answer raise no further readyRead, so they are taken
        // from buffer_ now.
        processBuffer();
    }

    void onGone() {
        if (counted_) --server_->openConnections_;
        counted_ = false;
        // The signal may come from within one of this object's own calls, such as
        // disconnectFromHost(), so deletion waits for the event loop.
        deleteLater();
    }

    TestHttpServer* server_;
    QPointer<QTcpSocket> socket_;
    int number_;
    QByteArray buffer_;
    QList<QByteArray> pending_;
    QList<QByteArray> endless_;  // what is sent again once pending_ is out
    bool chunked_ = false;
    bool endChunks_ = false;
    bool writing_ = false;
    bool silent_ = false;
    bool closeWhenDone_ = false;
    bool counted_ = true;
    int pauseMs_ = 0;
};

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent) {}

TestHttpServer::~TestHttpServer() { close(); }

bool TestHttpServer::listen() {
    // Listening again drops the old socket and its connections, but recorded requests and queued
    // answers stay.
    close();
    server_ = std::make_unique<QTcpServer>();
    tls_ = false;
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    return server_->listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenTls(const TlsCredentials& credentials) {
    close();
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(credentials.certificate);
    configuration.setPrivateKey(credentials.key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    server_ = std::move(server);
    tls_ = true;
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    return server_->listen(QHostAddress::LocalHost, 0);
}

void TestHttpServer::close() {
    // The connections go first: their destructors still update openConnections_, and their sockets
    // no longer belong to server_, so resetting it would not remove them.
    for (Connection* connection : findChildren<Connection*>(Qt::FindDirectChildrenOnly))
        delete connection;
    openConnections_ = 0;
    server_.reset();
}

quint16 TestHttpServer::port() const { return server_ ? server_->serverPort() : 0; }

QString TestHttpServer::url(const QString& pathAndQuery) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(pathAndQuery);
}

void TestHttpServer::accept() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (socket) new Connection(this, socket);
    }
}

void TestHttpServer::onRequest(Connection* connection, const RecordedRequest& request,
                               bool closeAfter) {
    requests_.append(request);
    // The answer is picked before the signal goes out, so a slot that queues or sets an answer
    // affects the next request, not this one.
    const Answer answer = queue_.isEmpty() ? answer_ : queue_.takeFirst();
    emit requestReceived(request);
    connection->answer(answer, closeAfter);
}

}  // namespace test_support
