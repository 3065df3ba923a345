// The one send cycle, the same for every service: a composer of small parts with no rule of
// its own. It takes each snapshot's values and the settings read with them and composes the
// service's request; on a due tick or a send by hand it asks the guards (send_guards) with
// the pacing policy's answers (send_pacing), sends through the row's transport, keeps the
// try in the history store and the state (station_health), and hands what the service
// missed to the catch-up (catch_up). What happens is told as typed events (cycle_events).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "clock.h"
#include "cycle/catch_up.h"
#include "cycle/cycle_events.h"
#include "cycle/send_guards.h"
#include "cycle/send_pacing.h"
#include "cycle/station_health.h"
#include "observation_store.h"
#include "profile_files.h"
#include "services/upload_services.h"
#include "snapshot.h"
#include "transport/outcome.h"
#include "transport/transport.h"

namespace service_cycle {

// First characters of the answer shown in the short reply box.
inline constexpr int kShortReplyLength = 7;
inline const QString kBlankReply = QStringLiteral("-------");

// The transport of a row: HTTP(S) with the row's judge, APRS-IS or MQTT.
std::unique_ptr<upload_transport::Transport> MakeTransport(const upload_services::Description& service);

// The reply file of a service: base name + "log" + the service's tag + ".txt", in folder, or
// in the current directory when folder is "" ("morventlog.txt", "morventlog-wow.txt").
QString ReplyFilePath(const std::string& baseName, const std::string& folder,
                      const upload_services::Description& service);

class ServiceCycle : public QObject {
    Q_OBJECT
  public:
    // store keeps the tries and what was accepted across runs; without one (nullptr)
    // nothing is remembered and nothing caught up.
    ServiceCycle(const upload_services::Description& service, const profile_files::Places& places,
                 wall_clock::Clock& clock, observation_store::Store* store,
                 QObject* parent = nullptr);
    ~ServiceCycle() override;

    const upload_services::Description& service() const { return service_; }
    // Reads the credentials (whether the service takes part) and checks its settings; new
    // settings end a pause after a refusal.
    void LoadSettings(const profile_files::CfgText& file);
    bool enabled() const { return enabled_; }
    // The station ID the service is sent to, as last read ("" when none).
    const std::string& stationId() const { return id_; }
    // The first refused setting of this service, named ("PWSweather/UploadHost: ..."), as of
    // the last read; "" when none. Nothing is sent to the service while it stands.
    const std::string& settingsProblem() const { return settingsProblem_; }
    // Whether notices name the service ("Morvent: WU uploads failing").
    void setNamedInNotices(bool named);
    // A dry run (a demo, --dry-run): every guard and the request as always, then nothing is
    // sent and nothing stored.
    void setDryRun(bool dryRun) { dryRun_ = dryRun; }
    // Whether this cycle tells of station data that stopped changing (one service does).
    void setAnnouncesStationData(bool announces) { announcesStationData_ = announces; }

    // The snapshot's values and the settings file as read for it, with the interval in
    // minutes: composes the request that this snapshot's sends and retries carry.
    void TakeSnapshot(const snapshot::Snapshot& taken, const profile_files::CfgText& file,
                      double intervalMinutes);
    const std::string& sendingString() const { return sendingString_; }
    const std::string& displayRequest() const { return displayRequest_; }
    // False only when composing failed (memory exhausted): the previous request stands.
    bool requestComposed() const { return requestComposed_; }

    // A due tick's send: every guard applies; one that meets a request under way waits for
    // its end and then goes with the latest snapshot (one at most).
    send_guards::Reason SendDue();
    // A send by hand: cancels pending retries and any pause, and sends at once, the same
    // station time again too; with dueGuards (the one-shot run) the guards of a due tick
    // apply. A passing failure is then retried.
    send_guards::Reason SendNow(bool dueGuards = false);
    // Ends the retries of the previous send, as a due tick does.
    void CutRetriesShort();
    // Abandons a request under way and any retry; nothing further is reported.
    void Stop();

    // Delay between a passing failure and its retry (10 s; tests shorten it).
    void setRetryDelay(std::chrono::milliseconds delay);
    bool retryPending() const { return retryTimer_.isActive(); }
    bool busy() const { return request_->busy(); }
    upload_transport::Transport& request() { return *request_; }
    station_health::ServiceState state() const;

    // The missed observations still to send again (0 when not catching up).
    int catchUpLeft() const { return catchUp_.left(); }
    // Ends the catch-up (a one-shot run's deadline); the rest waits for the next acceptance.
    void StopCatchUp();
    // A pause between two missed observations of a service that takes them at its own pace
    // (its own interval; tests shorten it).
    void setCatchUpPace(std::chrono::milliseconds pace) { catchUpPace_ = pace; }

  signals:
    // Everything the cycle tells, typed; cycle_events turns it into words.
    void event(const cycle_events::Event& event);
    void progress(upload_transport::ProgressStep step);
    void showWindowRequested();
    // The reply displays: the whole answer and its first seven characters.
    void replyShown(const QString& full, const QString& first);
    // The request is over; startEraser is false only when the reply file was not written.
    void requestEnded(bool startEraser);
    // A live try was judged, any retry planned and the state updated.
    void tryEnded(const upload_outcome::Outcome& outcome);
    void stateChanged();
    // A try written after its end could not go into the store (problem() of the store).
    void storeFailed();
    void notify(const QString& title, const QString& message);
    // The catch-up is over: sent of the missed observations were accepted, left remain.
    void catchUpEnded(int sent, int left);

  private:
    // The state from the store's last try of this service.
    void RestoreState();
    cycle_events::Event NewEvent(cycle_events::Kind kind) const;
    void Tell(const cycle_events::Event& event) { emit this->event(event); }
    // Whether anything receives the events, or the answers shown: with no receiver an
    // event's words and times are not worth building (a bench, a test of other signals).
    bool Heard() const;
    bool RepliesShown() const;
    send_guards::Situation Situation() const;
    bool Taken(std::int64_t stationSeconds) const;
    send_guards::Reason Send(send_guards::Send how);
    // Says why the send was held back, each reason as the user needs it.
    void HoldBack(send_guards::Reason reason, send_guards::Send how);
    void HoldBackUnchanged();
    void RecordHeldBack(const QString& reason);
    // Sends the latest composed request; retry for the tries after a passing failure.
    void Open(bool retry);
    void OnEnded(upload_outcome::Outcome outcome);
    observation_store::Attempt AttemptOf(const upload_outcome::Outcome& outcome,
                                         std::int64_t stationSeconds, bool catchUp) const;
    void StoreAttempt(const upload_outcome::Outcome& outcome, std::int64_t stationSeconds,
                      bool catchUp);
    // Stores the missed observation's try that waits for the next one's request to be out.
    void StorePending();
    // Writes a try the store holds for its commit soon (a failure told by storeFailed).
    void CommitDue();
    std::chrono::milliseconds CatchUpPause() const;
    void Accepted(std::int64_t stationSeconds);
    void CatchUp();
    void SendMissed();
    void OnMissedEnded(const upload_outcome::Outcome& outcome);
    void EndCatchUp();
    void Announce(const std::optional<station_health::Notice>& notice);
    std::int64_t Monotonic() const { return clock_.MonotonicMilliseconds(); }

    const upload_services::Description& service_;
    const profile_files::Places& places_;
    wall_clock::Clock& clock_;
    observation_store::Store* store_;
    bool enabled_ = false;
    bool dryRun_ = false;
    bool announcesStationData_ = false;
    std::string id_;
    std::string secret_;
    std::vector<std::string> answers_;  // the row's settings as last read
    std::string settingsProblem_;
    // As of the last snapshot.
    std::optional<snapshot::Snapshot> lastSnapshot_;
    double lastIntervalMinutes_ = 60;
    std::string sendingString_;
    std::string displayRequest_;
    bool requestComposed_ = false;
    std::string stationTime_;
    std::optional<std::int64_t> station_;
    std::string noStationData_;
    std::int32_t maxAgeMinutes_ = 0;
    int catchUpHours_ = 24;
    upload_services::UploadTarget target_;
    bool rapid_ = false;  // the live request is the rapid form: nothing is caught up
    // The request under way.
    std::optional<std::int64_t> sentStation_;
    bool retryOfSameObservation_ = false;
    bool dueWaiting_ = false;
    bool busyTold_ = false;  // "Previous request still running" said for this request
    bool aheadTold_ = false;  // "station time is ahead" said until the times are sane
    bool quietTold_ = false;  // "station data unchanged" said until it changes
    int unchangedDueSends_ = 0;  // due sends held back in a row for a station time taken
    // Station times accepted in this run, for a store that cannot say (none, or failing).
    std::set<std::int64_t> takenHere_;
    std::string storeProblem_;
    bool missedUnderWay_ = false;  // the request under way is a missed observation
    std::int64_t missedStation_ = 0;
    // The try of the missed observation before, when the next one goes at the next turn of
    // the event loop: stored once that one's request is out, so the write overlaps with
    // its wait for the answer, and before anything else is sent, judged or looked up.
    std::optional<observation_store::Attempt> pendingAttempt_;
    std::chrono::milliseconds catchUpPace_{0};
    std::unique_ptr<upload_transport::Transport> request_;
    QTimer retryTimer_;
    QTimer commitTimer_;  // the next turn of the event loop, for a try written soon
    int retriesLeft_ = 0;
    send_pacing::Policy pacing_;
    catch_up::CatchUp catchUp_;
    station_health::StationHealth health_;
};

}  // namespace service_cycle
