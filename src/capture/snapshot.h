// One snapshot of currdat.lst: sixteen reads, the further entries and the station time as
// dateutc. Each service composes its own request from these values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "profile_files.h"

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
    // Per entry, why its value was left out: a number no station measures
    // (value_limits::WhyImpossible), its value "" in values so that no request, display or
    // store holds it; "" for an entry kept. Each names the entry, to be told once.
    std::array<std::string, kCurrdatEntries.size()> leftOut{};
};

// The warnings of now's entries left out that before's were not: what to tell, once, of a
// value no station measures.
std::vector<std::string> NewlyLeftOut(const Snapshot& before, const Snapshot& now);

// What a read that stays torn holds back a snapshot for.
inline constexpr std::string_view kIncomplete = "currdat.lst incomplete (being written?)";

// Rereads in a row that find the same text: a file that stays so is at rest, not being
// written, whatever it looks like.
inline constexpr int kRereadsAtRest = 2;

// Why one read of currdat.lst looks caught in the middle of a write, "" when it looks whole:
// the file changed while it was read, or its text is empty, holds a NUL byte (its size grew
// before its bytes landed) or does not end its last line (a line, a section header or a
// value cut). Which entries the file holds tells nothing: a station may write another set
// of entries at any time. A file that could not be read gives "".
std::string_view TornReadSign(const profile_files::CurrdatText& file);

// Reads of currdat.lst until one looks whole (TornReadSign): read again after a pause of
// the caller's while it looks torn, at most tries times more. The first reread that looks
// whole is taken, and so is a text that stayed the same through kRereadsAtRest rereads in a
// row. Still torn after the tries: noStationData is kIncomplete, and nothing is to be sent
// from it. A file that cannot be read is as Lire gives it. The first read of a process is
// judged as every other. The pauses are the caller's: a window's thread waits on a timer.
class WholeRead {
  public:
    WholeRead(std::string_view pathcurrdat, int tries);  // reads at once
    // True when no more rereads are wanted: Take gives the snapshot.
    bool settled() const;
    // The next reread, after the caller's pause.
    void ReadAgain();
    Snapshot Take(wall_clock::Clock& clock) const;

  private:
    std::string path_;
    int triesLeft_;
    int sameInARow_ = 0;
    profile_files::CurrdatText file_;
};

// A WholeRead driven to its end, pause() between its reads.
Snapshot LireWhole(std::string_view pathcurrdat, wall_clock::Clock& clock, int tries,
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
