#include "service_runner.h"

#include <QDir>
#include <QFile>

#include "service_judges.h"
#include "service_schedule.h"
#include "stale_guard.h"

namespace service_runner {

QString ReplyFilePath(const std::string& baseName, const std::string& folder,
                      const upload_services::Description& service) {
    const QString in = folder.empty() ? QDir::currentPath() : QString::fromStdString(folder);
    return in + u'/' + QString::fromStdString(baseName) + QStringLiteral("log") +
           QLatin1String(service.replyTag) + QStringLiteral(".txt");
}

ServiceRunner::ServiceRunner(const upload_services::Description& service,
                             const profile_files::Places& places, wall_clock::Clock& clock,
                             QObject* parent)
    : QObject(parent), service_(service), places_(places), clock_(clock) {
    health_.setServiceName(QLatin1String(service_.name));
    connect(&request_, &http_request::HttpRequest::ended, this,
            [this](const http_request::RequestOutcome& outcome, bool) { OnEnded(outcome); });
    retryTimer_.setInterval(answer_judge::kRetryMilliseconds);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        if (!StartCycle()) retriesLeft_ = 0;
    });
}

bool ServiceRunner::LoadSettings() {
    id_ = profile_files::ReadCfg(places_, service_.id);
    secret_ = profile_files::ReadCfg(places_, service_.secret);
    enabled_ = upload_services::Enabled(id_, secret_);
    return enabled_;
}

void ServiceRunner::TakeValues(const snapshot::Values& values, const std::string& noStationData) {
    values_ = values;
    noStationData_ = noStationData;
}

void ServiceRunner::setRetryDelay(std::chrono::milliseconds delay) {
    retryTimer_.setInterval(static_cast<int>(delay.count()));
}

std::optional<double> ServiceRunner::OwnIntervalMinutes(const profile_files::CfgText& file) const {
    if (service_.service != upload_services::Service::WOW) return std::nullopt;
    return service_schedule::WowIntervalMinutes(file.Value(settings_keys::WowInterval));
}

void ServiceRunner::SendDue(std::int32_t maxAgeMinutes) {
    if (!enabled_) return;
    CutRetriesShort();
    if (busy()) {
        // Sent with the latest values once the running cycle has ended.
        dueWaiting_ = true;
        waitingMaxAge_ = maxAgeMinutes;
        emit status(QStringLiteral("Previous request still running at ") +
                    http_request::StatusDateTime());
        return;
    }
    // Without station data the send itself says so.
    if (noStationData_.empty() &&
        stale_guard::HoldsBack(maxAgeMinutes, stale_guard::StationEpochSeconds(values_.stationTime),
                               lastAcceptedStationSeconds_, clock_.NowUtcSeconds())) {
        emit status(QStringLiteral("Station data too old at ") + http_request::StatusDateTime());
        return;
    }
    Send(false);
}

bool ServiceRunner::SendNow() { return Send(true); }

bool ServiceRunner::Send(bool byHand) {
    if (!enabled_ || busy()) return false;
    retryTimer_.stop();
    retriesLeft_ = 0;
    const std::int64_t now = clock_.NowUtcSeconds();
    if (const std::optional<double> minutes =
            OwnIntervalMinutes(profile_files::ReadCfgText(places_));
        minutes && !service_schedule::OwnIntervalPassed(lastSendUtcSeconds_, now, *minutes)) {
        // On due ticks this is the service's own pace, not worth a line; by hand it says why.
        if (byHand)
            emit status(QStringLiteral("Not sent: the service takes one reading every %1 min")
                            .arg(*minutes));
        return false;
    }
    if (!StartCycle()) return false;
    lastSendUtcSeconds_ = now;
    retriesLeft_ = answer_judge::kRetries;
    return true;
}

bool ServiceRunner::StartCycle() {
    if (busy()) return false;
    // Nothing is sent as if it were an observation.
    if (!noStationData_.empty()) {
        emit status(QStringLiteral("No station data at ") + http_request::StatusDateTime());
        const std::optional<station_health::Notice> notice =
            health_.RecordFailure(QString::fromStdString(noStationData_), true,
                                  station_health::HoursMinutes(clock_.LocalTimeOfDay()));
        emit healthChanged();
        Announce(notice);
        return false;
    }
    // Read at every send, with the service's own endpoint when the file names none.
    const profile_files::CfgText file = profile_files::ReadCfgText(places_);
    const snapshot::UploadTarget target{file.Value(service_.scheme), file.Value(service_.host), id_,
                                        secret_};
    const std::string url =
        upload_services::ComposeServiceRequest(service_, target, values_, false);
    emit status(QStringLiteral("request ") +
                QString::fromStdString(
                    upload_services::ComposeServiceRequest(service_, target, values_, true)));
    sentStationTime_ = values_.stationTime;
    replyPath_ = ReplyFilePath(places_.baseName, places_.replyFolder, service_);
    QFile::remove(replyPath_);  // so the file only ever holds this cycle's answer
    request_.OpenUrl(QString::fromStdString(url), replyPath_);
    return true;
}

void ServiceRunner::CutRetriesShort() {
    retriesLeft_ = 0;
    if (!retryTimer_.isActive()) return;
    retryTimer_.stop();
    Announce(health_.TriesCutShort());
}

void ServiceRunner::Stop() {
    retryTimer_.stop();
    retriesLeft_ = 0;
    dueWaiting_ = false;
    request_.abort();
}

void ServiceRunner::OnEnded(const http_request::RequestOutcome& outcome) {
    const answer_judge::Verdict verdict = service_judges::Judge(service_.service, outcome);
    const bool retry =
        retriesLeft_ > 0 && !dueWaiting_ && service_judges::MayRetry(service_.service, outcome);
    if (retry) {
        --retriesLeft_;
        retryTimer_.start();
    } else {
        retriesLeft_ = 0;
    }
    if (verdict == answer_judge::Verdict::Accepted)
        lastAcceptedStationSeconds_ = stale_guard::StationEpochSeconds(sentStationTime_);
    const std::optional<station_health::Notice> notice = health_.Record(
        verdict, outcome, !retry, station_health::HoursMinutes(clock_.LocalTimeOfDay()),
        service_judges::AnswerWords(service_.service, outcome.body));
    emit healthChanged();
    Announce(notice);
    emit cycleFinished(outcome, verdict);
    if (dueWaiting_) {
        dueWaiting_ = false;
        SendDue(waitingMaxAge_);
    }
}

void ServiceRunner::Announce(const std::optional<station_health::Notice>& notice) {
    if (notice) emit notify(notice->title, notice->message);
}

}  // namespace service_runner
