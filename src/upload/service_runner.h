// One service beside Weather Underground (PWSweather, WOW): it sends the relay's snapshot
// values to that service with its own reply file, retries, health and stale-data guard.
// The relay drives it; nothing here touches the window's displays.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>

#include "answer_judge.h"
#include "clock.h"
#include "http_request.h"
#include "profile_files.h"
#include "snapshot.h"
#include "station_health.h"
#include "upload_services.h"

namespace service_runner {

// The reply file of a service: base name + "log" + the service's tag + ".txt", beside
// Weather Underground's (folder, or the current directory when "": "morventlog-wow.txt").
QString ReplyFilePath(const std::string& baseName, const std::string& folder,
                      const upload_services::Description& service);

class ServiceRunner : public QObject {
    Q_OBJECT
  public:
    ServiceRunner(const upload_services::Description& service, const profile_files::Places& places,
                  wall_clock::Clock& clock, QObject* parent = nullptr);

    const upload_services::Description& service() const { return service_; }
    // Reads the two credentials; the service takes part only when both are set.
    bool LoadSettings();
    bool enabled() const { return enabled_; }

    // The latest snapshot's values: the next send and every retry carry them. A snapshot
    // without station data (noStationData its reason) sends nothing.
    void TakeValues(const snapshot::Values& values, const std::string& noStationData);
    // A due tick: ends the retries of the previous send, then sends unless the stale-data
    // guard (maxAgeMinutes, 0 = off) or the service's own interval holds it back. A cycle
    // still under way makes the send wait for its end.
    void SendDue(std::int32_t maxAgeMinutes);
    // A send by hand: cancels pending retries and sends at once (the service's own interval
    // still applies). False when nothing was started.
    bool SendNow();
    // Ends the retries of the previous send, as a due tick does.
    void CutRetriesShort();
    // Abandons a request under way and any retry; nothing further is reported.
    void Stop();

    // Delay between a passing failure and its retry (10 s; tests shorten it).
    void setRetryDelay(std::chrono::milliseconds delay);
    bool retryPending() const { return retryTimer_.isActive(); }
    bool busy() const { return request_.busy(); }
    http_request::HttpRequest& request() { return request_; }
    const QString& healthLine() const { return health_.line(); }
    bool healthAlert() const { return health_.alert(); }

  signals:
    // What the service's cycle does, in words, without the service's name.
    void status(const QString& text);
    void cycleFinished(const http_request::RequestOutcome& outcome, answer_judge::Verdict verdict);
    void healthChanged();
    void notify(const QString& title, const QString& message);

  private:
    std::optional<double> OwnIntervalMinutes(const profile_files::CfgText& file) const;
    bool Send(bool byHand);
    bool StartCycle();
    void OnEnded(const http_request::RequestOutcome& outcome);
    void Announce(const std::optional<station_health::Notice>& notice);

    const upload_services::Description& service_;
    const profile_files::Places& places_;
    wall_clock::Clock& clock_;
    bool enabled_ = false;
    std::string id_;
    std::string secret_;
    snapshot::Values values_;
    std::string noStationData_;
    std::string sentStationTime_;  // station time of the cycle under way
    std::optional<std::int64_t> lastAcceptedStationSeconds_;
    std::optional<std::int64_t> lastSendUtcSeconds_;
    bool dueWaiting_ = false;  // a due send met a cycle under way
    std::int32_t waitingMaxAge_ = 0;
    http_request::HttpRequest request_;
    QString replyPath_;
    QTimer retryTimer_;
    int retriesLeft_ = 0;
    station_health::StationHealth health_;
};

}  // namespace service_runner
