#include "cycle/service_cycle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <algorithm>
#include <exception>

#include "cycle/service_schedule.h"
#include "cycle/stale_guard.h"
#include "display_text.h"
#include "transport/aprs_request.h"
#include "transport/http_request.h"
#include "transport/mqtt_publish.h"

namespace service_cycle {

namespace {

using send_guards::Reason;
using upload_outcome::Kind;
using upload_outcome::Outcome;
using upload_services::Description;

// Enough to tell a repeat from a new reading for days of rapid updates.
constexpr std::size_t kTakenKept = 100000;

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

// "HH:MM" of the station's own clock at stationSeconds.
QString StationHoursMinutes(std::int64_t stationSeconds) {
    const std::int64_t daySeconds = ((stationSeconds % 86400) + 86400) % 86400;
    return QStringLiteral("%1:%2")
        .arg(daySeconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(daySeconds / 60 % 60, 2, 10, QLatin1Char('0'));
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
      store_(store),
      enabled_(service.alwaysOn),
      request_(MakeTransport(service)),
      catchUp_(service.name, store) {
    health_.setServiceName(QLatin1String(service_.name));
    if (store_) {
        const observation_store::Remembered remembered = store_->Remember(service_.name);
        pacing_.setEarlierSend(remembered.lastSendUtcSeconds);
        catchUp_.setLookedBelow(remembered.lookedBelowStationSeconds);
        RestoreState();
    }
    // A missed observation sent again shows nothing of its steps: the live ones do.
    using upload_transport::Transport;
    connect(request_.get(), &Transport::step, this, [this](upload_transport::Step step) {
        if (missedUnderWay_ || !Heard()) return;
        cycle_events::Event e = NewEvent(cycle_events::Kind::Step);
        e.step = step;
        Tell(e);
    });
    connect(request_.get(), &Transport::progress, this, [this](upload_transport::ProgressStep step) {
        if (!missedUnderWay_) emit progress(step);
    });
    connect(request_.get(), &Transport::showWindowRequested, this,
            &ServiceCycle::showWindowRequested);
    connect(request_.get(), &Transport::ended, this, [this](const Outcome& outcome, bool startEraser) {
        if (missedUnderWay_) {
            OnMissedEnded(outcome);
            return;
        }
        emit requestEnded(startEraser);
        OnEnded(outcome);
    });
    catchUp_.setParent(this);
    connect(&catchUp_, &catch_up::CatchUp::due, this, &ServiceCycle::SendMissed);
    commitTimer_.setSingleShot(true);
    commitTimer_.setInterval(0);
    connect(&commitTimer_, &QTimer::timeout, this, &ServiceCycle::CommitDue);
    retryTimer_.setInterval(send_pacing::kRetryDelay);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        // Sent afresh from the latest snapshot: a manual "Read" meanwhile is what goes.
        if (busy()) return;
        const Reason reason = send_guards::Decide(Situation(), send_guards::Send::Retry);
        if (reason == Reason::None) {
            Open(true);
            return;
        }
        retriesLeft_ = 0;
        HoldBack(reason, send_guards::Send::Retry);
    });
}

ServiceCycle::~ServiceCycle() { StorePending(); }

void ServiceCycle::RestoreState() {
    // The service as the last run left it: a refusal the store records stays one after a
    // restart, until a send says otherwise.
    const std::optional<observation_store::Attempt> last = store_->LastAttempt(service_.name);
    if (!last) return;
    Outcome outcome;
    switch (last->result) {
        case observation_store::Result::Accepted:
            outcome.kind = Kind::Accepted;
            break;
        case observation_store::Result::Refused:
            outcome.kind = Kind::Refused;
            break;
        case observation_store::Result::Failing:
        case observation_store::Result::Other:
            outcome.kind = Kind::Failing;
            outcome.retry = last->result == observation_store::Result::Failing;
            break;
    }
    outcome.reason = QString::fromStdString(last->outcome);
    outcome.words = QString::fromStdString(last->answer);
    outcome.answered = !last->answer.empty();
    const QString at = QString::fromStdString(
        wall_clock::FormatEpochDate(clock_, "hh:nn", last->atUtcSeconds));
    health_.Record(outcome, true, at);
}

void ServiceCycle::LoadSettings(const profile_files::CfgText& file) {
    StorePending();
    id_ = file.Read(service_.id, places_.keyFolder);
    secret_ = service_.secret ? file.Read(*service_.secret, places_.keyFolder) : std::string();
    const bool was = enabled_;
    std::vector<std::string> answers = upload_services::Answers(service_, file, places_.keyFolder);
    enabled_ = upload_services::Enabled(
        service_, answers,
        service_.enabledSwitch ? file.Value(*service_.enabledSwitch) : std::string());
    // Mended credentials are tried at once, not after the pause of the refused ones.
    if (answers != answers_) pacing_.Resume(true);
    answers_ = std::move(answers);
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
    const bool moved = taken.values.stationTime != stationTime_;
    if (moved) unchangedDueSends_ = 0;
    stationTime_ = taken.values.stationTime;
    station_ = stale_guard::StationEpochSeconds(stationTime_);
    if (moved && quietTold_ && taken.noStationData.empty()) {
        quietTold_ = false;
        cycle_events::Event back = NewEvent(cycle_events::Kind::StationBack);
        back.text = StationHoursMinutes(
            snapshot::StationTimeToEpoch(stationTime_, 0).value_or(0));
        Tell(back);
    }
    noStationData_ = taken.noStationData;
    // Read at every snapshot, so a setting mended (or spoiled) in the file counts at once.
    settingsProblem_ = upload_services::SettingsProblem(service_, file);
    maxAgeMinutes_ = stale_guard::ParseMaxAgeMinutes(file.Value(settings_keys::MaxAgeMinutes));
    catchUpHours_ = file.WholeNumber(settings_keys::CatchUpHours, 0, upload_services::kMaxCatchUpHours);
    std::optional<double> own;
    if (service_.ownInterval)
        own = service_schedule::OwnIntervalMinutes(file.Value(*service_.ownInterval),
                                                   service_.ownInterval->defaultValue,
                                                   service_.ownIntervalMinimum);
    const std::string rapidFire = file.Value(settings_keys::RapidFire);
    const std::optional<int> rapidCadence = service_schedule::RapidFireSeconds(rapidFire, intervalMinutes);
    if (rapidCadence && !service_.rapidHost)
        own = std::max(own.value_or(0), service_schedule::kRapidCadenceFloorMinutes);
    pacing_.setOwnInterval(own);
    pacing_.setBaseInterval(std::max(
        own.value_or(0), service_schedule::TickIntervalMinutes(rapidFire, intervalMinutes)));

    upload_services::UploadTarget target{
        service_.scheme ? file.Value(*service_.scheme) : std::string(), file.Value(service_.host),
        id_, secret_, {}};
    for (std::size_t i = 0; i < service_.more.size(); ++i)
        if (service_.more[i]) target.more[i] = file.Read(*service_.more[i], places_.keyFolder);
    // How often it is sent, for the values' expiry where the service has one.
    target.sendsEveryMinutes = std::max(
        own.value_or(0), service_schedule::TickIntervalMinutes(rapidFire, intervalMinutes));
    std::optional<int> rapidSeconds;
    if (service_.rapidHost && rapidCadence) {
        rapidSeconds = rapidCadence;
        target.host = file.Value(*service_.rapidHost);
    }
    target_ = target;
    rapid_ = rapidSeconds.has_value();
    // HTTP's authority goes beside its URL, read before every request it opens; MQTT's is
    // part of its address line.
    if (service_.caFile)
        if (auto* http = qobject_cast<http_request::HttpRequest*>(request_.get()))
            http->setCaFile(QString::fromStdString(file.Value(*service_.caFile)));
    // A service that is off sends nothing and shows nothing: its request is made once it is
    // on (LoadSettings takes the snapshot again then). MQTT's discovery alone is a dozen
    // JSON documents at every snapshot.
    if (!enabled_) {
        sendingString_.clear();
        displayRequest_.clear();
        requestComposed_ = false;
        return;
    }
    try {
        std::string sending = upload_services::ComposeServiceRequest(service_, target, taken.values,
                                                                     false, rapidSeconds);
        std::string display = upload_services::ComposeServiceRequest(service_, target, taken.values,
                                                                     true, rapidSeconds);
        sendingString_ = std::move(sending);
        displayRequest_ = std::move(display);
        requestComposed_ = true;
    } catch (const std::exception&) {
        // Memory exhausted: the previous request stands.
        requestComposed_ = false;
    }
}

bool ServiceCycle::Heard() const {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ServiceCycle::event);
    return isSignalConnected(signal);
}

bool ServiceCycle::RepliesShown() const {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ServiceCycle::replyShown);
    return isSignalConnected(signal);
}

cycle_events::Event ServiceCycle::NewEvent(cycle_events::Kind kind) const {
    cycle_events::Event e;
    e.kind = kind;
    e.service = QLatin1String(service_.name);
    e.at = cycle_events::StatusDateTime();
    e.stationSeconds = station_;
    return e;
}

bool ServiceCycle::Taken(std::int64_t stationSeconds) const {
    if (takenHere_.count(stationSeconds)) return true;
    return store_ && store_->Taken(service_.name, stationSeconds);
}

send_guards::Situation ServiceCycle::Situation() const {
    send_guards::Situation s;
    s.enabled = enabled_;
    s.busy = busy();
    s.noStationData = noStationData_;
    s.settingsProblem = settingsProblem_;
    s.stationSeconds = station_;
    s.nowUtcSeconds = clock_.NowUtcSeconds();
    s.taken = station_ && Taken(*station_);
    s.maxAgeMinutes = maxAgeMinutes_;
    if (service_.maxAgeSeconds > 0) s.serviceMaxAgeSeconds = service_.maxAgeSeconds;
    s.ownIntervalPassed = pacing_.OwnIntervalPassed(Monotonic(), s.nowUtcSeconds);
    s.paused = pacing_.Paused(Monotonic());
    return s;
}

Reason ServiceCycle::SendDue() { return Send(send_guards::Send::Due); }

Reason ServiceCycle::SendNow(bool dueGuards) {
    return Send(dueGuards ? send_guards::Send::Once : send_guards::Send::ByHand);
}

Reason ServiceCycle::Send(send_guards::Send how) {
    StorePending();
    const bool byHand = how != send_guards::Send::Due;
    if (!enabled_) return Reason::Off;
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
        if (byHand || !busyTold_) Tell(NewEvent(cycle_events::Kind::StillRunning));
        busyTold_ = true;
        return Reason::Busy;
    }
    // The user's send takes over from the retries and any pause: no "failing" notice for the cut.
    if (byHand) {
        retryTimer_.stop();
        retriesLeft_ = 0;
        pacing_.Resume(false);
    }
    const Reason reason = send_guards::Decide(Situation(), how);
    if (reason != Reason::None) {
        HoldBack(reason, how);
        return reason;
    }
    aheadTold_ = false;
    if (dryRun_) {
        cycle_events::Event sending = NewEvent(cycle_events::Kind::Sending);
        sending.text = QString::fromStdString(displayRequest_);
        Tell(sending);
        Tell(NewEvent(cycle_events::Kind::DryRun));
        emit replyShown(kBlankReply, kBlankReply);
        return Reason::None;
    }
    Open(false);
    pacing_.Sent(Monotonic());
    if (store_) store_->RememberSend(service_.name, clock_.NowUtcSeconds());
    retriesLeft_ = send_pacing::kRetries;
    return Reason::None;
}

void ServiceCycle::RecordHeldBack(const QString& reason) {
    // Nothing was sent: no answer either, not the last one.
    emit replyShown(kBlankReply, kBlankReply);
    const std::optional<station_health::Notice> notice =
        health_.RecordHeldBack(reason, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    emit stateChanged();
    Announce(notice);
}

void ServiceCycle::HoldBack(Reason reason, send_guards::Send how) {
    cycle_events::Event e = NewEvent(cycle_events::Kind::HeldBack);
    e.guard = reason;
    switch (reason) {
        case Reason::NoStationData:
            e.text = QString::fromStdString(noStationData_);
            Tell(e);
            RecordHeldBack(e.text);
            return;
        case Reason::SettingsRefused:
            e.text = QString::fromStdString(settingsProblem_);
            Tell(e);
            RecordHeldBack(e.text);
            return;
        case Reason::StationAhead:
            // Once until the times are sane again: every tick would say the same.
            if (aheadTold_) return;
            aheadTold_ = true;
            Tell(e);
            RecordHeldBack(QStringLiteral("station time is ahead of this computer's clock"));
            return;
        case Reason::AlreadyTaken:
            HoldBackUnchanged();
            return;
        case Reason::StationDataTooOld:
            Tell(e);
            emit replyShown(kBlankReply, kBlankReply);
            return;
        case Reason::OwnInterval:
            // The service's own pace on due ticks is not worth a line; by hand it says why.
            if (how != send_guards::Send::ByHand) return;
            e.text = QString::number(pacing_.ownInterval().value_or(0));
            Tell(e);
            return;
        case Reason::PausedAfterRefusal:
            // The state line says when the next try comes.
        case Reason::Busy:
        case Reason::Off:
        case Reason::None:
            return;
    }
}

void ServiceCycle::HoldBackUnchanged() {
    // The station's own clock time of the observation, as the station's program shows it.
    const std::optional<std::int64_t> station = snapshot::StationTimeToEpoch(stationTime_, 0);
    const QString since = StationHoursMinutes(station.value_or(0));
    cycle_events::Event e = NewEvent(cycle_events::Kind::HeldBack);
    e.guard = Reason::AlreadyTaken;
    e.text = since;
    Tell(e);
    emit replyShown(kBlankReply, kBlankReply);
    // Three intervals without new data: the station's program may have stopped.
    constexpr int kUnchangedBeforeWarning = 3;
    const bool warn = ++unchangedDueSends_ >= kUnchangedBeforeWarning;
    const std::optional<station_health::Notice> notice = health_.RecordUnchanged(
        since, warn, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    emit stateChanged();
    if (!announcesStationData_ || !notice) return;
    Announce(notice);
    // The log says it once too, and once again when the station comes back.
    quietTold_ = true;
    cycle_events::Event quiet = NewEvent(cycle_events::Kind::StationQuiet);
    quiet.text = notice->message;
    Tell(quiet);
}

void ServiceCycle::Open(bool retry) {
    busyTold_ = false;
    emit replyShown(kBlankReply, kBlankReply);
    // A retry of the observation the last try sent: that try may have been stored.
    retryOfSameObservation_ = retry && sentStation_ == station_;
    sentStation_ = station_;
    if (Heard()) {
        cycle_events::Event sending = NewEvent(cycle_events::Kind::Sending);
        sending.text = QString::fromStdString(displayRequest_);
        Tell(sending);
    }
    // Taken now, so the request's end addresses this cycle's file even if the current
    // directory changes while it runs. The reply file keeps an HTTP answer; the other
    // kinds' lines go to the log.
    request_->Open(QString::fromStdString(sendingString_),
                   service_.transport == upload_services::Transport::Http
                       ? ReplyFilePath(places_.baseName, places_.replyFolder, service_)
                       : QString());
    // Made while the request is out: its answer, the first use of the folder, comes on a
    // later turn of the event loop. So is the last try's write.
    MakeReplyFolder(places_.replyFolder);
    CommitDue();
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

void ServiceCycle::Accepted(std::int64_t stationSeconds) {
    if (takenHere_.size() >= kTakenKept) takenHere_.erase(takenHere_.begin());
    takenHere_.insert(stationSeconds);
}

void ServiceCycle::OnEnded(Outcome outcome) {
    StorePending();
    // "Too soon" for the observation tried a moment ago: that try (which timed out here)
    // reached the service and was stored.
    if (service_.tooSoonWaits && retryOfSameObservation_ && outcome.tooSoon) {
        outcome.kind = Kind::Accepted;
        outcome.reason.clear();
    }
    if (Heard()) {
        cycle_events::Event ended = NewEvent(cycle_events::Kind::Ended);
        ended.stationSeconds = sentStation_;
        ended.outcome = outcome;
        Tell(ended);
    }
    // The answer this cycle received, from memory: a reply file that could not be
    // replaced may still hold an older answer, which must never pass for this one.
    if (outcome.answered && RepliesShown()) {
        const QByteArray& bytes = outcome.answer;
        const QString full = QString::fromStdString(
            display_text::ToDisplayUtf8(std::string_view(bytes.constData(), bytes.size())));
        emit replyShown(full, FirstCharacters(full));
    }
    const bool retry = retriesLeft_ > 0 && send_pacing::MayRetry(outcome, service_.tooSoonWaits);
    if (retry) {
        --retriesLeft_;
        retryTimer_.start();
    } else {
        retriesLeft_ = 0;
    }
    if (sentStation_) StoreAttempt(outcome, *sentStation_, false);
    pacing_.Judged(outcome.kind, Monotonic());
    if (outcome.tooSoon && outcome.retryAfter) pacing_.AskedToWait(*outcome.retryAfter, Monotonic());
    if (outcome.kind == Kind::Accepted) {
        if (sentStation_) Accepted(*sentStation_);
        unchangedDueSends_ = 0;
    }
    const std::optional<station_health::Notice> notice = health_.Record(
        outcome, !retry, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    emit stateChanged();
    Announce(notice);
    emit tryEnded(outcome);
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

observation_store::Attempt ServiceCycle::AttemptOf(const Outcome& outcome,
                                                   std::int64_t stationSeconds,
                                                   bool catchUp) const {
    observation_store::Attempt attempt;
    attempt.service = service_.name;
    attempt.stationSeconds = stationSeconds;
    attempt.atUtcSeconds = clock_.NowUtcSeconds();
    attempt.catchUp = catchUp;
    attempt.result = ResultOf(outcome);
    attempt.outcome = outcome.transfer.toStdString();
    attempt.answer = outcome.words.toStdString();
    return attempt;
}

void ServiceCycle::StoreAttempt(const Outcome& outcome, std::int64_t stationSeconds, bool catchUp) {
    if (!store_) return;
    // Written once the next request is out, or at the next turn of the event loop.
    store_->AddAttempt(AttemptOf(outcome, stationSeconds, catchUp),
                       observation_store::Store::Commit::Soon);
    commitTimer_.start();
}

void ServiceCycle::CommitDue() {
    if (store_ && store_->commitDue() && !store_->Flush()) emit storeFailed();
}

void ServiceCycle::StorePending() {
    if (!pendingAttempt_) return;
    const observation_store::Attempt attempt = std::move(*pendingAttempt_);
    pendingAttempt_.reset();
    if (store_) store_->AddAttempt(attempt);
}

std::chrono::milliseconds ServiceCycle::CatchUpPause() const {
    return service_.catchUpAtOwnPace && catchUpPace_.count() > 0
               ? catchUpPace_
               : pacing_.CatchUpPause(service_.catchUpAtOwnPace);
}

void ServiceCycle::CatchUp() {
    if (!store_ || catchUpHours_ == 0 || rapid_ || !enabled_ || !service_.takesPast) return;
    if (!catchUp_.underWay()) {
        StorePending();
        if (!sentStation_) return;
        // One per interval of station time is enough: every rapid sample is not needed.
        const double minutes =
            std::max({1.0, lastIntervalMinutes_, pacing_.ownInterval().value_or(0)});
        const int found = catchUp_.Begin(
            {*sentStation_, catchUpHours_, static_cast<std::int64_t>(minutes * 60)});
        if (found == 0) return;
        cycle_events::Event started = NewEvent(cycle_events::Kind::CatchUpStarted);
        started.count = found;
        Tell(started);
        emit stateChanged();
    }
    if (catchUp_.scheduled()) return;
    catchUp_.Schedule(CatchUpPause());
}

void ServiceCycle::SendMissed() {
    // A live send or its retry under way: its end resumes the catch-up.
    if (busy() || retryTimer_.isActive() || catchUp_.left() == 0) {
        StorePending();
        return;
    }
    if (!enabled_ || !settingsProblem_.empty()) {
        EndCatchUp();
        return;
    }
    const std::optional<observation_store::Observation> observation = catchUp_.Next();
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
    // Its answer comes on a later turn of the event loop, after this.
    StorePending();
    CommitDue();
}

void ServiceCycle::OnMissedEnded(const Outcome& outcome) {
    missedUnderWay_ = false;
    StorePending();
    if (store_) pendingAttempt_ = AttemptOf(outcome, missedStation_, true);
    if (outcome.tooSoon && outcome.retryAfter) pacing_.AskedToWait(*outcome.retryAfter, Monotonic());
    if (Heard()) {
        cycle_events::Event ended = NewEvent(cycle_events::Kind::Ended);
        ended.catchUp = true;
        ended.stationSeconds = missedStation_;
        ended.outcome = outcome;
        Tell(ended);
    }
    pacing_.Judged(outcome.kind, Monotonic());
    if (outcome.kind == Kind::Accepted) Accepted(missedStation_);
    const bool goOn = catchUp_.Judged(outcome.kind);
    if (dueWaiting_) {
        dueWaiting_ = false;
        SendDue();
    }
    if (!goOn) {
        EndCatchUp();
        return;
    }
    // A word every tenth, and for each of the last ten: a day's catch-up is not 1,440 lines.
    const int left = catchUp_.left();
    if (left <= 10 || left % 10 == 0) {
        // What reads the state may read the store too (its warnings, the history).
        StorePending();
        if (Heard()) {
            cycle_events::Event progress = NewEvent(cycle_events::Kind::CatchUpLeft);
            progress.left = left;
            Tell(progress);
        }
        emit stateChanged();
    }
    if (!busy()) CatchUp();
    // Kept back only while the next one is due at the very next turn.
    if (busy() || !catchUp_.scheduled() || CatchUpPause().count() != 0) StorePending();
}

void ServiceCycle::EndCatchUp() {
    StorePending();
    const std::optional<catch_up::CatchUp::Summary> summary = catchUp_.End();
    if (!summary) return;
    cycle_events::Event ended = NewEvent(cycle_events::Kind::CatchUpEnded);
    ended.count = summary->sent;
    ended.left = summary->left;
    Tell(ended);
    emit stateChanged();
    emit catchUpEnded(summary->sent, summary->left);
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
    if (const std::int64_t pauseMs = pacing_.PauseLeftMs(Monotonic()); enabled_ && pauseMs > 0) {
        state.nextTry = station_health::HoursMinutesAfter(clock_.LocalTimeOfDay(), pauseMs / 1000);
        state.line += QStringLiteral("; next try at ") + state.nextTry;
    }
    state.alert = health_.alert();
    state.lastKind = health_.lastKind();
    state.lastRetry = health_.lastRetry();
    return state;
}

}  // namespace service_cycle
