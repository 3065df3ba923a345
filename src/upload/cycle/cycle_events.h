// What a service's cycle tells, as typed events, and the one formatter that turns them into
// the window's status line and the console's lines with their priority. The priority comes
// from the event's kind and outcome, never from its words.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

#include "cycle/send_guards.h"
#include "cycle/station_health.h"
#include "services/upload_services.h"
#include "transport/outcome.h"
#include "transport/transport.h"

namespace cycle_events {

enum class Kind {
    Step,            // a step of the request under way (its words in text)
    Sending,         // a request went out (its masked form in text)
    Ended,           // a try ended (outcome)
    HeldBack,        // a guard held the send back (guard; text: its detail)
    StillRunning,    // a send met the service's request still under way
    DryRun,          // a demo or dry run: nothing sent
    CatchUpStarted,  // count missed observations to send again
    CatchUpLeft,     // left of them still to go
    CatchUpEnded,    // count sent, left remain
    StoreProblem,    // the tries cannot be kept (text: why)
    StationQuiet,    // the station's data stopped changing (text: the state's words)
    StationBack,     // it changes again (text: the station's "HH:MM")
};

// How much it matters, as a log's priority reads it.
enum class Severity { Error, Warning, Info, Detail };

struct Event {
    Kind kind = Kind::Step;
    QString service;   // the service's name ("WOW")
    QString at;        // the local date and time, as the status line shows it
    std::optional<std::int64_t> stationSeconds;
    upload_outcome::Outcome outcome;  // Ended
    send_guards::Reason guard = send_guards::Reason::None;  // HeldBack
    upload_transport::Step step = upload_transport::Step::Connected;  // Step
    QString text;
    bool catchUp = false;  // Ended: a missed observation sent again
    int count = 0;
    int left = 0;
};

// The current local date and time as the status line shows it (locale's short date,
// a blank, the time with seconds).
QString StatusDateTime();
// The same for a given locale and moment (the locale's time zone names left out).
QString StatusDateTime(const QLocale& locale, const QDateTime& moment);

// The words of a transport's step ("open internet OK", "open URL OK").
QString StepWords(upload_transport::Step step);

// The status line's words ("Request OK at ...", "Erreur HTTP 503 at ...", "No station data
// at ..."); "" for an event the status line does not show.
QString StatusWords(const Event& event);

// The services window's line of a service, as the status page shows it too: its name, its
// state's line and, after a refusal, what to check ("check the Station ID and the Password").
QString ServicesLine(const station_health::ServiceState& state,
                     const upload_services::Description& service);

// One console line.
struct Line {
    Severity severity;
    QString text;
};
// What the console writes for the event, without the service's name; none for an event
// it does not show.
QList<Line> ConsoleLines(const Event& event, bool dryRun = false);

// The severity of the event's first line.
Severity SeverityOf(const Event& event);

}  // namespace cycle_events
