#include "cycle/station_health.h"

namespace station_health {

QString HoursMinutes(const wall_clock::TimeOfDay& time) {
    return QStringLiteral("%1:%2")
        .arg(time.hour, 2, 10, QLatin1Char('0'))
        .arg(time.minute, 2, 10, QLatin1Char('0'));
}

QString HoursMinutesAfter(const wall_clock::TimeOfDay& time, std::int64_t seconds) {
    const std::int64_t minutes = (time.hour * 60 + time.minute) + (time.second + seconds + 59) / 60;
    const std::int64_t inDay = ((minutes % 1440) + 1440) % 1440;
    return HoursMinutes({static_cast<int>(inDay / 60), static_cast<int>(inDay % 60), 0});
}

namespace {

// Long enough for the service's words, short enough for a tray tip.
constexpr qsizetype kMaxAnswerShown = 100;

QString Shortened(const QString& text) {
    if (text.size() <= kMaxAnswerShown) return text;
    return text.left(kMaxAnswerShown - 1) + QChar(0x2026);
}

}  // namespace

QString StateWords(State state) {
    switch (state) {
        case State::Off:
            return QStringLiteral("off");
        case State::NothingSent:
            return QStringLiteral("nothing sent yet");
        case State::Accepted:
            return QStringLiteral("accepted");
        case State::Refused:
            return QStringLiteral("refused");
        case State::Failing:
            return QStringLiteral("failing");
        case State::HeldBack:
            return QStringLiteral("held back");
    }
    return {};
}

QString TipText(const QList<ServiceState>& states) {
    QList<const ServiceState*> on;
    for (const ServiceState& state : states)
        if (state.state != State::Off) on.append(&state);
    if (on.isEmpty()) return kNothingSent;
    if (on.size() == 1) return on.front()->line;
    QString text;
    for (const ServiceState* state : on) {
        if (!text.isEmpty()) text += u'\n';
        text += state->name + QStringLiteral(": ") + state->line;
    }
    return text;
}

bool AnyAlert(const QList<ServiceState>& states) {
    for (const ServiceState& state : states)
        if (state.state != State::Off && state.alert) return true;
    return false;
}

void StationHealth::Enter(State state, const QString& hhmm) {
    if (state_ != state) since_ = hhmm;
    state_ = state;
}

std::optional<Notice> StationHealth::Record(const upload_outcome::Outcome& outcome, bool lastTry,
                                            const QString& hhmm) {
    using upload_outcome::Kind;
    lastKind_ = outcome.kind;
    lastRetry_ = outcome.kind == Kind::Failing && outcome.retry;
    if (outcome.answered) lastAnswer_ = Shortened(outcome.words);
    switch (outcome.kind) {
        case Kind::Accepted: {
            Enter(State::Accepted, hhmm);
            unchangedAnnounced_ = false;
            line_ = QStringLiteral("Last upload accepted at ") + hhmm;
            alert_ = false;
            failing_ = false;
            if (!failureAnnounced_) return std::nullopt;
            failureAnnounced_ = false;
            return Notice{Title("uploads accepted again"), line_};
        }
        case Kind::Refused: {
            // A refusal by status alone still says which one.
            const QString words = outcome.words.isEmpty() ? outcome.reason : outcome.words;
            Enter(State::Refused, hhmm);
            line_ = QStringLiteral("Refused at ") + hhmm + QStringLiteral(": ") + Shortened(words);
            alert_ = true;
            failing_ = false;
            return UploadsFailing();  // never retried: this send is over
        }
        case Kind::Failing:
            break;
        case Kind::NotSent:
            return RecordHeldBack(outcome.reason, hhmm);
    }
    return RecordFailure(outcome.reason, lastTry, hhmm);
}

std::optional<Notice> StationHealth::RecordHeldBack(const QString& reason, const QString& hhmm) {
    return Failure(State::HeldBack, reason, true, hhmm);
}

std::optional<Notice> StationHealth::RecordFailure(const QString& reason, bool lastTry,
                                                   const QString& hhmm) {
    return Failure(State::Failing, reason, lastTry, hhmm);
}

std::optional<Notice> StationHealth::Failure(State state, const QString& reason, bool lastTry,
                                             const QString& hhmm) {
    if (!failing_) failingSince_ = hhmm;
    failing_ = true;
    Enter(state, hhmm);
    alert_ = true;
    line_ =
        QStringLiteral("Failing since ") + failingSince_ + QStringLiteral(": ") + Shortened(reason);
    if (!lastTry) return std::nullopt;
    return UploadsFailing();
}

std::optional<Notice> StationHealth::RecordUnchanged(const QString& stationHhmm, bool warn,
                                                     const QString& hhmm) {
    line_ = warn ? QStringLiteral("Station data unchanged since %1: is the station's program "
                                  "running?")
                       .arg(stationHhmm)
                 : QStringLiteral("No new station data since %1").arg(stationHhmm);
    alert_ = warn;
    failing_ = false;
    Enter(State::HeldBack, hhmm);
    if (!warn || unchangedAnnounced_) return std::nullopt;
    unchangedAnnounced_ = true;
    return Notice{Title("station data unchanged"), line_};
}

std::optional<Notice> StationHealth::TriesCutShort() {
    if (!alert_) return std::nullopt;
    return UploadsFailing();
}

std::optional<Notice> StationHealth::UploadsFailing() {
    if (failureAnnounced_) return std::nullopt;
    failureAnnounced_ = true;
    return Notice{Title("uploads failing"), line_};
}

QString StationHealth::Title(const char* what) const {
    const QString service = serviceName_.isEmpty() ? QString() : serviceName_ + u' ';
    return QStringLiteral("Morvent: ") + service + QLatin1String(what);
}

}  // namespace station_health
