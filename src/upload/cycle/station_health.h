// One service's health and state as the window, the tray, the console and the exit status
// read it: one line on the last outcome, the state it puts the service in and since when,
// an alert flag while that outcome is not "accepted", and a notice only when uploads start
// failing or are accepted again.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "clock.h"
#include "transport/outcome.h"

namespace station_health {

inline const QString kNothingSent = QStringLiteral("Nothing sent yet");

// A local time as the tip shows it: "HH:MM".
QString HoursMinutes(const wall_clock::TimeOfDay& time);
// The same, seconds after time.
QString HoursMinutesAfter(const wall_clock::TimeOfDay& time, std::int64_t seconds);

// Where a service stands.
enum class State {
    Off,          // not set up, or switched off
    NothingSent,  // set up, nothing tried yet
    Accepted,     // the last observation was taken
    Refused,      // the service will not take it: a setting to mend
    Failing,      // it did not arrive; a later try may pass
    HeldBack,     // nothing was sent: no station data, or a setting refused here
};

// The state's name as the window and the log show it ("accepted", "held back").
QString StateWords(State state);

// One service's state as everyone reads it.
struct ServiceState {
    QString name;
    State state = State::Off;
    QString since;       // "HH:MM" of the moment it entered the state; "" when none
    QString lastAnswer;  // the service's words in its last answer; "" when none
    QString line;        // the tray tip's line
    bool alert = false;  // the red mark
    // The last try's outcome: its kind, and whether a failure may pass on a later try.
    std::optional<upload_outcome::Kind> lastKind;
    bool lastRetry = false;
    int catchUpLeft = 0;  // missed observations still to send again
    QString nextTry;      // "HH:MM" a refused service is asked again; "" when not waiting
};

// The tray tip's health text: the one line of a single service, or one "name: line" per
// service that is on; "Nothing sent yet" when none is.
QString TipText(const QList<ServiceState>& states);
// True while any service that is on carries the alert.
bool AnyAlert(const QList<ServiceState>& states);

// A desktop notification to show once.
struct Notice {
    QString title;
    QString message;
};

class StationHealth {
  public:
    // Notices name the service ("Morvent: WOW uploads failing") when serviceName is set.
    void setServiceName(const QString& serviceName) { serviceName_ = serviceName; }

    // "Nothing sent yet", "Last upload accepted at HH:MM", "Refused at HH:MM: <first line
    // of the answer>" or "Failing since HH:MM: <reason>".
    const QString& line() const { return line_; }
    // True while the last outcome is not "accepted".
    bool alert() const { return alert_; }
    State state() const { return state_; }
    const QString& since() const { return since_; }
    const QString& lastAnswer() const { return lastAnswer_; }
    std::optional<upload_outcome::Kind> lastKind() const { return lastKind_; }
    bool lastRetry() const { return lastRetry_; }

    // Records one try that ended at local time hhmm ("HH:MM") with outcome: the service's
    // words as its last answer (when something came back), a refusal's words (or, without
    // any, its reason) or a failure's reason in the line. lastTry is true when no retry
    // follows it. Returns the notice to show, if any.
    std::optional<Notice> Record(const upload_outcome::Outcome& outcome, bool lastTry,
                                 const QString& hhmm);
    // A send that failed before any request, for reason.
    std::optional<Notice> RecordFailure(const QString& reason, bool lastTry, const QString& hhmm);
    // A send held back before any request (no station data, a setting refused): uploads
    // fail as for RecordFailure, and the state says nothing was sent.
    std::optional<Notice> RecordHeldBack(const QString& reason, const QString& hhmm);
    // A due send held back because the service has already taken this station time (at
    // stationHhmm, the station's clock). With warn (several intervals without new data) the
    // line asks whether the station's program runs, the alert shows and, once until an
    // acceptance, a notice is returned.
    std::optional<Notice> RecordUnchanged(const QString& stationHhmm, bool warn,
                                          const QString& hhmm);
    // The tries of one send were cut short (by the next due tick) after a failure: they
    // all failed. Returns the notice to show, if any.
    std::optional<Notice> TriesCutShort();

  private:
    std::optional<Notice> UploadsFailing();
    QString Title(const char* what) const;

    QString serviceName_;
    void Enter(State state, const QString& hhmm);
    std::optional<Notice> Failure(State state, const QString& reason, bool lastTry,
                                  const QString& hhmm);

    QString line_ = kNothingSent;
    bool alert_ = false;
    State state_ = State::NothingSent;
    QString since_;
    QString lastAnswer_;
    std::optional<upload_outcome::Kind> lastKind_;
    bool lastRetry_ = false;
    bool failing_ = false;           // the line is a "Failing since" one
    QString failingSince_;           // HH:MM of the first failure in a row
    bool failureAnnounced_ = false;  // the "failing" notice went out, "accepted" not yet
    bool unchangedAnnounced_ = false;  // the "unchanged" notice went out, "accepted" not yet
};

}  // namespace station_health
