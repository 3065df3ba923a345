#include "transport/aprs_request.h"

#include <QUrl>

#include "transport/log_text.h"

namespace aprs_request {
namespace {

constexpr qsizetype kMaxLines = 4096;
constexpr int kDefaultDeadlineMs = 15000;

}  // namespace

QString ServerWords(const QByteArray& lines) {
    // The login's answer last: all of them are short.
    QString words;
    for (const QByteArray& line : lines.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty()) continue;
        if (!words.isEmpty()) words += QStringLiteral(" | ");
        words += QString::fromUtf8(text);
    }
    return words;
}

upload_outcome::Outcome OutcomeOf(const QByteArray& lines, bool packetWritten, const QString& why,
                                  bool timedOut) {
    using upload_outcome::Kind;
    const QString early = timedOut ? QStringLiteral("time-out") : why;
    if (lines.isEmpty()) {
        upload_outcome::Outcome outcome = upload_outcome::Make(Kind::Failing, early);
        outcome.retry = true;
        return outcome;
    }
    // What the server said before it went is still its answer to the login.
    const QByteArray lower = lines.toLower();
    const bool loginAnswered = lower.contains("# logresp");
    upload_outcome::Outcome outcome;
    // A login the server will not take is a setting to mend.
    if (lower.contains("not allowed") || lower.contains("invalid")) {
        outcome =
            upload_outcome::Make(Kind::Refused, QStringLiteral("the server refused the login"));
    } else if (loginAnswered && packetWritten) {
        outcome = upload_outcome::Make(Kind::Accepted);
    } else {
        outcome = upload_outcome::Make(
            Kind::Failing, loginAnswered ? early : QStringLiteral("no answer to the login"));
        outcome.retry = true;
    }
    outcome.words = ServerWords(lines);
    outcome.transfer =
        loginAnswered ? QStringLiteral("login answered") : QStringLiteral("answered");
    outcome.answered = true;
    outcome.answer = lines;
    return outcome;
}

AprsRequest::AprsRequest(QObject* parent) : Transport(parent) {
    deadline_.setSingleShot(true);
    deadline_.setInterval(kDefaultDeadlineMs);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { finish(QStringLiteral("no answer within the deadline"), true); });
    connect(&socket_, &QTcpSocket::connected, this, &AprsRequest::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &AprsRequest::onReadyRead);
    connect(&socket_, &QTcpSocket::bytesWritten, this, &AprsRequest::onWritten);
    connect(&socket_, &QTcpSocket::disconnected, this, &AprsRequest::onGone);
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this] {
        if (busy_) finish(socket_.errorString());
    });
}

void AprsRequest::setTimeout(std::chrono::milliseconds timeout) {
    deadline_.setInterval(static_cast<int>(timeout.count()));
}

void AprsRequest::Open(const QString& request, const QString&) {
    if (busy_) return;
    const QStringList parts = request.split(u'\n');
    const QUrl url(parts.value(0));
    busy_ = true;
    packetQueued_ = packetWritten_ = false;
    lines_.clear();
    address_ = url.host() + u':' + QString::number(url.port());
    if (parts.size() != 3 || url.scheme() != QLatin1String("aprs") || url.host().isEmpty() ||
        url.port() <= 0) {
        const unsigned generation = generation_;
        // Said on the event loop, as every ending is.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_) finish(QStringLiteral("no APRS-IS packet to send"));
        });
        return;
    }
    login_ = parts[1].toUtf8() + "\r\n";
    packet_ = parts[2].toUtf8() + "\r\n";
    emit progress(upload_transport::ProgressStep::OneThird);
    deadline_.start();
    socket_.connectToHost(url.host(), static_cast<quint16>(url.port()));
}

void AprsRequest::onConnected() {
    emit step(upload_transport::Step::Connected);
    socket_.write(login_);
}

void AprsRequest::onReadyRead() {
    const QByteArray more = socket_.read(kMaxLines - lines_.size());
    lines_ += more;
    socket_.readAll();  // past the limit: not kept
    if (!packetQueued_ && lines_.contains("# logresp")) {
        // Only after the server took the login: a packet before it would be dropped.
        packetQueued_ = true;
        emit step(upload_transport::Step::Answering);
        emit progress(upload_transport::ProgressStep::TwoThirds);
        socket_.write(packet_);
    }
}

void AprsRequest::onWritten() {
    if (!packetQueued_ || socket_.bytesToWrite() > 0) return;
    packetWritten_ = true;
    socket_.disconnectFromHost();
}

void AprsRequest::onGone() {
    if (busy_) finish(QStringLiteral("the server closed the connection"));
}

void AprsRequest::finish(const QString& error, bool timedOut) {
    if (!busy_) return;
    busy_ = false;
    deadline_.stop();
    upload_outcome::Outcome outcome =
        OutcomeOf(lines_, packetWritten_, packetWritten_ ? QString() : error, timedOut);
    // Nothing came back: why, with the server it concerns.
    if (!outcome.answered) {
        outcome.error = log_text::ForLog(address_ + QStringLiteral(": ") + error);
        outcome.transfer = QStringLiteral("no answer: ") + outcome.error;
    }
    socket_.abort();
    EndWithoutReplyFile(outcome);
}

void AprsRequest::abort() {
    ++generation_;
    busy_ = false;
    deadline_.stop();
    socket_.abort();
}

}  // namespace aprs_request
