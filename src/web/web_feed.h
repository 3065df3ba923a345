// What the status page shows, as plain data, and the one interface the page's module reads
// it through. The program (console or window) fills it from the relay; the module only
// renders and serves, so it links none of the relay's code.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "observation_store.h"
#include "web_options.h"

namespace web_feed {

// One value of the station in the unit a person reads (°C, %, hPa, km/h, °, mm).
struct StationValue {
    const char* key;    // "temperature": the JSON name and the metric's stem
    const char* label;  // "Temperature"
    const char* unit;   // "°C"
    int decimals;
    std::optional<double> value;  // nullopt: the station did not give it
};

// How a try ended, counted since the start: accepted, refused, failing, not accepted.
inline constexpr std::array<const char*, 4> kOutcomes{"accepted", "refused", "failing", "other"};

struct ServiceStatus {
    QString name;   // "WU", "PWSweather"
    QString state;  // "accepted", "refused", "failing", "held back", "nothing sent yet"
    QString line;   // the services window's line: "PWSweather: Refused at 10:30: ..."
    QString since;  // "HH:MM", the box's clock, as the window shows it; "" when none
    std::optional<std::int64_t> sinceUtc;  // when the state was entered, seen by this run
    int catchUpLeft = 0;
    QString pausedUntil;  // "HH:MM" a refused service is asked again; "" when not paused
    std::array<std::uint64_t, 4> tries{};  // by kOutcomes
    std::optional<std::int64_t> lastAcceptedUtc;
};

struct Status {
    std::int64_t nowUtc = 0;
    int utcOffsetSeconds = 0;  // of the box's clock, for the times a person reads
    std::optional<std::int64_t> stationUtc;
    QString noStationData;  // why there is no reading ("" when there is)
    std::vector<StationValue> values;
    std::vector<ServiceStatus> services;  // those that are on
    std::vector<QString> notSetUp;        // the names of the others
    std::optional<std::int64_t> storeBytes;
    QString storeProblem;
};

// A period of history; at most limit rows of each kind, oldest first.
struct HistoryQuery {
    std::int64_t fromUtc = 0;
    std::int64_t toUtc = 0;
    QString service;  // "" for every service
    std::size_t limit = 1000;
    // Over the limit: the newest rows are kept (for the page) instead of the oldest (the
    // API's pages, read on from the last time given).
    bool keepNewest = false;
};

struct History {
    std::vector<observation_store::Attempt> tries;
    std::vector<observation_store::ChartPoint> points;
    bool triesCut = false;  // more rows in the period than the limit
    bool pointsCut = false;
};

class Source {
  public:
    virtual ~Source() = default;
    virtual Status CurrentStatus() = 0;
    virtual History Range(const HistoryQuery& query) = 0;
    // Changes whenever what CurrentStatus or Range give may have changed (a reading, a try,
    // a state); equal versions at the same second give the same page.
    virtual std::uint64_t Version() = 0;
};

// The module's entry: starts listening with the options and returns the server (a child
// of parent), or nullptr with *why set.
using StartFunction = QObject* (*)(Source& source, const web_options::Options& options,
                                   QObject* parent, QString* why);
inline constexpr const char* kModuleFileName = "morvent-web.so";
inline constexpr const char* kStartSymbol = "morvent_web_start";

}  // namespace web_feed
