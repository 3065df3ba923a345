// How a request to a service travels: one at a time, on the event loop, telling its steps
// and ending with its outcome (upload_outcome::Outcome), the same for every kind. HTTP(S)
// (http_request, judged by the service's judge), APRS-IS lines over TCP (aprs_request) and
// MQTT messages (mqtt_publish) are its kinds; the send cycle is the same for all of them.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>

#include "transport/outcome.h"

namespace upload_transport {

// Filled part of the progress strip.
enum class ProgressStep { None = 0, OneThird = 1, TwoThirds = 2, Full = 3 };

// How far a request got: connected (the request is out on an open connection), and the
// answer coming (HTTP's headers in, the APRS-IS login answered, the MQTT messages out).
enum class Step { Connected, Answering };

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
    // The ending of a kind without a reply file: the strip full, then ended().
    void EndWithoutReplyFile(const upload_outcome::Outcome& outcome);

  signals:
    void step(upload_transport::Step step);
    void progress(upload_transport::ProgressStep step);
    // The answer broke off: the window should be visible to show it.
    void showWindowRequested();
    // It is over; startEraser is false only when the reply file could not be written.
    void ended(const upload_outcome::Outcome& outcome, bool startEraser);
};

}  // namespace upload_transport
