// How one try to reach a service ended, the same for every way of travelling: accepted,
// refused with the service's reason, a passing failure with its reason (and, where the service
// says, when to try again), or not sent with the guard's reason. Each transport produces it
// directly: HTTP through the service's judge of its answer, APRS-IS and MQTT from what their
// protocols say. Nothing here is shaped like any one protocol's answer.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>

namespace upload_outcome {

enum class Kind {
    Accepted,  // the service took the observation
    Refused,   // the service will not take it: a setting to mend (login, station, values)
    Failing,   // it did not arrive, or was not taken this time: a later try may pass
    NotSent,   // nothing went: a guard held it back
};

// "accepted", "refused", "failing", "not sent".
QString KindWords(Kind kind);

struct Outcome {
    Kind kind = Kind::NotSent;
    // Why it was not accepted, in a station owner's words ("HTTP 503", "time-out", "the
    // broker refused the login: not authorised", "no station data"); "" when accepted.
    QString reason;
    // The service's own words in its answer ("success", "INVALIDPASSWORDID|Password or key
    // and/or id are incorrect"), kept for the state and the log; "" when none came.
    QString words;
    // Failing: a try before the next due tick may help (not for a certificate or a bad URL).
    bool retry = false;
    // Failing: the service said the station sent too soon; with the wait it named, if any.
    bool tooSoon = false;
    std::optional<std::chrono::seconds> retryAfter;

    // What came back, in the transport's own terms, for the history: "HTTP 200", "no
    // answer: host not found", "login answered", "3 messages confirmed".
    QString transfer;
    // Something came back (whole or broken off), shown in the reply boxes as answer.
    bool answered = false;
    QByteArray answer;
    // An HTTP answer's status ("Erreur HTTP 503 at ..."); none for the other transports.
    std::optional<int> httpStatus;
    // Why no whole answer came back, for the log (a URL shows scheme, host and path only);
    // "" for a whole answer, so an answer with an error is one that broke off.
    QString error;

    // The reply file of an HTTP request: where, whether it holds exactly the answer, why
    // not, and the same for the status line (" - reply file not written: ...").
    QString filePath;
    bool fileWritten = false;
    QString fileError;
    QString fileNote;
};

// An outcome of kind with reason (and nothing that came back).
Outcome Make(Kind kind, const QString& reason = {});

}  // namespace upload_outcome

Q_DECLARE_METATYPE(upload_outcome::Outcome)
