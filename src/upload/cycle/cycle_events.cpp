#include "cycle/cycle_events.h"

#include <QDateTime>
#include <QLocale>

#include "transport/log_text.h"

namespace cycle_events {
namespace {

using send_guards::Reason;
using Result = upload_outcome::Kind;

// A time format without its time zone letters ('t' outside quotes) and their blanks.
QString WithoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out.simplified();
}

bool TwoHundreds(int status) { return status >= 200 && status < 300; }

QString EndedWords(const Event& e) {
    const upload_outcome::Outcome& o = e.outcome;
    QString words;
    if (o.kind == Result::Accepted)
        words = QStringLiteral("Request OK at ") + e.at;
    else if (!o.answered)
        words = QStringLiteral("Erreur URL at ") + e.at;
    else if (!o.error.isEmpty())
        // The answer broke off: what came is shown, not judged whole.
        return QStringLiteral("File Error") + o.fileNote;
    else if (o.httpStatus && !TwoHundreds(*o.httpStatus))
        words = QStringLiteral("Erreur HTTP %1 at ").arg(*o.httpStatus) + e.at;
    else
        // Got through, but not taken: the service's own error.
        words = QStringLiteral("Erreur %1 at ").arg(e.service) + e.at;
    return words + o.fileNote;
}

QString HeldBackWords(const Event& e) {
    switch (e.guard) {
        case Reason::NoStationData:
            return QStringLiteral("No station data at ") + e.at;
        case Reason::SettingsRefused:
            return QStringLiteral("Settings refused at ") + e.at;
        case Reason::StationAhead:
            return QStringLiteral("Not sent at %1: station time is ahead of this computer's clock")
                .arg(e.at);
        case Reason::AlreadyTaken:
            return QStringLiteral("No new station data since ") + e.text;
        case Reason::StationDataTooOld:
            return QStringLiteral("Station data too old at ") + e.at;
        case Reason::OwnInterval:
            return QStringLiteral("Not sent: the service takes one reading every %1 min").arg(e.text);
        case Reason::PausedAfterRefusal:
            return QStringLiteral("Not sent: refused lately, next try at ") + e.text;
        case Reason::Busy:
            return QStringLiteral("Previous request still running at ") + e.at;
        case Reason::Off:
        case Reason::None:
            break;
    }
    return {};
}

}  // namespace

QString StatusDateTime(const QLocale& locale, const QDateTime& moment) {
    return locale.toString(moment.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(moment.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString StatusDateTime() {
    // A cycle tells several events within the same second: the local conversion (which
    // has the C library look at the zone file again) and the formatting are done once a
    // second. A zone's offset changes only on a whole second.
    thread_local qint64 cachedSecond = -1;
    thread_local QLocale cachedLocale;
    thread_local bool showsMilliseconds = false;
    thread_local QString cached;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    const QLocale locale = QLocale::system();
    if (locale != cachedLocale || cachedSecond == -1) {
        showsMilliseconds = locale.timeFormat(QLocale::LongFormat).contains(u'z');
        cachedLocale = locale;
        cachedSecond = -1;
    }
    if (showsMilliseconds) return StatusDateTime(locale, QDateTime::fromMSecsSinceEpoch(now));
    if (second != cachedSecond) {
        cached = StatusDateTime(locale, QDateTime::fromMSecsSinceEpoch(now));
        cachedSecond = second;
    }
    return cached;
}

QString StepWords(upload_transport::Step step) {
    return step == upload_transport::Step::Connected ? QStringLiteral("open internet OK")
                                                     : QStringLiteral("open URL OK");
}

QString StatusWords(const Event& e) {
    switch (e.kind) {
        case cycle_events::Kind::Step:
            return StepWords(e.step);
        case cycle_events::Kind::Ended:
            return e.catchUp ? QString() : EndedWords(e);
        case cycle_events::Kind::HeldBack:
            return HeldBackWords(e);
        case cycle_events::Kind::StillRunning:
            return QStringLiteral("Previous request still running at ") + e.at;
        case cycle_events::Kind::DryRun:
            return QStringLiteral("Demo: nothing sent at ") + e.at;
        case cycle_events::Kind::CatchUpStarted:
            return QStringLiteral("catch-up started: %1 observations missed").arg(e.count);
        case cycle_events::Kind::CatchUpLeft:
            return QStringLiteral("catching up: %1 observations left").arg(e.left);
        case cycle_events::Kind::CatchUpEnded:
            return QStringLiteral("catch-up ended: %1 sent, %2 left").arg(e.count).arg(e.left);
        case cycle_events::Kind::Sending:
        case cycle_events::Kind::StoreProblem:
        case cycle_events::Kind::StationQuiet:
        case cycle_events::Kind::StationBack:
            break;
    }
    return {};
}

Severity SeverityOf(const Event& e) {
    switch (e.kind) {
        case cycle_events::Kind::Step:
        case cycle_events::Kind::Sending:
        case cycle_events::Kind::CatchUpLeft:
            return Severity::Detail;
        case cycle_events::Kind::DryRun:
        case cycle_events::Kind::CatchUpStarted:
        case cycle_events::Kind::CatchUpEnded:
        case cycle_events::Kind::StationBack:
            return Severity::Info;
        case cycle_events::Kind::Ended:
            if (e.catchUp) return Severity::Detail;
            return e.outcome.kind == Result::Accepted ? Severity::Info : Severity::Warning;
        case cycle_events::Kind::HeldBack:
            // The service's own pace is no failure, nor an observation it has already: a
            // station that stopped is told once, as StationQuiet.
            return e.guard == Reason::OwnInterval || e.guard == Reason::AlreadyTaken
                       ? Severity::Info
                       : Severity::Warning;
        case cycle_events::Kind::StillRunning:
        case cycle_events::Kind::StoreProblem:
        case cycle_events::Kind::StationQuiet:
            return Severity::Warning;
    }
    return Severity::Warning;
}

QString ServicesLine(const station_health::ServiceState& state,
                     const upload_services::Description& service) {
    QString line = state.name + QStringLiteral(": ") + state.line;
    if (state.state == station_health::State::Refused)
        line += QStringLiteral(" (check %1)")
                    .arg(QString::fromStdString(upload_services::CredentialWords(service)));
    return line;
}

QList<Line> ConsoleLines(const Event& e, bool dryRun) {
    QList<Line> lines;
    const Severity severity = SeverityOf(e);
    switch (e.kind) {
        case cycle_events::Kind::Sending:
            // What a demo is for: the request it would have sent.
            lines.append({dryRun ? Severity::Info : Severity::Detail,
                          QStringLiteral("request ") + e.text});
            return lines;
        case cycle_events::Kind::StoreProblem:
        case cycle_events::Kind::StationQuiet:
            lines.append({severity, e.text});
            return lines;
        case cycle_events::Kind::StationBack:
            lines.append({severity, QStringLiteral("station data changing again (station time %1)")
                                        .arg(e.text)});
            return lines;
        case cycle_events::Kind::Ended:
            break;
        default:
            if (const QString words = StatusWords(e); !words.isEmpty())
                lines.append({severity, words});
            if (e.kind == cycle_events::Kind::HeldBack && e.guard == Reason::NoStationData)
                lines.append({Severity::Warning, QStringLiteral("no station data: ") + e.text});
            return lines;
    }
    const upload_outcome::Outcome& o = e.outcome;
    if (e.catchUp) {
        lines.append({Severity::Detail, QStringLiteral("caught up: %1").arg(
                                            upload_outcome::KindWords(o.kind))});
        return lines;
    }
    lines.append({severity, EndedWords(e)});
    if (!o.answered) {
        if (!o.error.isEmpty())
            lines.append({Severity::Warning, QStringLiteral("no answer: ") + o.error});
        return lines;
    }
    lines.append({Severity::Info, QStringLiteral("answer: ") + log_text::ForLog(o.words)});
    if (!o.error.isEmpty())
        lines.append({Severity::Warning, QStringLiteral("answer broken off: ") + o.error});
    if (!o.fileWritten && !o.filePath.isEmpty())
        lines.append({Severity::Warning, QStringLiteral("reply file not written: ") + o.filePath +
                                             QStringLiteral(": ") + o.fileError});
    return lines;
}

}  // namespace cycle_events
