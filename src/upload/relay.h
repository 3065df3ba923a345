// The running relay: settings record, snapshot, send cycle and the two timers. The window
// (or a console front end) only connects to its signals and calls its operations.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>

#include "clock.h"
#include "http_request.h"
#include "profile_files.h"
#include "scheduler.h"
#include "send_cycle.h"
#include "snapshot.h"

namespace relay {

// What loading the settings found; the window acts on it.
struct InitResult {
    bool openSettingsDialog = false;  // TInterval missing or not a usable number
    bool complete = false;            // Pathcurrdat, ID and PASSWORD all known
    int autoSendingState = 0;         // check box state from AutoSending: 1 only for "1"
};

class Relay : public QObject {
    Q_OBJECT
  public:
    Relay(lire_currdat::Places places, Module1::Clock& clock, QObject* parent = nullptr);

    const lire_currdat::Places& places() const { return places_; }
    // The process-wide settings record; TInterval starts as "60".
    lire_currdat::Settings& settings() { return settings_; }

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
    // One send cycle with the last composed request; false while one is under way.
    bool Envoi();
    // One tick of the scheduler (the timer calls it; tests may too).
    void Tick();

    const std::string& sendingString() const { return sendingString_; }
    scheduler::TickSchedule& schedule() { return schedule_; }
    std::uint32_t heartbeatColour() const { return heartbeat_; }
    send_cycle::SendCycle& sendCycle() { return sendCycle_; }
    QTimer& timerEnvoi() { return timerEnvoi_; }
    QTimer& timerEfface() { return timerEfface_; }

  signals:
    void snapshotTaken(const snapshot::Snapshot& snapshot);
    void status(const QString& text);
    void progress(ModuleWinInet::ProgressStep step);
    void progressErased();
    void showWindowRequested();
    void replyShown(const QString& full, const QString& first);
    void heartbeat(std::uint32_t rgb);
    void cycleFinished(const ModuleWinInet::RequestOutcome& outcome);

  private:
    snapshot::UploadTarget Target() const;

    lire_currdat::Places places_;
    Module1::Clock& clock_;
    lire_currdat::Settings settings_;
    std::string sendingString_;
    std::string autoSendingText_;
    scheduler::TickSchedule schedule_;
    std::uint32_t heartbeat_ = scheduler::kHeartbeatDark;
    send_cycle::SendCycle sendCycle_;
    QTimer timerEnvoi_;
    QTimer timerEfface_;
};

}  // namespace relay

Q_DECLARE_METATYPE(snapshot::Snapshot)
