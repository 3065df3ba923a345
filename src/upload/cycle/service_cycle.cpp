#include "cycle/service_cycle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "display_text.h"
#include "services/answer_judge.h"
#include "transport/aprs_request.h"
#include "transport/http_request.h"
#include "transport/mqtt_publish.h"
#include "scheduler.h"
#include "cycle/service_schedule.h"
#include "cycle/stale_guard.h"
#include "upload_host.h"

namespace service_cycle {

namespace {

using upload_outcome::Kind;
using upload_outcome::Outcome;
using upload_services::Description;

// The first characters of the answer, never cutting a surrogate pair in two.
QString FirstCharacters(const QString& text) {
    QString first = text.left(kShortReplyLength);
    if (first.size() == kShortReplyLength && first.back().isHighSurrogate())
        first = text.left(kShortReplyLength + 1);
    return first;
}

// A failure no retry mends (a certificate, a bad URL) is "not accepted" in the history.
observation_store::Result ResultOf(const Outcome& outcome) {
    switch (outcome.kind) {
        case Kind::Accepted:
            return observation_store::Result::Accepted;
        case Kind::Refused:
            return observation_store::Result::Refused;
        case Kind::Failing:
            return outcome.retry ? observation_store::Result::Failing
                                 : observation_store::Result::Other;
        case Kind::NotSent:
            break;
    }
    return observation_store::Result::Other;
}

// A state folder of the user's that a first run has not made yet: the user's only.
void MakeReplyFolder(const std::string& folder) {
    const QString path = QString::fromStdString(folder);
    if (!path.isEmpty() && !QFileInfo::exists(path) && QDir().mkpath(path))
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

std::unique_ptr<upload_transport::Transport> MakeTransport(const Description& service) {
    switch (service.transport) {
        case upload_services::Transport::Aprs:
            return std::make_unique<aprs_request::AprsRequest>();
        case upload_services::Transport::Mqtt:
            return std::make_unique<mqtt_publish::MqttPublish>();
        case upload_services::Transport::Http:
            break;
    }
    return std::make_unique<http_request::HttpRequest>(service.judge);
}

QString ReplyFilePath(const std::string& baseName, const std::string& folder,
                      const Description& service) {
    const QString in = folder.empty() ? QDir::currentPath() : QString::fromStdString(folder);
    return in + u'/' + QString::fromStdString(baseName) + QStringLiteral("log") +
           QLatin1String(service.replyTag) + QStringLiteral(".txt");
}

ServiceCycle::ServiceCycle(const Description& service, const profile_files::Places& places,
                           wall_clock::Clock& clock, observation_store::Store* store,
                           QObject* parent)
    : QObject(parent),
      service_(service),
      places_(places),
      clock_(clock),
      enabled_(service.alwaysOn),
      store_(store),
      request_(MakeTransport(service)) {
    health_.setServiceName(QLatin1String(service_.name));
    if (store_) {
        const observation_store::Remembered remembered = store_->Remember(service_.name);
        lastSendUtcSeconds_ = remembered.lastSendUtcSeconds;
        lastAcceptedStationSeconds_ = remembered.lastAcceptedStationSeconds;
    }
    // A missed observation sent again shows nothing of its steps: the live ones do.
    using upload_transport::Transport;
    connect(request_.get(), &Transport::status, this, [this](const QString& text) {
        if (!missedUnderWay_) emit status(text);
    });
    connect(request_.get(), &Transport::progress, this, [this](http_request::ProgressStep step) {
        if (!missedUnderWay_) emit progress(step);
    });
    connect(request_.get(), &Transport::showWindowRequested, this,
            &ServiceCycle::showWindowRequested);
    connect(request_.get(), &Transport::ended, this,
            [this](const Outcome& outcome, bool startEraser) {
                if (missedUnderWay_) {
                    OnMissedEnded(outcome);
                    return;
                }
                emit requestEnded(startEraser);
                OnEnded(outcome);
            });
    catchUpTimer_.setSingleShot(true);
    connect(&catchUpTimer_, &QTimer::timeout, this, &ServiceCycle::SendMissed);
    retryTimer_.setInterval(answer_judge::kRetryMilliseconds);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        // Sent afresh from the latest snapshot: a manual "Read" meanwhile is what goes.
        if (busy()) return;
        if (EveryTryGuards() == Start::Started)
            Open(true);
        else
            retriesLeft_ = 0;
    });
}

void ServiceCycle::LoadSettings(const profile_files::CfgText& file) {
    id_ = file.Read(service_.id, places_.keyFolder);
    secret_ = service_.secret ? file.Read(*service_.secret, places_.keyFolder) : std::string();
    const bool was = enabled_;
    const std::vector<std::string> answers =
        upload_services::Answers(service_, file, places_.keyFolder);
    enabled_ = upload_services::Enabled(
        service_, answers,
        service_.enabledSwitch ? file.Value(*service_.enabledSwitch) : std::string());
    settingsProblem_ = upload_services::SettingsProblem(service_, file);
    // What was missed before the service was on is not caught up.
    if (store_ && !dryRun_) store_->MarkOn(service_.name, enabled_, clock_.NowUtcSeconds());
    if (!enabled_) StopCatchUp();
    // New credentials or hosts go with the next send, not the snapshot's next read.
    if (lastSnapshot_) TakeSnapshot(*lastSnapshot_, file, lastIntervalMinutes_);
    if (was != enabled_) emit stateChanged();
}

void ServiceCycle::setNamedInNotices(bool named) {
    health_.setServiceName(named ? QString::fromLatin1(service_.name) : QString());
}

void ServiceCycle::TakeSnapshot(const snapshot::Snapshot& taken, const profile_files::CfgText& file,
                                double intervalMinutes) {
    if (!lastSnapshot_ || &taken != &*lastSnapshot_) {
        lastSnapshot_ = taken;
        lastIntervalMinutes_ = intervalMinutes;
    }
    if (taken.values.stationTime != stationTime_) unchangedDueSends_ = 0;
    stationTime_ = taken.values.stationTime;
    noStationData_ = taken.noStationData;
    // Read at every snapshot, so a setting mended (or spoiled) in the file counts at once.
    settingsProblem_ = upload_services::SettingsProblem(service_, file);
    maxAgeMinutes_ = stale_guard::ParseMaxAgeMinutes(file.Value(settings_keys::MaxAgeMinutes));
    catchUpHours_ = file.WholeNumber(settings_keys::CatchUpHours, 0, upload_services::kMaxCatchUpHours);
    ownIntervalMinutes_.reset();
    if (service_.ownInterval)
        ownIntervalMinutes_ = service_schedule::OwnIntervalMinutes(
            file.Value(*service_.ownInterval), service_.ownInterval->defaultValue,
            service_.ownIntervalMinimum);
    const std::optional<int> rapidCadence =
        service_schedule::RapidFireSeconds(file.Value(settings_keys::RapidFire), intervalMinutes);
    if (rapidCadence && !service_.rapidHost)
        ownIntervalMinutes_ = std::max(ownIntervalMinutes_.value_or(0),
                                       service_schedule::kRapidCadenceFloorMinutes);

    upload_services::UploadTarget target{
        service_.scheme ? file.Value(*service_.scheme) : std::string(), file.Value(service_.host),
        id_, secret_, {}};
    for (std::size_t i = 0; i < service_.more.size(); ++i)
        if (service_.more[i]) target.more[i] = file.Read(*service_.more[i], places_.keyFolder);
    std::optional<int> rapidSeconds;
    if (service_.rapidHost && rapidCadence) {
        rapidSeconds = rapidCadence;
        target.host = file.Value(*service_.rapidHost);
    }
    target_ = target;
    rapid_ = rapidSeconds.has_value();
    try {
        std::string sending = upload_services::ComposeServiceRequest(service_, target,
                                                                     taken.values, false,
                                                                     rapidSeconds);
        std::string display = upload_services::ComposeServiceRequest(service_, target,
                                                                     taken.values, true,
                                                                     rapidSeconds);
        sendingString_ = std::move(sending);
        displayRequest_ = std::move(display);
        requestComposed_ = true;
    } catch (const std::exception&) {
        // Memory exhausted: the previous request stands.
        requestComposed_ = false;
    }
}

QString ServiceCycle::Now() const { return http_request::StatusDateTime(); }

bool ServiceCycle::StaleHoldsBack() const {
    return stale_guard::HoldsBack(maxAgeMinutes_, stale_guard::StationEpochSeconds(stationTime_),
                                  lastAcceptedStationSeconds_, clock_.NowUtcSeconds());
}

Start ServiceCycle::SendDue() { return Send(false, true); }

Start ServiceCycle::SendNow(bool dueGuards) { return Send(true, dueGuards); }

bool ServiceCycle::AlreadyAccepted() const {
    const std::optional<std::int64_t> station = stale_guard::StationEpochSeconds(stationTime_);
    return station && station == lastAcceptedStationSeconds_;
}

void ServiceCycle::HoldBackUnchanged() {
    // The station's own clock time of the observation, as the station's program shows it.
    const std::optional<std::int64_t> station = snapshot::StationTimeToEpoch(stationTime_, 0);
    const std::int64_t daySeconds = station ? ((*station % 86400) + 86400) % 86400 : 0;
    const QString since = QStringLiteral("%1:%2")
                              .arg(daySeconds / 3600, 2, 10, QLatin1Char('0'))
                              .arg(daySeconds / 60 % 60, 2, 10, QLatin1Char('0'));
    emit status(QStringLiteral("No new station data since ") + since);
    emit replyShown(kBlankReply, kBlankReply);
    // Three intervals without new data: the station's program may have stopped.
    constexpr int kUnchangedBeforeWarning = 3;
    const bool warn = ++unchangedDueSends_ >= kUnchangedBeforeWarning;
    const std::optional<station_health::Notice> notice = health_.RecordUnchanged(
        since, warn, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    emit stateChanged();
    if (announcesStationData_) Announce(notice);
}

Start ServiceCycle::Send(bool byHand, bool dueGuards) {
    if (!enabled_) return Start::Off;
    // The user's send goes before a missed observation under way, which goes again later.
    if (byHand && missedUnderWay_) {
        request_->abort();
        missedUnderWay_ = false;
    }
    if (busy()) {
        // A due send goes with the latest snapshot once the running request has ended (one
        // waits at most); one by hand is refused, but not without a word. A request that
        // hangs is told of once, not at every tick.
        if (!byHand) dueWaiting_ = true;
        if (byHand || !busyTold_)
            emit status(QStringLiteral("Previous request still running at ") + Now());
        busyTold_ = true;
        return Start::Busy;
    }
    // The user's send takes over from the retries: no "failing" notice for the cut.
    if (byHand) {
        retryTimer_.stop();
        retriesLeft_ = 0;
    }
    if (const Start held = EveryTryGuards(); held != Start::Started) return held;
    if (dueGuards && AlreadyAccepted()) {
        HoldBackUnchanged();
        return Start::Unchanged;
    }
    if (dueGuards && StaleHoldsBack()) {
        emit status(QStringLiteral("Station data too old at ") + Now());
        emit replyShown(kBlankReply, kBlankReply);
        return Start::StationDataTooOld;
    }
    const std::int64_t now = clock_.NowUtcSeconds();
    if (ownIntervalMinutes_ &&
        !service_schedule::OwnIntervalPassed(lastSendUtcSeconds_, now, *ownIntervalMinutes_)) {
        // The service's own pace on due ticks is not worth a line; by hand it says why.
        if (byHand && !dueGuards)
            emit status(QStringLiteral("Not sent: the service takes one reading every %1 min")
                            .arg(*ownIntervalMinutes_));
        return Start::OwnInterval;
    }
    if (dryRun_) {
        emit requestStarted(QString::fromStdString(displayRequest_));
        emit status(QStringLiteral("Demo: nothing sent at ") + Now());
        emit replyShown(kBlankReply, kBlankReply);
        return Start::Started;
    }
    Open(false);
    lastSendUtcSeconds_ = now;
    if (store_) store_->RememberSend(service_.name, now);
    retriesLeft_ = answer_judge::kRetries;
    return Start::Started;
}

void ServiceCycle::HoldBack(const QString& statusWords, const QString& reason) {
    emit status(statusWords + Now());
    // Nothing was sent: no answer either, not the last one.
    emit replyShown(kBlankReply, kBlankReply);
    const std::optional<station_health::Notice> notice =
        health_.RecordHeldBack(reason, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    emit stateChanged();
    Announce(notice);
}

Start ServiceCycle::EveryTryGuards() {
    // Nothing is sent as if it were an observation.
    if (!noStationData_.empty()) {
        const QString reason = QString::fromStdString(noStationData_);
        emit stationDataMissing(reason);
        HoldBack(QStringLiteral("No station data at "), reason);
        return Start::NoStationData;
    }
    // Never to a host that is more than a host: the password would go elsewhere.
    if (!settingsProblem_.empty()) {
        HoldBack(QStringLiteral("Settings refused at "), QString::fromStdString(settingsProblem_));
        return Start::SettingsRefused;
    }
    return Start::Started;
}

void ServiceCycle::Open(bool retry) {
    busyTold_ = false;
    emit replyShown(kBlankReply, kBlankReply);
    // A retry of the observation the last try sent: that try may have been stored.
    retryOfSameObservation_ = retry && sentStationTime_ == stationTime_;
    sentStationTime_ = stationTime_;
    MakeReplyFolder(places_.replyFolder);
    emit requestStarted(QString::fromStdString(displayRequest_));
    // Taken now, so the request's end addresses this cycle's file even if the current
    // directory changes while it runs. The request replaces the file with the answer, or
    // deletes it when none comes.
    // The reply file keeps an HTTP answer; the other kinds' lines go to the log.
    request_->Open(QString::fromStdString(sendingString_),
                   service_.transport == upload_services::Transport::Http
                       ? ReplyFilePath(places_.baseName, places_.replyFolder, service_)
                       : QString());
}

void ServiceCycle::CutRetriesShort() {
    // A request still under way ends this send's tries as well.
    retriesLeft_ = 0;
    if (!retryTimer_.isActive()) return;
    retryTimer_.stop();
    Announce(health_.TriesCutShort());
}

void ServiceCycle::Stop() {
    StopCatchUp();
    retryTimer_.stop();
    retriesLeft_ = 0;
    dueWaiting_ = false;
    request_->abort();
}

void ServiceCycle::setRetryDelay(std::chrono::milliseconds delay) {
    retryTimer_.setInterval(static_cast<int>(delay.count()));
}

QString ServiceCycle::AnswerStatus(const Outcome& outcome) const {
    QString words;
    if (outcome.kind == Kind::Accepted)
        words = QStringLiteral("Request OK at ");
    else if (!outcome.httpStatus || (*outcome.httpStatus >= 200 && *outcome.httpStatus < 300))
        // Got through, but not taken: the service's own error.
        words = QStringLiteral("Erreur %1 at ").arg(QLatin1String(service_.name));
    else
        words = QStringLiteral("Erreur HTTP %1 at ").arg(*outcome.httpStatus);
    // The reply boxes show this answer, the file does not.
    return words + Now() + outcome.fileNote;
}

void ServiceCycle::OnEnded(Outcome outcome) {
    // "Too soon" for the observation tried a moment ago: that try (which timed out here)
    // reached the service and was stored.
    if (service_.tooSoonWaits && retryOfSameObservation_ && outcome.kind == Kind::Failing &&
        outcome.tooSoon) {
        outcome.kind = Kind::Accepted;
        outcome.reason.clear();
        outcome.retry = outcome.tooSoon = false;
    }
    // A whole answer (one that broke off has its error, and "File Error" said).
    if (outcome.answered && outcome.error.isEmpty()) emit status(AnswerStatus(outcome));
    // The answer this cycle received, from memory: a reply file that could not be
    // replaced may still hold an older answer, which must never pass for this one.
    if (outcome.answered) {
        const QByteArray& bytes = outcome.answer;
        const QString full = QString::fromStdString(
            display_text::ToDisplayUtf8(std::string_view(bytes.constData(), bytes.size())));
        emit replyShown(full, FirstCharacters(full));
    }
    const bool retry = retriesLeft_ > 0 && upload_services::MayRetry(service_, outcome);
    if (retry) {
        --retriesLeft_;
        retryTimer_.start();
    } else {
        retriesLeft_ = 0;
    }
    const std::optional<std::int64_t> sentStation =
        stale_guard::StationEpochSeconds(sentStationTime_);
    if (sentStation) StoreAttempt(outcome, *sentStation, false);
    if (outcome.kind == Kind::Accepted) {
        lastAcceptedStationSeconds_ = std::max(sentStation, lastAcceptedStationSeconds_);
        unchangedDueSends_ = 0;
    }
    const std::optional<station_health::Notice> notice = health_.Record(
        outcome, !retry, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    emit stateChanged();
    Announce(notice);
    emit cycleFinished(outcome);
    if (dueWaiting_ && !busy()) {
        // The due send that met this request; it ends this send's retries as its tick would.
        dueWaiting_ = false;
        retryTimer_.stop();
        SendDue();
    }
    if (busy() || retryTimer_.isActive()) return;
    // Live sends first: the missed ones go once the service takes the live one again.
    if (outcome.kind == Kind::Accepted)
        CatchUp();
    else
        EndCatchUp();
}

void ServiceCycle::StoreAttempt(const Outcome& outcome, std::int64_t stationSeconds,
                                bool catchUp) {
    if (!store_) return;
    observation_store::Attempt attempt;
    attempt.service = service_.name;
    attempt.stationSeconds = stationSeconds;
    attempt.atUtcSeconds = clock_.NowUtcSeconds();
    attempt.catchUp = catchUp;
    attempt.result = ResultOf(outcome);
    attempt.outcome = outcome.transfer.toStdString();
    if (outcome.answered) attempt.answer = outcome.words.toStdString();
    store_->AddAttempt(attempt);
}

void ServiceCycle::CatchUp() {
    if (!store_ || !store_->usable() || catchUpHours_ == 0 || rapid_ || !enabled_ ||
        !service_.takesPast)
        return;
    if (catchUpLeft() == 0) {
        const std::optional<std::int64_t> live = stale_guard::StationEpochSeconds(sentStationTime_);
        if (!live) return;
        // One per interval of station time is enough: every rapid sample is not needed.
        const double minutes = std::max({1.0, lastIntervalMinutes_, ownIntervalMinutes_.value_or(0)});
        observation_store::MissedQuery query;
        query.service = service_.name;
        query.fromStationSeconds = std::max(
            clock_.NowUtcSeconds() - std::int64_t{catchUpHours_} * 3600, lookedBelow_.value_or(0));
        query.beforeStationSeconds = *live;
        query.intervalSeconds = static_cast<std::int64_t>(minutes * 60);
        missed_ = store_->Missed(query);
        missedNext_ = 0;
        caughtUp_ = 0;
        missedBefore_ = *live;
        if (missed_.empty()) {
            lookedBelow_ = std::max(lookedBelow_.value_or(*live), *live);
            return;
        }
        emit status(QStringLiteral("catch-up started: %1 observations missed").arg(missed_.size()));
        emit stateChanged();
    }
    if (catchUpTimer_.isActive()) return;
    if (!service_.catchUpAtOwnPace) {
        // The next one at once, once this turn of the event loop is over.
        QMetaObject::invokeMethod(this, &ServiceCycle::SendMissed, Qt::QueuedConnection);
        return;
    }
    catchUpTimer_.start(catchUpPace_.count() > 0
                            ? catchUpPace_
                            : std::chrono::milliseconds(static_cast<std::int64_t>(
                                  ownIntervalMinutes_.value_or(1) * 60000)));
}

void ServiceCycle::SendMissed() {
    // A live send or its retry under way: its end resumes the catch-up.
    if (busy() || retryTimer_.isActive() || catchUpLeft() == 0) return;
    if (!enabled_ || !settingsProblem_.empty() || !store_->usable()) {
        EndCatchUp();
        return;
    }
    std::optional<observation_store::Observation> observation;
    // One pruned meanwhile is not there any more.
    while (catchUpLeft() > 0 && !(observation = store_->Find(missed_[missedNext_]))) ++missedNext_;
    if (!observation) {
        EndCatchUp();
        return;
    }
    std::string url;
    try {
        url = upload_services::ComposeServiceRequest(service_, target_, observation->values, false);
    } catch (const std::exception&) {
        EndCatchUp();
        return;
    }
    missedUnderWay_ = true;
    missedStation_ = observation->stationSeconds;
    request_->Open(QString::fromStdString(url), QString());
}

void ServiceCycle::OnMissedEnded(const Outcome& outcome) {
    missedUnderWay_ = false;
    StoreAttempt(outcome, missedStation_, true);
    if (outcome.kind == Kind::Accepted) {
        ++caughtUp_;
        lastAcceptedStationSeconds_ = std::max(lastAcceptedStationSeconds_, {missedStation_});
    }
    // A refusal is the service's word on that one observation: the next one goes. Any
    // other failure ends the catch-up until the service accepts again.
    const bool goOn = outcome.kind == Kind::Accepted || outcome.kind == Kind::Refused;
    if (goOn) ++missedNext_;
    if (dueWaiting_) {
        dueWaiting_ = false;
        SendDue();
    }
    if (!goOn || catchUpLeft() == 0) {
        EndCatchUp();
        return;
    }
    // A word every tenth, and for each of the last ten: a day's catch-up is not 1,440 lines.
    if (catchUpLeft() <= 10 || catchUpLeft() % 10 == 0) {
        emit status(QStringLiteral("catching up: %1 observations left").arg(catchUpLeft()));
        emit stateChanged();
    }
    if (!busy()) CatchUp();
}

void ServiceCycle::EndCatchUp() {
    catchUpTimer_.stop();
    if (missed_.empty()) return;
    const int sent = caughtUp_;
    const int left = catchUpLeft();
    // All of it went: nothing below its live one is missed any more.
    if (left == 0) lookedBelow_ = std::max(lookedBelow_.value_or(missedBefore_), missedBefore_);
    missed_.clear();
    missedNext_ = 0;
    caughtUp_ = 0;
    emit status(QStringLiteral("catch-up ended: %1 sent, %2 left").arg(sent).arg(left));
    emit stateChanged();
    emit catchUpEnded(sent, left);
}

void ServiceCycle::StopCatchUp() {
    if (missedUnderWay_) {
        request_->abort();
        missedUnderWay_ = false;
    }
    EndCatchUp();
}

void ServiceCycle::Announce(const std::optional<station_health::Notice>& notice) {
    if (notice) emit notify(notice->title, notice->message);
}

station_health::ServiceState ServiceCycle::state() const {
    station_health::ServiceState state;
    state.name = QLatin1String(service_.name);
    state.state = enabled_ ? health_.state() : station_health::State::Off;
    state.since = health_.since();
    state.lastAnswer = health_.lastAnswer();
    state.line = health_.line();
    state.catchUpLeft = catchUpLeft();
    if (state.catchUpLeft > 0)
        state.line += QStringLiteral("; catching up: %1 observations left").arg(state.catchUpLeft);
    state.alert = health_.alert();
    state.lastKind = health_.lastKind();
    state.lastRetry = health_.lastRetry();
    return state;
}

}  // namespace service_cycle
