// One snapshot of currdat.lst: sixteen reads, the further entries and the station time as
// dateutc. Each service composes its own request from these values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"

namespace snapshot {

struct Entry {
    const char* section;
    const char* key;
    const char* queryKey;  // "" for display-only entries
};

// The sixteen entries in the order they are read.
inline constexpr std::array<Entry, 16> kCurrdatEntries{{
    {"time", "last_actualisation", "dateutc"},
    {"wind_direction", "deg", "winddir"},
    {"wind_speed", "mph", "windspeedmph"},
    {"outdoor_humidity", "percent", "humidity"},
    {"outdoor_temperature", "deg_F", "tempf"},
    {"rain_1h", "inch", "rainin"},
    {"rain_24h", "inch", "dailyrainin"},
    {"pressure_relative", "inHg", "baromin"},
    {"dewpoint", "deg_F", "dewptf"},
    {"wind_direction", "name", ""},
    {"wind_speed", "kmh", ""},
    {"outdoor_temperature", "deg_C", ""},
    {"rain_1h", "mm", ""},
    {"rain_24h", "mm", ""},
    {"pressure_relative", "hpa", ""},
    {"dewpoint", "deg_C", ""},
}};

// Further entries, read in the same pass: not in Weather Underground's request, but values
// the file holds that other services carry (indoor readings, gust, the running rain total,
// absolute pressure, wind chill, heat index, UV, sunshine) and the wind in m/s. In the order
// of Values::further; a station that does not write one leaves it empty.
inline constexpr std::array<Entry, 16> kFurtherEntries{{
    {"indoor_temperature", "deg_C", ""},
    {"indoor_temperature", "deg_F", ""},
    {"indoor_humidity", "percent", ""},
    {"wind_gust", "kmh", ""},
    {"wind_gust", "mph", ""},
    {"wind_speed", "mps", ""},
    {"rain_total", "mm", ""},
    {"rain_total", "inch", ""},
    {"pressure_absolute", "hpa", ""},
    {"pressure_absolute", "inHg", ""},
    {"windchill", "deg_C", ""},
    {"windchill", "deg_F", ""},
    {"heat_index", "deg_C", ""},
    {"heat_index", "deg_F", ""},
    {"uv", "index", ""},
    {"solar", "wm2", ""},
}};

inline constexpr std::string_view kSoftwareType = "Morvent_1.02";
inline constexpr std::string_view kDatePattern = "yyyy-mm-dd hh:mm:ss";

// Texts as the file holds them (bytes); dateutc computed.
struct Values {
    std::string stationTime;             // as read; never shown or sent
    std::string dateutc;                 // "" when the station time gives no date
    std::array<std::string, 8> service;  // winddir, windspeedmph, humidity, tempf,
                                         // rainin, dailyrainin, baromin, dewptf
    std::array<std::string, 7> metric;   // name, kmh, deg_C, mm 1h, mm 24h, hpa, deg_C dew
    std::array<std::string, kFurtherEntries.size()> further;  // kFurtherEntries' order
};

struct Snapshot {
    Values values;
    // The request of the window's service, with one '*' per password byte, as its sender
    // composed it; requestComposed is false when composing failed (memory exhausted) and
    // the previous request stands. Lire leaves both to the sender.
    std::string displayRequest;
    bool requestComposed = false;
    // Why this snapshot holds no observation to send ("currdat.lst not found in /x",
    // "no station time in currdat.lst", "currdat.lst incomplete (being written?)", ...); ""
    // when dateutc holds the station time.
    std::string noStationData;
    // Which of the sixteen entries the file holds (a key that is there, even empty).
    std::array<bool, kCurrdatEntries.size()> present{};
    bool fileRead = false;          // the file could be read (it may hold nothing)
    bool changedWhileRead = false;  // the station's program was writing the file meanwhile
};

// What LireWhole holds back a snapshot for.
inline constexpr std::string_view kIncomplete = "currdat.lst incomplete (being written?)";

// Lire, read again after pause() while the file changed during the read or lacks an entry
// that expected says the file had (the last whole snapshot's present), at most tries times
// more. Still so after them: noStationData is kIncomplete, and nothing is to be sent from
// it, unless every reread found the same text (the station's program no longer writes that
// entry). A file that never had an entry, or cannot be read at all, is as Lire gives it.
Snapshot LireWhole(std::string_view pathcurrdat, wall_clock::Clock& clock,
                   const std::array<bool, kCurrdatEntries.size()>& expected, int tries,
                   const std::function<void()>& pause);

// RFC 3986 query-component encoding, byte-wise: unreserved kept, the rest "%XX".
std::string PercentEncode(std::string_view bytes);

// Station time text (seconds since 1900, "." or "," as decimal separator) minus the offset,
// as epoch seconds, halves to even; nullopt when not a number or when the station time
// itself (whatever the zone) lies outside 1970-01-01 00:00:00 .. 9999-12-31 23:59:59.
std::optional<std::int64_t> StationTimeToEpoch(std::string_view stationTime, double offsetHours);

// Reads currdat.lst in folder pathcurrdat once and takes the sixteen values and the further
// ones from that one text.
Snapshot Lire(std::string_view pathcurrdat, wall_clock::Clock& clock);

}  // namespace snapshot
