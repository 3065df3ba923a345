#include "relay.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

#include "cycle/send_guards.h"
#include "cycle/service_schedule.h"
#include "cycle/stale_guard.h"
#include "services/upload_services.h"
#include "settings_keys.h"
#include "store_file.h"

namespace relay {

namespace {

constexpr int kEraserMilliseconds = 1500;
constexpr double kDefaultIntervalMinutes = 60;
constexpr std::int64_t kPruneEverySeconds = 3600;

}  // namespace

Relay::Relay(profile_files::Places places, wall_clock::Clock& clock, QObject* parent)
    : QObject(parent),
      places_(std::move(places)),
      clock_(clock),
      store_(store_file::Path(places_)) {
    settings_.TInterval = "60";
    schedule_.setCounter(scheduler::kStartCounter);

    timerEnvoi_.setInterval(tickMilliseconds_);
    connect(&timerEnvoi_, &QTimer::timeout, this, &Relay::Tick);
    timerEfface_.setInterval(kEraserMilliseconds);
    timerEfface_.setSingleShot(true);
    connect(&timerEfface_, &QTimer::timeout, this, &Relay::progressErased);
    rereadTimer_.setSingleShot(true);
    connect(&rereadTimer_, &QTimer::timeout, this, [this] {
        reading_->ReadAgain();
        ContinueReading();
    });

    for (const upload_services::Description& service : upload_services::kServices) {
        auto cycle =
            std::make_unique<service_cycle::ServiceCycle>(service, places_, clock_, &store_);
        connect(cycle.get(), &service_cycle::ServiceCycle::stateChanged, this, [this] {
            CheckStore();
            emit healthChanged(healthLine(), healthAlert());
        });
        connect(cycle.get(), &service_cycle::ServiceCycle::storeFailed, this, &Relay::CheckStore);
        connect(cycle.get(), &service_cycle::ServiceCycle::notify, this, &Relay::notify);
        services_.push_back(std::move(cycle));
    }
    // What the window shows is its own service's cycle.
    service_cycle::ServiceCycle& shown = primary();
    connect(&shown, &service_cycle::ServiceCycle::event, this,
            [this](const cycle_events::Event& event) {
                if (const QString words = cycle_events::StatusWords(event); !words.isEmpty())
                    emit status(words);
            });
    connect(&shown, &service_cycle::ServiceCycle::progress, this, &Relay::progress);
    connect(&shown, &service_cycle::ServiceCycle::showWindowRequested, this,
            &Relay::showWindowRequested);
    connect(&shown, &service_cycle::ServiceCycle::replyShown, this, &Relay::replyShown);
    connect(&shown, &service_cycle::ServiceCycle::requestEnded, this, [this](bool startEraser) {
        if (startEraser) timerEfface_.start();
    });
    connect(&shown, &service_cycle::ServiceCycle::tryEnded, this, &Relay::tryEnded);
}

InitResult Relay::LoadSettings() {
    InitResult result;
    // One read of the settings file for every value, and for the snapshot that follows
    // while the file stays as it was: stamped before it is read, so that a change during
    // the read makes the snapshot read it again.
    loadedStamp_ = profile_files::StampSettingsFile(places_);
    loadedFile_ = profile_files::ReadCfgText(places_);
    const profile_files::CfgText& file = *loadedFile_;
    result.unreadable = file.problem();
    const auto read = [&](const settings_keys::Key& key) {
        return file.Read(key, places_.keyFolder);
    };
    settings_.ID = read(settings_keys::ID);
    settings_.PASSWORD = read(settings_keys::PASSWORD);
    settings_.TInterval = read(settings_keys::TInterval);
    if (const auto minutes = scheduler::ParseInterval(settings_.TInterval)) {
        intervalMinutes_ = *minutes;
        // The fourth tick is due at the pace the ticks really follow, rapid updates too.
        schedule_.setCounter(scheduler::PresetCounter(service_schedule::TickIntervalMinutes(
            file.Value(settings_keys::RapidFire), *minutes)));
    } else {
        // Missing or unusable: the dialog asks again, the default keeps the ticks counting.
        result.openSettingsDialog = true;
        settings_.TInterval = "60";
        intervalMinutes_ = kDefaultIntervalMinutes;
    }
    autoSendingText_ = read(settings_keys::AutoSending);
    result.autoSendingState = scheduler::AutoSendingState(autoSendingText_);
    settings_.Pathcurrdat = read(settings_keys::Pathcurrdat);
    result.posTop = read(settings_keys::PosTop);
    result.posLeft = read(settings_keys::PosLeft);
    // What the window's own service's row requires.
    const upload_services::Description& own = upload_services::kServices.front();
    result.complete =
        upload_services::Missing(own, upload_services::Answers(own, file, places_.keyFolder))
            .empty();
    result.warning = profile_files::PlainSecretReadableByOthers(places_, file);
    // Values refused by their rows' rules (a value too long for a setting is refused, not
    // cut into another one).
    result.settingsProblem = result.unreadable;
    const std::string serviceProblem = LoadServiceSettings(file);
    // A store that cannot be opened is told of at the start, not at the first reading.
    CheckStore();
    if (result.settingsProblem.empty()) result.settingsProblem = serviceProblem;
    return result;
}

std::string Relay::LoadServiceSettings() {
    return LoadServiceSettings(profile_files::ReadCfgText(places_));
}

std::string Relay::LoadServiceSettings(const profile_files::CfgText& file) {
    const QString before = healthLine();
    rapidFire_ = file.Value(settings_keys::RapidFire);
    std::string problem;
    for (const auto& cycle : services_) {
        cycle->LoadSettings(file);
        if (cycle->enabled() && problem.empty()) problem = cycle->settingsProblem();
    }
    UpdateNames();
    // A service set up or left out changes the tip at once.
    if (healthLine() != before) emit healthChanged(healthLine(), healthAlert());
    return problem;
}

void Relay::UpdateNames() {
    // Notices name the window's service once there is more than one.
    int on = 0;
    for (const auto& cycle : services_) on += cycle->enabled() ? 1 : 0;
    primary().setNamedInNotices(on > 1);
    primary().setAnnouncesStationData(true);
}

void Relay::Arm() {
    if (!timerEnvoi_.isActive()) timerEnvoi_.start();
}

void Relay::setTickMilliseconds(int milliseconds) {
    tickMilliseconds_ = milliseconds;
    timerEnvoi_.setInterval(milliseconds);
}

void Relay::ArmUntilDue() {
    if (timerEnvoi_.isActive()) return;
    disconnect(&timerEnvoi_, &QTimer::timeout, this, &Relay::Tick);
    connect(&timerEnvoi_, &QTimer::timeout, this, &Relay::WakeWhenDue);
    timerEnvoi_.setSingleShot(true);
    SleepUntilDue();
}

void Relay::SleepUntilDue() {
    // A tick is due once the counter, one more each second, reaches interval x 60 - 2.
    const double threshold =
        service_schedule::TickIntervalMinutes(rapidFire_, intervalMinutes_) * 60 - 2;
    const double ahead = std::ceil(threshold - static_cast<double>(schedule_.counter()));
    sleptTicks_ = static_cast<int>(std::clamp(ahead, 1.0, 24.0 * 3600));
    timerEnvoi_.start(sleptTicks_ * tickMilliseconds_);
}

void Relay::WakeWhenDue() {
    // The ticks slept through count as the one-second timer would have counted them.
    schedule_.setCounter(schedule_.counter() + sleptTicks_ - 1);
    Tick();
    SleepUntilDue();
}

ini::WriteStatus Relay::SetAutoSending(bool ticked) {
    autoSendingText_ = ticked ? "1" : "0";
    return profile_files::WriteCfg(places_, settings_keys::AutoSending, autoSendingText_);
}

void Relay::Lire(std::function<void()> then) {
    if (then) afterReading_.push_back(std::move(then));
    if (reading_) return;  // the read under way serves this one too
    // A file caught in the middle of a rewrite is read again a moment later, a few times.
    constexpr int kRereads = 4;
    reading_.emplace(settings_.Pathcurrdat, kRereads);
    ContinueReading();
}

void Relay::ContinueReading() {
    if (!reading_->settled()) {
        rereadTimer_.start(rereadPauseMs_);
        return;
    }
    snapshot::Snapshot taken = reading_->Take(clock_);
    reading_.reset();
    TakeSnapshot(std::move(taken));
    for (const auto& then : std::exchange(afterReading_, {})) then();
}

void Relay::TakeSnapshot(snapshot::Snapshot taken) {
    // One read of the settings file for every service, at every snapshot.
    const profile_files::CfgText file = SettingsForSnapshot();
    rapidFire_ = file.Value(settings_keys::RapidFire);
    for (const auto& cycle : services_) cycle->TakeSnapshot(taken, file, intervalMinutes_);
    KeepObservation(taken, file);
    // A value no station measures is left out of every request: said once, when it starts.
    for (const std::string& why : snapshot::NewlyLeftOut(lastTaken_, taken))
        emit valueLeftOut(QString::fromStdString(why));
    lastTaken_ = taken;
    noStationData_ = taken.noStationData;
    taken.requestComposed = primary().requestComposed();
    if (taken.requestComposed) taken.displayRequest = primary().displayRequest();
    emit snapshotTaken(taken);
}

profile_files::CfgText Relay::SettingsAsLoaded() const {
    if (loadedFile_ && loadedStamp_ && profile_files::StampSettingsFile(places_) == loadedStamp_)
        return *loadedFile_;
    return profile_files::ReadCfgText(places_);
}

profile_files::CfgText Relay::SettingsForSnapshot() {
    profile_files::CfgText file = SettingsAsLoaded();
    // Only the first: a stamp cannot tell two quick edits of the same size apart, so every
    // later snapshot reads the file.
    loadedFile_.reset();
    loadedStamp_.reset();
    return file;
}

void Relay::setDryRun(bool dryRun) {
    dryRun_ = dryRun;
    for (const auto& cycle : services_) cycle->setDryRun(dryRun);
}

void Relay::KeepObservation(const snapshot::Snapshot& taken, const profile_files::CfgText& file) {
    if (dryRun_) return;
    const std::optional<std::int64_t> station =
        stale_guard::StationEpochSeconds(taken.values.stationTime);
    if (!taken.noStationData.empty() || !station) return;
    const std::int64_t now = clock_.NowUtcSeconds();
    // A time ahead of the clock (a wrong year on the console) would stand as the newest
    // reading and the start of every window: it is held, not kept.
    if (send_guards::StationAhead(station, now)) return;
    // A full disk freed, a folder made writable: the history goes on.
    if (!store_.usable()) store_.Reopen();
    if (store_.AddObservation({*station, now, taken.values})) storeWarned_ = false;
    const std::int64_t monotonic = clock_.MonotonicMilliseconds();
    if (!lastPruneMs_ || monotonic - *lastPruneMs_ >= kPruneEverySeconds * 1000) {
        const std::int64_t keep =
            std::int64_t{file.WholeNumber(settings_keys::HistoryDays, 1, upload_services::kMaxHistoryDays)} * 86400;
        // Counted back from the station's time unless the clock is behind it: a run with the
        // clock days ahead prunes nothing the station's own days still need.
        const std::int64_t newest = std::min(now, *station);
        if (store_.Prune(newest - keep, newest - keep)) lastPruneMs_ = monotonic;
    }
    CheckStore();
}

void Relay::CheckStore() {
    if (dryRun_) return;  // nothing is stored
    if (const std::string warning = store_.TakeWarning(); !warning.empty())
        emit storeWarning(QString::fromStdString(warning));
    // One word until the store takes an observation again.
    if (store_.problem().empty() || storeWarned_) return;
    storeWarned_ = true;
    emit storeWarning(QStringLiteral("History not kept: %1; uploads go on, without catching up")
                          .arg(QString::fromStdString(store_.problem())));
}

std::vector<send_guards::Reason> Relay::EnvoiOnce() {
    std::vector<send_guards::Reason> starts;
    for (const auto& cycle : services_) starts.push_back(cycle->SendNow(true));
    return starts;
}

void Relay::setRetryDelay(std::chrono::milliseconds delay) {
    for (const auto& cycle : services_) cycle->setRetryDelay(delay);
}

bool Relay::retryPending() const {
    for (const auto& cycle : services_)
        if (cycle->retryPending()) return true;
    return false;
}

bool Relay::Envoi() {
    bool started = false;
    for (const auto& cycle : services_) {
        const send_guards::Reason start = cycle->SendNow();
        if (cycle.get() == &primary()) started = start == send_guards::Reason::None;
    }
    return started;
}

void Relay::CutRetriesShort() {
    for (const auto& cycle : services_) cycle->CutRetriesShort();
}

QList<station_health::ServiceState> Relay::states() const {
    QList<station_health::ServiceState> states;
    for (const auto& cycle : services_) states.append(cycle->state());
    return states;
}

QString Relay::healthLine() const { return station_health::TipText(states()); }

bool Relay::healthAlert() const { return station_health::AnyAlert(states()); }

void Relay::AbandonRequests() {
    rereadTimer_.stop();
    reading_.reset();
    afterReading_.clear();
    for (const auto& cycle : services_) cycle->Stop();
}

void Relay::Tick() {
    heartbeat_ = scheduler::NextHeartbeatColour(heartbeat_);
    emit heartbeat(heartbeat_);
    // Rapid updates raise the pace of the ticks, never above one every few seconds.
    if (!schedule_.Tick(service_schedule::TickIntervalMinutes(rapidFire_, intervalMinutes_)))
        return;
    CutRetriesShort();
    Lire([this] {
        if (!scheduler::AutoSendingOn(autoSendingText_)) return;
        // Each service from the same snapshot, judged and guarded on its own.
        for (const auto& cycle : services_) cycle->SendDue();
    });
    schedule_.Reset();
}

}  // namespace relay
