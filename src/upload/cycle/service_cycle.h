// The one send cycle, the same for every service: it takes each snapshot's values and the
// settings read with them, composes the service's request and, on a due tick or a send by
// hand, applies the guards in one order (station data, the service's own host, the
// stale-data guard, the service's own interval), sends, acts on the outcome its transport
// gives (an HTTP one judged by the service's judge), retries passing failures, keeps the
// service's state and writes its reply file.
// Every try goes into the history store; once the service accepts, the observations it
// missed (stored, never accepted) are sent again between the live sends: the catch-up.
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
#include "transport/outcome.h"
#include "transport/transport.h"
#include "observation_store.h"
#include "profile_files.h"
#include "snapshot.h"
#include "cycle/station_health.h"
#include "services/upload_services.h"

namespace service_cycle {

// First characters of the answer shown in the short reply box.
inline constexpr int kShortReplyLength = 7;
inline const QString kBlankReply = QStringLiteral("-------");

// The transport of a row: HTTP(S) with the row's judge, APRS-IS or MQTT.
std::unique_ptr<upload_transport::Transport> MakeTransport(
    const upload_services::Description& service);

// The reply file of a service: base name + "log" + the service's tag + ".txt", in folder, or
// in the current directory when folder is "" ("morventlog.txt", "morventlog-wow.txt").
QString ReplyFilePath(const std::string& baseName, const std::string& folder,
                      const upload_services::Description& service);

// How a send began.
enum class Start {
    Started,
    Off,                // the service is not set up
    Busy,               // a request of the service is under way
    NoStationData,      // the snapshot holds nothing to send
    SettingsRefused,    // a host key of the service is no host
    Unchanged,          // the service has already taken this station time
    StationDataTooOld,  // the stale-data guard holds it back
    OwnInterval,        // the service's own interval has not passed
};

class ServiceCycle : public QObject {
    Q_OBJECT
  public:
    // store keeps the tries and what was accepted across runs; without one (nullptr)
    // nothing is remembered and nothing caught up.
    ServiceCycle(const upload_services::Description& service, const profile_files::Places& places,
                 wall_clock::Clock& clock, observation_store::Store* store,
                 QObject* parent = nullptr);

    const upload_services::Description& service() const { return service_; }
    // Reads the credentials (whether the service takes part) and checks the host keys.
    void LoadSettings(const profile_files::CfgText& file);
    bool enabled() const { return enabled_; }
    // The station ID the service is sent to, as last read ("" when none).
    const std::string& stationId() const { return id_; }
    // The host key of this service that is no host, named ("PWSweather/UploadHost: ..."),
    // as of the last read; "" when none. Nothing is sent to the service while it stands.
    const std::string& settingsProblem() const { return settingsProblem_; }
    // Whether notices name the service ("Morvent: WU uploads failing").
    void setNamedInNotices(bool named);
    // A dry run (a demo, --dry-run): every guard and the request as always, then nothing is
    // sent and nothing stored; the status says so.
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
    // its end and then goes with the latest snapshot (one at most). A station time the
    // service has taken already is not sent again ("No new station data since HH:MM").
    Start SendDue();
    // A send by hand: cancels pending retries and sends at once, the same station time
    // again too; with dueGuards (the one-shot run) the guards of a due tick apply. A
    // passing failure is then retried.
    Start SendNow(bool dueGuards = false);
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
    int catchUpLeft() const { return static_cast<int>(missed_.size() - missedNext_); }
    // Ends the catch-up (a one-shot run's deadline); the rest waits for the next acceptance.
    void StopCatchUp();
    // A pause between two missed observations of a service that takes them at its own pace
    // (its own interval; tests shorten it).
    void setCatchUpPace(std::chrono::milliseconds pace) { catchUpPace_ = pace; }

  signals:
    // The cycle's status words, without the service's name.
    void status(const QString& text);
    void progress(http_request::ProgressStep step);
    void showWindowRequested();
    // The reply displays: the whole answer and its first seven characters.
    void replyShown(const QString& full, const QString& first);
    // A request went out: its masked form.
    void requestStarted(const QString& displayRequest);
    // The request is over; startEraser is false only when the reply file was not written.
    void requestEnded(bool startEraser);
    // A send met a snapshot without station data, for this reason.
    void stationDataMissing(const QString& reason);
    // Emitted after the try's outcome is known, any retry planned and the state updated.
    void cycleFinished(const upload_outcome::Outcome& outcome);
    void stateChanged();
    void notify(const QString& title, const QString& message);
    // The catch-up is over: sent of the missed observations were accepted, left remain.
    void catchUpEnded(int sent, int left);

  private:
    bool StaleHoldsBack() const;
    bool AlreadyAccepted() const;
    // The guards in their one order: station data, own host, then (dueGuards) a station
    // time already taken, the stale-data guard and the service's own interval; sends when
    // none holds it back.
    Start Send(bool byHand, bool dueGuards);
    void HoldBackUnchanged();
    // Stores the try that just ended.
    void StoreAttempt(const upload_outcome::Outcome& outcome, std::int64_t stationSeconds,
                      bool catchUp);
    // Said once, and again only when the reason changes.
    void TellStoreProblem();
    // After an acceptance: the missed observations are looked up (when not catching up
    // already) and the next one is sent.
    void CatchUp();
    void SendMissed();
    void OnMissedEnded(const upload_outcome::Outcome& outcome);
    void EndCatchUp();
    // The guards of every try, retries included: station data and the service's own host.
    // Started when neither holds the send back (the reason said), else why.
    Start EveryTryGuards();
    // Sends the latest composed request; retry for the tries after a passing failure.
    void Open(bool retry);
    void HoldBack(const QString& statusWords, const QString& reason);
    void OnEnded(upload_outcome::Outcome outcome);
    // The status words of a whole answer: what it means to the service.
    QString AnswerStatus(const upload_outcome::Outcome& outcome) const;
    void Announce(const std::optional<station_health::Notice>& notice);
    QString Now() const;

    const upload_services::Description& service_;
    const profile_files::Places& places_;
    wall_clock::Clock& clock_;
    bool enabled_ = false;
    std::string id_;
    std::string secret_;
    std::string settingsProblem_;
    // As of the last snapshot.
    std::optional<snapshot::Snapshot> lastSnapshot_;
    double lastIntervalMinutes_ = 60;
    std::string sendingString_;
    std::string displayRequest_;
    bool requestComposed_ = false;
    std::string stationTime_;
    std::string noStationData_;
    std::int32_t maxAgeMinutes_ = 0;
    std::optional<double> ownIntervalMinutes_;
    // The request under way.
    std::string sentStationTime_;
    bool retryOfSameObservation_ = false;
    std::optional<std::int64_t> lastAcceptedStationSeconds_;
    std::optional<std::int64_t> lastSendUtcSeconds_;
    bool dueWaiting_ = false;
    bool busyTold_ = false;  // "Previous request still running" said for this request
    int unchangedDueSends_ = 0;  // due sends held back in a row for a station time taken
    bool announcesStationData_ = false;
    observation_store::Store* store_;
    bool dryRun_ = false;
    std::string storeProblem_;  // the last failure to store, said once
    upload_services::UploadTarget target_;
    bool rapid_ = false;  // the live request is the rapid form: nothing is caught up
    int catchUpHours_ = 24;
    // The catch-up under way: the station times to send, the next one, how many went.
    std::vector<std::int64_t> missed_;
    std::size_t missedNext_ = 0;
    // Below this station time nothing was missed as of the last look (the live one then),
    // so the next look reads only what came since; unknown after a start.
    std::optional<std::int64_t> lookedBelow_;
    std::int64_t missedBefore_ = 0;  // the live station time of the catch-up under way
    int caughtUp_ = 0;
    bool missedUnderWay_ = false;  // the request under way is a missed observation
    std::int64_t missedStation_ = 0;
    std::chrono::milliseconds catchUpPace_{0};
    QTimer catchUpTimer_;
    std::unique_ptr<upload_transport::Transport> request_;
    QTimer retryTimer_;
    int retriesLeft_ = 0;
    station_health::StationHealth health_;
};

}  // namespace service_cycle
