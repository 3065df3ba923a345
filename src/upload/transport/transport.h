// How a request to a service travels: one at a time, on the event loop, telling its steps
// and ending with what came back. HTTP(S) (http_request), APRS-IS lines over TCP
// (aprs_request) and MQTT messages (mqtt_publish) are its kinds; the send cycle is the same
// for all of them. The outcome's words are HTTP's, the most common kind: a whole answer
// (Answered), none (NoAnswer), one that broke off (BrokenBody).
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <chrono>

namespace http_request {

// The most of an answer's body that is read; the service's real answers are a few bytes.
inline constexpr qint64 kMaxBodyBytes = 64 * 1024;

// Filled part of the progress strip.
enum class ProgressStep { None = 0, OneThird = 1, TwoThirds = 2, Full = 3 };

// What one request achieved.
struct RequestOutcome {
    enum class Kind {
        NoAnswer,    // no answer at all: bad URL, refused, unknown host, TLS, time-out
        Answered,    // a whole answer arrived (any HTTP status)
        BrokenBody,  // the answer broke off after its headers, or ran past kMaxBodyBytes
    };
    Kind kind = Kind::NoAnswer;
    int httpStatus = 0;  // 0 when no answer arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;         // what went wrong, with scheme, host and path only; empty on success
    bool timedOut = false;     // no progress for the time-out, or past the overall deadline
    bool tooLong = false;      // the body ran past kMaxBodyBytes and was abandoned there
    bool fileWritten = false;  // the reply file holds exactly the body
    QString filePath;          // the reply file of this request
    QString fileError;  // why the reply file was not written (or, without an answer, not deleted)
    QString fileNote;   // the same for the status line (" - reply file not written: ..."), or ""
    QByteArray body;    // at most kMaxBodyBytes
};

}  // namespace http_request

Q_DECLARE_METATYPE(http_request::RequestOutcome)

namespace upload_transport {

class Transport : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Starts sending request: a URL, or for the other kinds the address line and the lines
    // or messages that follow it. Emits ended() exactly once, later on the event loop; does
    // nothing while busy(). filePath: where the answer is kept ("" for none).
    virtual void Open(const QString& request, const QString& filePath) = 0;
    virtual bool busy() const = 0;
    // Abandons what is under way; emits nothing further.
    virtual void abort() = 0;
    // A request that makes no progress for this long is abandoned.
    virtual void setTimeout(std::chrono::milliseconds timeout) = 0;

  protected:
    // The ending of a kind without a reply file: the strip full, "Erreur URL at ..." when
    // nothing came back, then ended().
    void EndWithoutReplyFile(const http_request::RequestOutcome& outcome);

  signals:
    void status(const QString& text);
    void progress(http_request::ProgressStep step);
    // The answer broke off: the window should be visible to show it.
    void showWindowRequested();
    // It is over; startEraser is false only when the reply file could not be written.
    void ended(const http_request::RequestOutcome& outcome, bool startEraser);
};

}  // namespace upload_transport
