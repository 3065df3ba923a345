// The running relay: the settings record, the snapshot, the two timers and one send cycle
// per service (Weather Underground first: the one the window shows). The relay takes the
// snapshots and fans them out; each service's cycle does the rest. The window (or a console
// front end) only connects to its signals and calls its operations.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "cycle/service_cycle.h"
#include "cycle/station_health.h"
#include "observation_store.h"
#include "profile_files.h"
#include "scheduler.h"
#include "snapshot.h"
#include "transport/http_request.h"
#include "transport/outcome.h"

namespace relay {

// What loading the settings found; the window acts on it.
struct InitResult {
    bool openSettingsDialog = false;  // TInterval missing or not a usable number
    bool complete = false;            // Pathcurrdat, ID and PASSWORD all known
    int autoSendingState = 0;         // AutoSending's leading number, rounded; ticked when 1
    // The first host setting of a service that is on and that is no host, naming its key;
    // nothing is sent to that service while it stands. "" when none.
    std::string settingsProblem;
    // The settings file is there but was not read (too large, unreadable): nothing can
    // start. "" when it was read or is not there.
    std::string unreadable;
    // Worth a word, not a stop: a password in the clear in a file others can read. "" when
    // none.
    std::string warning;
    // The window's stored position (Pos_Top, Pos_Left), from the same read.
    std::string posTop, posLeft;
};

class Relay : public QObject {
    Q_OBJECT
  public:
    Relay(profile_files::Places places, wall_clock::Clock& clock, QObject* parent = nullptr);

    const profile_files::Places& places() const { return places_; }
    wall_clock::Clock& clock() const { return clock_; }
    // The settings record as last loaded; TInterval starts as "60".
    const profile_files::Settings& settings() const { return settings_; }
    // The interval in minutes that the record's TInterval gives (60 when unusable).
    double intervalMinutes() const { return intervalMinutes_; }

    // Reads ID, PASSWORD, TInterval, AutoSending and Pathcurrdat into the record, each
    // service's credentials and host keys, and presets the counter from TInterval (an empty
    // or unusable one becomes "60", the counter is left alone and the dialog should open).
    InitResult LoadSettings();
    // Reads each service's credentials, switch and host keys again (the services dialog
    // saved them); the first refused setting of a service that is on, or "".
    std::string LoadServiceSettings();
    std::string LoadServiceSettings(const profile_files::CfgText& file);
    // The settings file as it is now: the text the last LoadSettings read while the file
    // has not changed since, so that what starts with it (the status page, the first
    // snapshot) does not read it again; read anew otherwise.
    profile_files::CfgText SettingsAsLoaded() const;
    // Starts the one-second tick; nothing stops it afterwards.
    void Arm();
    // For a run without a window: no heartbeat to show, so the relay sleeps until the next
    // due tick and counts the seconds it slept, one timer each time instead of one a
    // second. Seen from outside the ticks come as with Arm (the first 4 s after the start).
    void ArmUntilDue();
    // The length of a tick (1 s; tests shorten it).
    void setTickMilliseconds(int milliseconds);
    bool armed() const { return timerEnvoi_.isActive(); }

    // The automatic-sending switch as the check box sets it; stored in the settings file.
    ini::WriteStatus SetAutoSending(bool ticked);
    const std::string& autoSendingText() const { return autoSendingText_; }

    // One snapshot: reads currdat.lst, has every service compose its request, emits
    // snapshotTaken; then then() runs. A file caught in the middle of a rewrite is read
    // again on a timer, never in a sleep on this thread: the snapshot and then() come once
    // it reads whole (or the rereads are over). A Lire meanwhile waits for the same one.
    void Lire(std::function<void()> then = {});
    // True while a file caught in a rewrite waits to be read again.
    bool reading() const { return reading_.has_value(); }
    // Why the last snapshot holds nothing to send ("" when it does): no send starts then,
    // on any path; the status says "No station data at ..." and the state is held back.
    const std::string& noStationData() const { return noStationData_; }

    // The one-shot run's send: every service that is on, by hand, with the stale-data guard
    // in front (a one-shot run has no accepted upload before it, so only the age counts).
    // How each began, in the order of services().
    std::vector<send_guards::Reason> EnvoiOnce();
    // A send asked for by hand (the window's "Sending"): every service that is on cancels
    // its pending retries and sends at once with its last composed request; a passing
    // failure is then retried. False when the window's own service started nothing (its
    // request still under way: "Previous request still running at ...").
    // Due ticks do not come through here: they also apply the stale-data guard.
    bool Envoi();
    // One tick of the scheduler (the timer calls it; tests may too). A due tick ends the
    // retries of the previous send, takes a snapshot and, with AutoSending on, sends.
    void Tick();

    // The pause before a file caught in the middle of a rewrite is read again (250 ms).
    void setRereadPause(std::chrono::milliseconds pause) {
        rereadPauseMs_ = static_cast<int>(pause.count());
    }
    // Delay between a passing failure and its retry, for every service (10 s; tests
    // shorten it).
    void setRetryDelay(std::chrono::milliseconds delay);
    // True while any service waits to retry.
    bool retryPending() const;
    // The health for the tray tip: the line of the one service that is on, or one line per
    // service that is on ("WU: ...", "WOW: ..."); the alert mark shows while any is failing.
    QString healthLine() const;
    bool healthAlert() const;
    // Each service's state, in the order of services().
    QList<station_health::ServiceState> states() const;

    // Every service, on or not, in the order they are sent; the first is the window's.
    const std::vector<std::unique_ptr<service_cycle::ServiceCycle>>& services() const {
        return services_;
    }
    service_cycle::ServiceCycle& primary() const { return *services_.front(); }
    // A dry run (a demo, --dry-run): snapshots and requests as always, nothing sent, nothing
    // stored; call before LoadSettings.
    void setDryRun(bool dryRun);
    bool dryRun() const { return dryRun_; }
    // The history store: every observation read, every try and what each service accepted.
    observation_store::Store& store() { return store_; }
    // Abandons every request under way, every retry and a snapshot waiting to be read
    // again with what was to follow it (a console run being stopped).
    void AbandonRequests();

    // The window's service's last composed request (with the real password).
    const std::string& sendingString() const { return primary().sendingString(); }
    scheduler::TickSchedule& schedule() { return schedule_; }
    std::uint32_t heartbeatColour() const { return heartbeat_; }
    QTimer& timerEnvoi() { return timerEnvoi_; }
    QTimer& timerEfface() { return timerEfface_; }

  signals:
    // The snapshot, with the window's service's masked request in displayRequest.
    void snapshotTaken(const snapshot::Snapshot& snapshot);
    // The window's service: its status words, progress, reply displays and finished
    // cycles (every service's come from its own cycle).
    void status(const QString& text);
    void progress(upload_transport::ProgressStep step);
    void progressErased();
    void showWindowRequested();
    void replyShown(const QString& full, const QString& first);
    void tryEnded(const upload_outcome::Outcome& outcome);
    void heartbeat(std::uint32_t rgb);
    // The health line changed (after every change of a service's state).
    void healthChanged(const QString& line, bool alert);
    // A desktop notification: uploads of a service started failing, or are accepted again.
    void notify(const QString& title, const QString& message);
    // The history store cannot be written (once until it takes an observation again), or a
    // damaged one was moved aside.
    void storeWarning(const QString& text);
    // A value of currdat.lst that no station measures is left out from now on (why, naming
    // its entry); once until it is sane again.
    void valueLeftOut(const QString& why);

  private:
    // Reads again after the pause, or takes the snapshot once the read is settled.
    void ContinueReading();
    void TakeSnapshot(snapshot::Snapshot taken);
    // The settings file for a snapshot: the text LoadSettings read when the file has not
    // changed since (the first snapshot of a run), read anew otherwise.
    profile_files::CfgText SettingsForSnapshot();
    // Keeps the snapshot's observation in the history store; prunes it now and then.
    void KeepObservation(const snapshot::Snapshot& taken, const profile_files::CfgText& file);
    // Tells of a store that cannot be written, once.
    void CheckStore();
    // Sets the sleeping timer to the next due tick (ArmUntilDue), and wakes there.
    void SleepUntilDue();
    void WakeWhenDue();
    // Ends the retries of the previous send, as a due tick does.
    void CutRetriesShort();
    void UpdateNames();

    profile_files::Places places_;
    wall_clock::Clock& clock_;
    profile_files::Settings settings_;
    double intervalMinutes_ = 60;
    std::string rapidFire_;  // Morvent/RapidFire as last read
    // What LoadSettings read, and the file's stamp from before that read; for the next
    // snapshot only.
    std::optional<profile_files::CfgText> loadedFile_;
    std::optional<profile_files::SettingsStamp> loadedStamp_;
    // The pause before reading a file caught in the middle of a rewrite again.
    int rereadPauseMs_ = 250;
    std::optional<snapshot::WholeRead> reading_;
    std::vector<std::function<void()>> afterReading_;
    QTimer rereadTimer_;
    std::string noStationData_;
    snapshot::Snapshot lastTaken_;  // the snapshot before, for what is newly left out
    std::string autoSendingText_;
    scheduler::TickSchedule schedule_;
    std::uint32_t heartbeat_ = scheduler::kHeartbeatDark;
    QTimer timerEnvoi_;
    QTimer timerEfface_;
    int sleptTicks_ = 0;  // the ticks the sleeping timer stands for
    int tickMilliseconds_ = 1000;
    observation_store::Store store_;
    bool storeWarned_ = false;
    bool dryRun_ = false;
    std::optional<std::int64_t> lastPruneMs_;  // monotonic
    std::vector<std::unique_ptr<service_cycle::ServiceCycle>> services_;
};

}  // namespace relay

Q_DECLARE_METATYPE(snapshot::Snapshot)
