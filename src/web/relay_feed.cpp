#include "relay_feed.h"

#include "cycle/cycle_events.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

#include "services/units.h"
#include "services/upload_services.h"
#include "settings_keys.h"

namespace relay_feed {
namespace {

using units::Unit;

// Where each value is in the snapshot's service values, its unit there and on the page.
struct ValueSource {
    const char* key;
    const char* label;
    std::size_t index;  // winddir, windspeedmph, humidity, tempf, rainin, dailyrainin,
                        // baromin, dewptf
    Unit from;
    Unit to;
    const char* unit;
    int decimals;
};

constexpr std::array<ValueSource, 8> kValueSources{{
    {"temperature", "Temperature", 3, Unit::Fahrenheit, Unit::Celsius, "°C", 1},
    {"humidity", "Humidity", 2, Unit::Percent, Unit::Percent, "%", 0},
    {"dew_point", "Dew point", 7, Unit::Fahrenheit, Unit::Celsius, "°C", 1},
    {"pressure", "Pressure", 6, Unit::InchesOfMercury, Unit::Hectopascals, "hPa", 1},
    {"wind_speed", "Wind speed", 1, Unit::MilesPerHour, Unit::KilometresPerHour, "km/h", 1},
    {"wind_direction", "Wind direction", 0, Unit::Degrees, Unit::Degrees, "°", 0},
    {"rain_hour", "Rain, last hour", 4, Unit::Inches, Unit::Millimetres, "mm", 1},
    {"rain_today", "Rain today", 5, Unit::Inches, Unit::Millimetres, "mm", 1},
}};

std::optional<std::int64_t> FileBytes(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return static_cast<std::int64_t>(facts.st_size);
}


// How far back the last acceptance of each service is looked for at the start.
constexpr std::int64_t kAcceptedLookBackSeconds = 2 * 24 * 3600;

}  // namespace

std::vector<web_feed::StationValue> ValuesOf(const snapshot::Values& values) {
    std::vector<web_feed::StationValue> out;
    for (const ValueSource& source : kValueSources)
        out.push_back({source.key, source.label, source.unit, source.decimals,
                       units::Convert(values.service[source.index], source.from, source.to)});
    return out;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the secret's appearance at text[at], each of its bytes as itself or
// percent-encoded (a space also as '+'); 0 when it does not appear there.
std::size_t SecretAt(const std::string& text, std::size_t at, const std::string& secret) {
    std::size_t j = at;
    for (const char byte : secret) {
        if (j < text.size() && text[j] == byte) {
            ++j;
        } else if (j < text.size() && byte == ' ' && text[j] == '+') {
            ++j;
        } else if (j + 2 < text.size() && text[j] == '%' && HexDigit(text[j + 1]) >= 0 &&
                   HexDigit(text[j + 2]) >= 0 &&
                   static_cast<char>(HexDigit(text[j + 1]) * 16 + HexDigit(text[j + 2])) == byte) {
            j += 3;
        } else {
            return 0;
        }
    }
    return j - at;
}

}  // namespace

std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = 0; at < text.size(); ++at)
            if (const std::size_t length = SecretAt(text, at, secret); length > 0)
                text.replace(at, length, "***");
    }
    return text;
}

std::optional<std::int64_t> StationSeconds(const std::string& dateutc) {
    const QDateTime time = QDateTime::fromString(QString::fromStdString(dateutc),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid()) return std::nullopt;
    return QDateTime(time.date(), time.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

std::size_t OutcomeIndex(const upload_outcome::Outcome& outcome) {
    switch (outcome.kind) {
        case upload_outcome::Kind::Accepted:
            return 0;
        case upload_outcome::Kind::Refused:
            return 1;
        case upload_outcome::Kind::Failing:
            return outcome.retry ? 2 : 3;
        case upload_outcome::Kind::NotSent:
            break;
    }
    return 3;
}

RelayFeed::RelayFeed(relay::Relay& relay, QObject* parent) : QObject(parent), relay_(relay) {
    connect(&relay_, &relay::Relay::snapshotTaken, this, [this](const snapshot::Snapshot& taken) {
        last_ = taken.values;
        noStationData_ = QString::fromStdString(taken.noStationData);
        ++version_;
    });
    connect(&relay_, &relay::Relay::healthChanged, this, [this] {
        ++version_;
        NoteStates();
    });
    for (const auto& cycle : relay_.services()) {
        const QString name = QLatin1String(cycle->service().name);
        // Every try, live or caught up, is one event.
        connect(cycle.get(), &service_cycle::ServiceCycle::event, this,
                [this, name](const cycle_events::Event& event) {
                    if (event.kind == cycle_events::Kind::Ended) Count(name, event.outcome);
                });
        connect(cycle.get(), &service_cycle::ServiceCycle::stateChanged, this, [this] {
            ++version_;
            NoteStates();
        });
        connect(cycle.get(), &service_cycle::ServiceCycle::catchUpEnded, this,
                [this] { ++version_; });
    }
    for (const station_health::ServiceState& state : relay_.states())
        entered_[state.name] = {state.state, std::nullopt};
    const profile_files::CfgText file = profile_files::ReadCfgText(relay_.places());
    for (const settings_keys::Key& key : settings_keys::kProtectedKeys)
        if (std::string secret = file.Read(key, relay_.places().keyFolder); !secret.empty())
            secrets_.push_back(std::move(secret));
    // The acceptances before this start, so the metric does not begin empty.
    const std::int64_t now = relay_.clock().NowUtcSeconds();
    for (const observation_store::Attempt& attempt :
         relay_.store().History(now - kAcceptedLookBackSeconds, "")) {
        if (attempt.result == observation_store::Result::Accepted)
            lastAccepted_[QString::fromStdString(attempt.service)] = attempt.atUtcSeconds;
    }
}

void RelayFeed::NoteStates() {
    const std::int64_t now = relay_.clock().NowUtcSeconds();
    for (const station_health::ServiceState& state : relay_.states()) {
        const auto found = entered_.find(state.name);
        if (found == entered_.end() || found->second.state != state.state)
            entered_[state.name] = {state.state, now};
    }
}

void RelayFeed::Count(const QString& service, const upload_outcome::Outcome& outcome) {
    ++version_;
    ++tries_[service][OutcomeIndex(outcome)];
    if (outcome.kind == upload_outcome::Kind::Accepted)
        lastAccepted_[service] = relay_.clock().NowUtcSeconds();
}

web_feed::Status RelayFeed::CurrentStatus() {
    web_feed::Status status;
    status.nowUtc = relay_.clock().NowUtcSeconds();
    status.utcOffsetSeconds = static_cast<int>(
        wall_clock::OffsetHoursValue(wall_clock::UtcOffsetHours(relay_.clock())) * 3600);
    if (last_) {
        status.values = ValuesOf(*last_);
        status.stationUtc = StationSeconds(last_->dateutc);
    }
    status.noStationData = noStationData_;
    const QList<station_health::ServiceState> states = relay_.states();
    for (int i = 0; i < states.size(); ++i) {
        const station_health::ServiceState& state = states[i];
        if (state.state == station_health::State::Off) {
            status.notSetUp.push_back(state.name);
            continue;
        }
        web_feed::ServiceStatus service;
        service.name = state.name;
        service.state = station_health::StateWords(state.state);
        service.line = QString::fromStdString(WithoutSecrets(
            cycle_events::ServicesLine(state, relay_.services()[static_cast<std::size_t>(i)]->service())
                .toStdString(),
            secrets_));
        service.since = state.since;
        if (const auto found = entered_.find(state.name); found != entered_.end())
            service.sinceUtc = found->second.atUtc;
        service.catchUpLeft = state.catchUpLeft;
        service.pausedUntil = state.nextTry;
        if (const auto found = tries_.find(state.name); found != tries_.end())
            service.tries = found->second;
        if (const auto found = lastAccepted_.find(state.name); found != lastAccepted_.end())
            service.lastAcceptedUtc = found->second;
        status.services.push_back(service);
    }
    observation_store::Store& store = relay_.store();
    if (const auto bytes = FileBytes(store.path())) {
        status.storeBytes = *bytes + FileBytes(store.path() + "-wal").value_or(0);
    }
    status.storeProblem = QString::fromStdString(store.problem());
    return status;
}

namespace {

// The rows up to the query's end, at most its limit of them: the oldest or the newest.
template <typename Row, typename Time>
std::vector<Row> Bounded(std::vector<Row> rows, const web_feed::HistoryQuery& query, Time time,
                         bool* cut) {
    const auto end = std::find_if(rows.begin(), rows.end(),
                                  [&](const Row& row) { return time(row) > query.toUtc; });
    rows.erase(end, rows.end());
    *cut = rows.size() > query.limit;
    if (!*cut) return rows;
    if (query.keepNewest)
        rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(query.limit));
    else
        rows.resize(query.limit);
    return rows;
}

}  // namespace

web_feed::History RelayFeed::Range(const web_feed::HistoryQuery& query) {
    web_feed::History history;
    observation_store::Store& store = relay_.store();
    history.tries = Bounded(
        store.History(query.fromUtc, query.service.toStdString()), query,
        [](const observation_store::Attempt& a) { return a.atUtcSeconds; }, &history.triesCut);
    for (observation_store::Attempt& attempt : history.tries) {
        attempt.answer = WithoutSecrets(std::move(attempt.answer), secrets_);
        attempt.outcome = WithoutSecrets(std::move(attempt.outcome), secrets_);
    }
    history.points = Bounded(
        store.Chart(query.fromUtc), query,
        [](const observation_store::ChartPoint& p) { return p.stationSeconds; },
        &history.pointsCut);
    return history;
}

}  // namespace relay_feed
