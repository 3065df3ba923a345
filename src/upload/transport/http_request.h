// One HTTP(S) GET on QNetworkAccessManager, asynchronous on the event loop, reporting the
// transfer's status words ("open internet OK", "open URL OK", "Erreur URL at ...", "File
// Error") and the three progress steps as it goes, and writing the answer to a reply file.
// It knows nothing of any service: what a whole answer means, and the words for it, are the
// service's.
#pragma once

#include "transport/transport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <sys/types.h>

#include <chrono>
#include <ctime>

namespace http_request {

// The current local date and time as the status line shows it (locale's short date,
// a blank, the time with seconds).
QString StatusDateTime();
// The same for a given locale and moment (the locale's time zone names left out).
QString StatusDateTime(const QLocale& locale, const QDateTime& moment);

class HttpRequest : public upload_transport::Transport {
    Q_OBJECT
  public:
    explicit HttpRequest(QObject* parent = nullptr);
    // A request still running is abandoned without a word.
    ~HttpRequest() override;

    // A request that makes no progress for this long is abandoned (default 30 s).
    void setTimeout(std::chrono::milliseconds timeout) override;
    // Every request ends this long after it started, whatever trickles in (default 60 s).
    void setDeadline(std::chrono::milliseconds deadline);
    // Certificates trusted in addition to the system's (tests use their own).
    void addTrustedCertificates(const QList<QSslCertificate>& certificates);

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
    // Drops the reply (no further signals from it) and stops the deadline.
    void release(QNetworkReply* reply);
    // The endings: nothing came back; an answer came, whole or broken off.
    void endWithoutAnswer(RequestOutcome outcome);
    void endWithBody(RequestOutcome outcome);
    // The reply file made to hold exactly body, its time stamp the answer's; the reason
    // when it could not be, "" on success.
    QString WriteReplyFile(const QString& path, const QByteArray& body);

    QNetworkAccessManager manager_;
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
    QTimer deadline_;
    QList<QSslCertificate> extraCertificates_;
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

