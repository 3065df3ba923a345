#include "relay.h"

#include <QString>
#include <string_view>

#include "answer_judge.h"
#include "service_schedule.h"
#include "settings_keys.h"
#include "stale_guard.h"
#include "upload_host.h"
#include "upload_services.h"

namespace relay {

namespace {

constexpr int kTickMilliseconds = 1000;
constexpr int kEraserMilliseconds = 1500;
constexpr double kDefaultIntervalMinutes = 60;

// The first host setting that is no host, named by its key; "" when all are hosts.
std::string HostProblem(const settings_keys::Key& key, const std::string& value) {
    const std::string why = upload_host::HostProblem(value);
    return why.empty() ? why : std::string(key.section) + "/" + key.name + ": " + why;
}

}  // namespace

Relay::Relay(profile_files::Places places, wall_clock::Clock& clock, QObject* parent)
    : QObject(parent),
      places_(std::move(places)),
      clock_(clock),
      sendCycle_(places_.baseName, places_.replyFolder) {
    settings_.TInterval = "60";
    schedule_.setCounter(scheduler::kStartCounter);

    timerEnvoi_.setInterval(kTickMilliseconds);
    connect(&timerEnvoi_, &QTimer::timeout, this, &Relay::Tick);
    timerEfface_.setInterval(kEraserMilliseconds);
    timerEfface_.setSingleShot(true);
    connect(&timerEfface_, &QTimer::timeout, this, &Relay::progressErased);

    http_request::HttpRequest& request = sendCycle_.request();
    connect(&request, &http_request::HttpRequest::status, this, &Relay::status);
    connect(&request, &http_request::HttpRequest::progress, this, &Relay::progress);
    connect(&request, &http_request::HttpRequest::showWindowRequested, this,
            &Relay::showWindowRequested);
    connect(&request, &http_request::HttpRequest::ended, this,
            [this](const http_request::RequestOutcome&, bool startEraser) {
                if (startEraser) timerEfface_.start();
            });
    connect(&sendCycle_, &send_cycle::SendCycle::replyShown, this, &Relay::replyShown);
    connect(&sendCycle_, &send_cycle::SendCycle::finished, this, &Relay::OnCycleFinished);

    retryTimer_.setInterval(answer_judge::kRetryMilliseconds);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &Relay::Retry);

    for (const upload_services::Description& service : upload_services::kServices) {
        if (service.service == upload_services::Service::WUnderground) continue;
        auto runner = std::make_unique<service_runner::ServiceRunner>(service, places_, clock_);
        connect(runner.get(), &service_runner::ServiceRunner::healthChanged, this, [this] {
            UpdateTipLines();
            emit healthChanged(tipLines_, healthAlert());
        });
        connect(runner.get(), &service_runner::ServiceRunner::notify, this, &Relay::notify);
        others_.push_back(std::move(runner));
    }
}

InitResult Relay::LoadSettings() {
    InitResult result;
    settings_.ID = profile_files::ReadCfg(places_, settings_keys::ID);
    settings_.PASSWORD = profile_files::ReadCfg(places_, settings_keys::PASSWORD);
    settings_.TInterval = profile_files::ReadCfg(places_, settings_keys::TInterval);
    if (const auto minutes = scheduler::ParseInterval(settings_.TInterval)) {
        schedule_.setCounter(scheduler::PresetCounter(*minutes));
    } else {
        // Missing or unusable: the dialog asks again, the default keeps the ticks counting.
        result.openSettingsDialog = true;
        settings_.TInterval = "60";
    }
    autoSendingText_ = profile_files::ReadCfg(places_, settings_keys::AutoSending);
    result.autoSendingState = scheduler::AutoSendingState(autoSendingText_);
    settings_.Pathcurrdat = profile_files::ReadCfg(places_, settings_keys::Pathcurrdat);
    result.complete =
        !settings_.Pathcurrdat.empty() && !settings_.ID.empty() && !settings_.PASSWORD.empty();
    // Refused at the start, so the service's own host is never used in a wrong one's place.
    const profile_files::CfgText file = profile_files::ReadCfgText(places_);
    for (const settings_keys::Key& key : settings_keys::kHostKeys) {
        if (result.settingsProblem.empty())
            result.settingsProblem = HostProblem(key, file.Value(key));
    }
    settingsProblem_ = result.settingsProblem;
    for (const auto& other : others_) other->LoadSettings();
    // Notices name the service once there is more than one.
    health_.setServiceName(
        AnyOtherEnabled() ? QString::fromLatin1(upload_services::kServices[0].name) : QString());
    const QString before = tipLines_;
    UpdateTipLines();
    // A service set up or left out changes the tip at once.
    if (tipLines_ != before) emit healthChanged(tipLines_, healthAlert());
    return result;
}

void Relay::Arm() {
    if (!timerEnvoi_.isActive()) timerEnvoi_.start();
}

ini::WriteStatus Relay::SetAutoSending(bool ticked) {
    autoSendingText_ = ticked ? "1" : "0";
    return profile_files::WriteCfg(places_, settings_keys::AutoSending, autoSendingText_);
}

Relay::TickSettings Relay::ReadTickSettings() const {
    // One read of the file for all of them, at every snapshot.
    const profile_files::CfgText file = profile_files::ReadCfgText(places_);
    return TickSettings{
        file.Value(settings_keys::UploadScheme), file.Value(settings_keys::UploadHost),
        file.Value(settings_keys::MaxAgeMinutes), file.Value(settings_keys::RapidFire),
        file.Value(settings_keys::RapidFireHost)};
}

snapshot::UploadTarget Relay::Target(const TickSettings& read) const {
    snapshot::UploadTarget target;
    target.scheme = read.scheme;
    target.host = read.host;
    target.id = settings_.ID;
    target.password = settings_.PASSWORD;
    return target;
}

void Relay::ApplyRapidFire(snapshot::Snapshot& taken, const TickSettings& read) const {
    const double minutes =
        scheduler::ParseInterval(settings_.TInterval).value_or(kDefaultIntervalMinutes);
    const std::optional<int> seconds = service_schedule::RapidFireSeconds(read.rapidFire, minutes);
    if (!seconds || !taken.requestComposed) return;
    snapshot::UploadTarget target = Target(read);
    target.host = read.rapidFireHost;
    const upload_services::Description& wu = upload_services::kServices[0];
    taken.sendingString =
        upload_services::ComposeServiceRequest(wu, target, taken.values, false, seconds);
    taken.displayRequest =
        upload_services::ComposeServiceRequest(wu, target, taken.values, true, seconds);
}

void Relay::Lire() { TakeSnapshot(ReadTickSettings()); }

void Relay::TakeSnapshot(const TickSettings& read) {
    snapshot::Snapshot taken = snapshot::Lire(settings_.Pathcurrdat, Target(read), clock_);
    ApplyRapidFire(taken, read);
    for (const auto& other : others_) other->TakeValues(taken.values, taken.noStationData);
    if (taken.requestComposed) {
        sendingString_ = taken.sendingString;
        sendingStationTime_ = taken.values.stationTime;
    }
    noStationData_ = taken.noStationData;
    settingsProblem_ = HostProblem(settings_keys::UploadHost, read.host);
    if (settingsProblem_.empty())
        settingsProblem_ = HostProblem(settings_keys::RapidFireHost, read.rapidFireHost);
    snapshotSettings_ = read;
    emit snapshotTaken(taken);
}

void Relay::ReportNoStationData() {
    emit status(QStringLiteral("No station data at ") + http_request::StatusDateTime());
    const QString reason = QString::fromStdString(noStationData_);
    emit stationDataMissing(reason);
    const std::optional<station_health::Notice> notice =
        health_.RecordFailure(reason, true, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    UpdateTipLines();
    emit healthChanged(tipLines_, healthAlert());
    Announce(notice);
}

void Relay::ReportSettingsProblem() {
    emit status(QStringLiteral("Settings refused at ") + http_request::StatusDateTime());
    const std::optional<station_health::Notice> notice =
        health_.RecordFailure(QString::fromStdString(settingsProblem_), true,
                              station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    UpdateTipLines();
    emit healthChanged(tipLines_, healthAlert());
    Announce(notice);
}

Relay::OnceStart Relay::EnvoiOnce() {
    if (!noStationData_.empty()) {
        ReportNoStationData();
        return OnceStart::NoStationData;
    }
    if (HeldBackAsStale(ReadTickSettings().maxAgeMinutes)) return OnceStart::StationDataTooOld;
    return Envoi() ? OnceStart::Started : OnceStart::Busy;
}

void Relay::setRetryDelay(std::chrono::milliseconds delay) {
    retryTimer_.setInterval(static_cast<int>(delay.count()));
    for (const auto& other : others_) other->setRetryDelay(delay);
}

bool Relay::Envoi() {
    for (const auto& other : others_) other->SendNow();
    if (sendCycle_.busy()) {
        // Refused, but not without a word.
        emit status(QStringLiteral("Previous request still running at ") +
                    http_request::StatusDateTime());
        return false;
    }
    // The user's send takes over from the retries: no "failing" notice for the cut.
    retryTimer_.stop();
    if (!StartCycle()) return false;
    retriesLeft_ = answer_judge::kRetries;
    return true;
}

bool Relay::StartCycle() {
    // Nothing is sent as if it were an observation.
    if (!noStationData_.empty()) {
        ReportNoStationData();
        return false;
    }
    // Never to a host that is more than a host: the password would go elsewhere.
    if (!settingsProblem_.empty()) {
        ReportSettingsProblem();
        return false;
    }
    if (!sendCycle_.Envoi(sendingString_)) return false;
    sentStationTime_ = sendingStationTime_;
    return true;
}

void Relay::Retry() {
    // Sent afresh from the latest snapshot: a manual "Read" meanwhile is what goes.
    if (!StartCycle()) retriesLeft_ = 0;
}

void Relay::CutRetriesShort() {
    for (const auto& other : others_) other->CutRetriesShort();
    // A cycle still under way ends this send's tries as well.
    retriesLeft_ = 0;
    if (!retryTimer_.isActive()) return;
    retryTimer_.stop();
    Announce(health_.TriesCutShort());
}

bool Relay::HeldBackAsStale(const std::string& maxAgeMinutes) {
    const std::int32_t maxAge = stale_guard::ParseMaxAgeMinutes(maxAgeMinutes);
    if (!stale_guard::HoldsBack(maxAge, stale_guard::StationEpochSeconds(sendingStationTime_),
                                lastAcceptedStationSeconds_, clock_.NowUtcSeconds())) {
        return false;
    }
    emit status(QStringLiteral("Station data too old at ") + http_request::StatusDateTime());
    return true;
}

void Relay::SendDue() {
    if (sendCycle_.busy()) {
        // Sent with the latest snapshot once the running cycle has ended; one waits at most.
        dueSendWaiting_ = true;
        emit status(QStringLiteral("Previous request still running at ") +
                    http_request::StatusDateTime());
        return;
    }
    // The guard's setting as the file held it at the snapshot's one read.
    if (noStationData_.empty() && HeldBackAsStale(snapshotSettings_.maxAgeMinutes)) return;
    if (StartCycle()) retriesLeft_ = answer_judge::kRetries;
}

void Relay::OnCycleFinished(const http_request::RequestOutcome& outcome) {
    const answer_judge::Verdict verdict = answer_judge::JudgeAnswer(outcome);
    const bool retry = verdict == answer_judge::Verdict::PassingFailure && retriesLeft_ > 0;
    if (retry) {
        --retriesLeft_;
        retryTimer_.start();
    } else {
        retriesLeft_ = 0;
    }
    if (verdict == answer_judge::Verdict::Accepted)
        lastAcceptedStationSeconds_ = stale_guard::StationEpochSeconds(sentStationTime_);
    const std::optional<station_health::Notice> notice = health_.Record(
        verdict, outcome, !retry, station_health::HoursMinutes(clock_.LocalTimeOfDay()));
    UpdateTipLines();
    emit healthChanged(tipLines_, healthAlert());
    Announce(notice);
    emit cycleFinished(outcome);
    if (dueSendWaiting_ && !sendCycle_.busy()) {
        // The due send that met this cycle; it ends this cycle's retries as its tick would.
        dueSendWaiting_ = false;
        retryTimer_.stop();
        SendDue();
    }
}

void Relay::Announce(const std::optional<station_health::Notice>& notice) {
    if (notice) emit notify(notice->title, notice->message);
}

bool Relay::AnyOtherEnabled() const {
    for (const auto& other : others_) {
        if (other->enabled()) return true;
    }
    return false;
}

bool Relay::healthAlert() const {
    bool alert = health_.alert();
    for (const auto& other : others_) alert |= other->enabled() && other->healthAlert();
    return alert;
}

void Relay::UpdateTipLines() {
    if (!AnyOtherEnabled()) {
        tipLines_ = health_.line();
        return;
    }
    tipLines_ =
        QLatin1String(upload_services::kServices[0].name) + QStringLiteral(": ") + health_.line();
    for (const auto& other : others_) {
        if (!other->enabled()) continue;
        tipLines_ += u'\n' + QLatin1String(other->service().name) + QStringLiteral(": ") +
                     other->healthLine();
    }
}

void Relay::AbandonRequests() {
    retryTimer_.stop();
    retriesLeft_ = 0;
    sendCycle_.request().abort();
    for (const auto& other : others_) other->Stop();
}

void Relay::Tick() {
    heartbeat_ = scheduler::NextHeartbeatColour(heartbeat_);
    emit heartbeat(heartbeat_);
    const double minutes =
        scheduler::ParseInterval(settings_.TInterval).value_or(kDefaultIntervalMinutes);
    if (!schedule_.Tick(minutes)) return;
    CutRetriesShort();
    const TickSettings read = ReadTickSettings();
    TakeSnapshot(read);
    if (scheduler::AutoSendingOn(autoSendingText_)) {
        // Each service from the same snapshot, judged and guarded on its own.
        const std::int32_t maxAge = stale_guard::ParseMaxAgeMinutes(read.maxAgeMinutes);
        for (const auto& other : others_) other->SendDue(maxAge);
        SendDue();
    }
    schedule_.Reset();
}

}  // namespace relay
