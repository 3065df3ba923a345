// One HTTP(S) GET on QNetworkAccessManager, asynchronous on the event loop, reporting the
// transfer's status words ("open internet OK", "open URL OK", "Erreur URL at ...", "File
// Error") and the three progress steps as it goes, and writing the answer to a reply file.
// It knows nothing of any service: the judge it is given (the service's) turns the HTTP
// answer into the outcome, and the request adds what came back and the reply file.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <memory>

#include "transport/transport.h"

namespace http_request {

// The most of an answer's body that is read; the service's real answers are a few bytes.
inline constexpr qint64 kMaxBodyBytes = 64 * 1024;

// What one GET brought back, as HTTP says it; only the judges read it.
struct HttpAnswer {
    enum class Kind {
        NoAnswer,    // no answer at all: bad URL, refused, unknown host, TLS, time-out
        Answered,    // a whole answer arrived (any HTTP status)
        BrokenBody,  // the answer broke off after its headers, or ran past kMaxBodyBytes
    };
    Kind kind = Kind::NoAnswer;
    int status = 0;  // 0 when no answer arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;      // what went wrong, with scheme, host and path only; empty on success
    bool timedOut = false;  // no progress for the time-out, or past the overall deadline
    bool tooLong = false;   // the body ran past kMaxBodyBytes and was abandoned there
    QByteArray body;        // at most kMaxBodyBytes
};

// A service's reading of an answer: its kind, reason, words, retry and transfer text.
using Judge = upload_outcome::Outcome (*)(const HttpAnswer& answer);

class HttpRequest : public upload_transport::Transport {
    Q_OBJECT
  public:
    // judge reads every answer (never nullptr).
    explicit HttpRequest(Judge judge, QObject* parent = nullptr);
    // A request still running is abandoned without a word.
    ~HttpRequest() override;

    // A request that makes no progress for this long is abandoned (default 30 s).
    void setTimeout(std::chrono::milliseconds timeout) override;
    // Every request ends this long after it started, whatever trickles in (default 60 s).
    void setDeadline(std::chrono::milliseconds deadline);
    // Certificates trusted in addition to the system's (tests use their own).
    void addTrustedCertificates(const QList<QSslCertificate>& certificates);
    // With https, the certificates of this file (PEM or DER, read at each request) trusted
    // as well; "" for none. A file that cannot be read, or holds no certificate, ends the
    // request unsent: failing, not retried.
    void setCaFile(const QString& path);

    // Starts the GET of url; the body goes to filePath, replacing the file whole (or, when
    // it holds the same answer, renewing its time stamp), and the file is deleted when no
    // answer comes.
    // Emits ended() exactly once, later on the event loop, also for a URL that cannot be
    // sent. Does nothing while busy(). An empty filePath: no reply file is written or deleted.
    void OpenUrl(const QString& url, const QString& filePath);
    void Open(const QString& request, const QString& filePath) override { OpenUrl(request, filePath); }
    bool busy() const override;
    // Abandons a running request: no answer, so the file is deleted; emits nothing further.
    void abort() override;

  private:
    void onSent();
    void onHeaders();
    void onReadyRead();
    void onFinished();
    void onDeadline();
    // Drops the reply (no further signals from it); the deadline stays armed for the next.
    void release(QNetworkReply* reply);
    // The endings: nothing came back; an answer came, whole or broken off.
    void endWithoutAnswer(HttpAnswer answer);
    void endWithBody(HttpAnswer answer);
    // The ending of a request that got no answer: outcome, and no reply file.
    void endUnanswered(upload_outcome::Outcome outcome);
    // The judge's outcome of answer with what came back filled in.
    upload_outcome::Outcome Judged(const HttpAnswer& answer) const;
    // The reply file made to hold exactly body, its time stamp the answer's; the reason
    // when it could not be, "" on success.
    QString WriteReplyFile(const QString& path, const QByteArray& body);

    Judge judge_;
    // Made at the first request: a service that is never sent to (most of them, most of
    // the time) costs no manager.
    std::unique_ptr<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    QString filePath_;
    QByteArray body_;
    bool busy_ = false;
    bool sentSeen_ = false;
    bool headersSeen_ = false;
    bool deadlinePassed_ = false;
    bool bodyTooLong_ = false;
    // Bumped by abort() so a queued early failure of an abandoned request is dropped.
    unsigned generation_ = 0;
    std::chrono::milliseconds timeout_{30000};
    // Every request's attributes and headers, set once; each request adds its URL.
    QNetworkRequest plain_;
    // Both limits on one timer, our own: Qt's transfer time-out would start, stop and queue
    // a timer of its own at every request and every piece of the answer. Armed at a
    // request's start when not armed already, and left armed at its end: a firing before
    // the running request's deadline, or before its time-out counted from its last
    // progress, arms it again for what is left, so back-to-back requests start and stop no
    // timer each.
    QTimer deadline_;
    int deadlineMs_;
    QElapsedTimer started_;   // since the running request's start
    QElapsedTimer progress_;  // since its start, or since its last progress
    // What is left of the running request's deadline and of its time-out (ms; <= 0: passed).
    qint64 LeftOfDeadline() const;
    qint64 LeftOfTimeout() const;
    QList<QSslCertificate> extraCertificates_;
    QString caFile_;
    // The reply file as this request last wrote it (path "" when unknown).
    struct Written {
        QByteArray path;
        QByteArray body;
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
    } written_;
};

}  // namespace http_request

