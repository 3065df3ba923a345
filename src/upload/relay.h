// The running relay: settings record, snapshot, send cycle, the two timers, the retries of
// passing failures and the station's health. The window (or a console front end) only
// connects to its signals and calls its operations.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "http_request.h"
#include "profile_files.h"
#include "scheduler.h"
#include "send_cycle.h"
#include "service_runner.h"
#include "snapshot.h"
#include "station_health.h"

namespace relay {

// What loading the settings found; the window acts on it.
struct InitResult {
    bool openSettingsDialog = false;  // TInterval missing or not a usable number
    bool complete = false;            // Pathcurrdat, ID and PASSWORD all known
    int autoSendingState = 0;         // AutoSending's leading number, rounded; ticked when 1
    // A setting refused, naming its key (an upload host that is more than a host); nothing
    // is sent while it stands. "" when none.
    std::string settingsProblem;
};

class Relay : public QObject {
    Q_OBJECT
  public:
    Relay(profile_files::Places places, wall_clock::Clock& clock, QObject* parent = nullptr);

    const profile_files::Places& places() const { return places_; }
    // The process-wide settings record; TInterval starts as "60".
    profile_files::Settings& settings() { return settings_; }

    // Reads ID, PASSWORD, TInterval, AutoSending and Pathcurrdat into the record and
    // presets the counter from TInterval (an empty or unusable one becomes "60", the
    // counter is left alone and the dialog should open).
    InitResult LoadSettings();
    // Starts the one-second tick; nothing stops it afterwards.
    void Arm();
    bool armed() const { return timerEnvoi_.isActive(); }

    // The automatic-sending switch as the check box sets it; stored in the settings file.
    ini::WriteStatus SetAutoSending(bool ticked);
    const std::string& autoSendingText() const { return autoSendingText_; }

    // One snapshot: reads currdat.lst, composes sendingString, emits snapshotTaken.
    void Lire();
    // Why the last snapshot holds nothing to send ("" when it does): no send starts then,
    // on any path; the status says "No station data at ..." and the health turns failing.
    const std::string& noStationData() const { return noStationData_; }

    // How the one-shot run's send began.
    enum class OnceStart { Started, Busy, NoStationData, StationDataTooOld };
    // Envoi with the stale-data guard of a due tick in front (a one-shot run has no
    // accepted upload before it, so only the age counts).
    OnceStart EnvoiOnce();
    // A send asked for by hand (the window's "Sending", the console's one-shot run): cancels
    // pending retries and starts a cycle at once with the last composed request; a passing
    // failure is then retried. False while a cycle is under way ("Previous request still
    // running at ...").
    // Due ticks do not come through here: they also apply the stale-data guard.
    bool Envoi();
    // One tick of the scheduler (the timer calls it; tests may too). A due tick ends the
    // retries of the previous send, takes a snapshot and, with AutoSending on, sends.
    void Tick();

    // Delay between a passing failure and its retry, for every service (10 s; tests
    // shorten it).
    void setRetryDelay(std::chrono::milliseconds delay);
    bool retryPending() const { return retryTimer_.isActive(); }
    // The health for the tray tip: Weather Underground's line alone, or one line per
    // enabled service ("WU: ...", "WOW: ..."); the alert mark shows while any is failing.
    const QString& healthLine() const { return tipLines_; }
    bool healthAlert() const;

    // The services beside Weather Underground, enabled or not, in the order they are sent.
    const std::vector<std::unique_ptr<service_runner::ServiceRunner>>& otherServices() const {
        return others_;
    }
    // Abandons every request under way and every retry (a console run being stopped).
    void AbandonRequests();

    const std::string& sendingString() const { return sendingString_; }
    scheduler::TickSchedule& schedule() { return schedule_; }
    std::uint32_t heartbeatColour() const { return heartbeat_; }
    send_cycle::SendCycle& sendCycle() { return sendCycle_; }
    QTimer& timerEnvoi() { return timerEnvoi_; }
    QTimer& timerEfface() { return timerEfface_; }

  signals:
    void snapshotTaken(const snapshot::Snapshot& snapshot);
    void status(const QString& text);
    void progress(http_request::ProgressStep step);
    void progressErased();
    void showWindowRequested();
    void replyShown(const QString& full, const QString& first);
    void heartbeat(std::uint32_t rgb);
    // Emitted after the answer is judged, any retry planned and the health updated.
    void cycleFinished(const http_request::RequestOutcome& outcome);
    // The health line changed (after every judged cycle).
    void healthChanged(const QString& line, bool alert);
    // A desktop notification: uploads started failing, or are accepted again.
    void notify(const QString& title, const QString& message);

    // The reason of a snapshot without station data, as the log should give it.
    void stationDataMissing(const QString& reason);

  private:
    // The settings a snapshot and a due send need beyond the record, from one read of the
    // settings file.
    struct TickSettings {
        std::string scheme, host, maxAgeMinutes, rapidFire, rapidFireHost;
    };
    TickSettings ReadTickSettings() const;
    snapshot::UploadTarget Target(const TickSettings& read) const;
    void TakeSnapshot(const TickSettings& read);
    // True when the stale-data guard holds the last snapshot back (status already given).
    bool HeldBackAsStale(const std::string& maxAgeMinutes);
    // Status, log reason and health for a send that found no station data.
    void ReportNoStationData();
    // Status and health for a send refused because of a setting.
    void ReportSettingsProblem();
    // The due tick's send, unless the stale-data guard holds it back; one that meets a
    // running cycle waits for its end.
    void SendDue();
    // Starts a cycle with sendingString_; false while one is under way.
    bool StartCycle();
    void Retry();
    // Ends the retries of the previous send, as a due tick does.
    void CutRetriesShort();
    void OnCycleFinished(const http_request::RequestOutcome& outcome);
    void Announce(const std::optional<station_health::Notice>& notice);
    bool AnyOtherEnabled() const;
    void UpdateTipLines();
    // Weather Underground's rapid form for this snapshot, when it applies.
    void ApplyRapidFire(snapshot::Snapshot& taken, const TickSettings& read) const;

    profile_files::Places places_;
    wall_clock::Clock& clock_;
    profile_files::Settings settings_;
    std::string sendingString_;
    std::string sendingStationTime_;  // station time of the snapshot behind sendingString_
    std::string noStationData_;
    std::string settingsProblem_;    // an upload host refused at the last read
    TickSettings snapshotSettings_;  // as read for the last snapshot
    std::string sentStationTime_;    // the same for the cycle under way
    std::optional<std::int64_t> lastAcceptedStationSeconds_;
    std::string autoSendingText_;
    scheduler::TickSchedule schedule_;
    std::uint32_t heartbeat_ = scheduler::kHeartbeatDark;
    send_cycle::SendCycle sendCycle_;
    QTimer timerEnvoi_;
    QTimer timerEfface_;
    QTimer retryTimer_;
    int retriesLeft_ = 0;
    bool dueSendWaiting_ = false;  // a due send met a running cycle
    station_health::StationHealth health_;
    std::vector<std::unique_ptr<service_runner::ServiceRunner>> others_;
    QString tipLines_ = station_health::kNothingSent;
};

}  // namespace relay

Q_DECLARE_METATYPE(snapshot::Snapshot)
