#include "relay.h"

#include <string_view>

#include "settings_keys.h"

namespace relay {

namespace {

constexpr int kTickMilliseconds = 1000;
constexpr int kEraserMilliseconds = 1500;
constexpr double kDefaultIntervalMinutes = 60;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

Relay::Relay(lire_currdat::Places places, Module1::Clock& clock, QObject* parent)
    : QObject(parent), places_(std::move(places)), clock_(clock), sendCycle_(places_.baseName) {
    settings_.TInterval = "60";
    schedule_.setCounter(scheduler::kStartCounter);

    timerEnvoi_.setInterval(kTickMilliseconds);
    connect(&timerEnvoi_, &QTimer::timeout, this, &Relay::Tick);
    timerEfface_.setInterval(kEraserMilliseconds);
    timerEfface_.setSingleShot(true);
    connect(&timerEfface_, &QTimer::timeout, this, &Relay::progressErased);

    ModuleWinInet::HttpRequest& request = sendCycle_.request();
    connect(&request, &ModuleWinInet::HttpRequest::status, this, &Relay::status);
    connect(&request, &ModuleWinInet::HttpRequest::progress, this, &Relay::progress);
    connect(&request, &ModuleWinInet::HttpRequest::showWindowRequested, this,
            &Relay::showWindowRequested);
    connect(&request, &ModuleWinInet::HttpRequest::ended, this,
            [this](const ModuleWinInet::RequestOutcome&, bool startEraser) {
                if (startEraser) timerEfface_.start();
            });
    connect(&sendCycle_, &send_cycle::SendCycle::replyShown, this, &Relay::replyShown);
    connect(&sendCycle_, &send_cycle::SendCycle::finished, this, &Relay::cycleFinished);
}

InitResult Relay::LoadSettings() {
    InitResult result;
    settings_.ID = lire_currdat::ReadCfg(places_, settings_keys::ID);
    settings_.PASSWORD = lire_currdat::ReadCfg(places_, settings_keys::PASSWORD);
    settings_.TInterval = lire_currdat::ReadCfg(places_, settings_keys::TInterval);
    if (const auto minutes = scheduler::ParseInterval(settings_.TInterval)) {
        schedule_.setCounter(scheduler::PresetCounter(*minutes));
    } else {
        // Missing or unusable: the dialog asks again, the default keeps the ticks counting.
        result.openSettingsDialog = true;
        settings_.TInterval = "60";
    }
    autoSendingText_ = lire_currdat::ReadCfg(places_, settings_keys::AutoSending);
    result.autoSendingState = Trimmed(autoSendingText_) == "1" ? 1 : 0;
    settings_.Pathcurrdat = lire_currdat::ReadCfg(places_, settings_keys::Pathcurrdat);
    result.complete =
        !settings_.Pathcurrdat.empty() && !settings_.ID.empty() && !settings_.PASSWORD.empty();
    return result;
}

void Relay::Arm() {
    if (!timerEnvoi_.isActive()) timerEnvoi_.start();
}

ini::WriteStatus Relay::SetAutoSending(bool ticked) {
    autoSendingText_ = ticked ? "1" : "0";
    return lire_currdat::WriteCfg(places_, settings_keys::AutoSending, autoSendingText_);
}

snapshot::UploadTarget Relay::Target() const {
    snapshot::UploadTarget target;
    // Read at every snapshot, with the service's endpoint when the file names none.
    target.scheme = lire_currdat::ReadCfg(places_, settings_keys::UploadScheme);
    target.host = lire_currdat::ReadCfg(places_, settings_keys::UploadHost);
    target.id = settings_.ID;
    target.password = settings_.PASSWORD;
    return target;
}

void Relay::Lire() {
    const snapshot::Snapshot taken = snapshot::Lire(settings_.Pathcurrdat, Target(), clock_);
    if (taken.requestComposed) sendingString_ = taken.sendingString;
    emit snapshotTaken(taken);
}

bool Relay::Envoi() { return sendCycle_.Envoi(sendingString_); }

void Relay::Tick() {
    heartbeat_ = scheduler::NextHeartbeatColour(heartbeat_);
    emit heartbeat(heartbeat_);
    const double minutes =
        scheduler::ParseInterval(settings_.TInterval).value_or(kDefaultIntervalMinutes);
    if (!schedule_.Tick(minutes)) return;
    Lire();
    // A cycle still under way refuses the new one; the snapshot above still counts.
    if (Trimmed(autoSendingText_) == "1") Envoi();
    schedule_.Reset();
}

}  // namespace relay
