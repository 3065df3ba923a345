// The station's health as the tray shows it: one line on the last outcome, an alert flag
// while that outcome is not "accepted", and a notice only when uploads start failing or
// are accepted again.
#pragma once

#include <QString>
#include <optional>

#include "answer_judge.h"
#include "clock.h"
#include "http_request.h"

namespace station_health {

inline const QString kNothingSent = QStringLiteral("Nothing sent yet");

// A local time as the tip shows it: "HH:MM".
QString HoursMinutes(const wall_clock::TimeOfDay& time);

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

    // Records one judged cycle that ended at local time hhmm ("HH:MM"). lastTry is true
    // when no retry follows it; words are the service's words in a refusal (empty: the
    // answer's first line). Returns the notice to show, if any.
    std::optional<Notice> Record(answer_judge::Verdict verdict,
                                 const http_request::RequestOutcome& outcome, bool lastTry,
                                 const QString& hhmm, const QString& words = {});
    // A send that failed before any request, for reason (no station data...).
    std::optional<Notice> RecordFailure(const QString& reason, bool lastTry, const QString& hhmm);
    // The tries of one send were cut short (by the next due tick) after a failure: they
    // all failed. Returns the notice to show, if any.
    std::optional<Notice> TriesCutShort();

  private:
    std::optional<Notice> UploadsFailing();
    QString Title(const char* what) const;

    QString serviceName_;
    QString line_ = kNothingSent;
    bool alert_ = false;
    bool failing_ = false;           // the line is a "Failing since" one
    QString failingSince_;           // HH:MM of the first failure in a row
    bool failureAnnounced_ = false;  // the "failing" notice went out, "accepted" not yet
};

}  // namespace station_health
