// The statements a run takes on the store, in one place, so that the tests can ask SQLite
// for the plan of exactly these (each one uses an index; none reads a whole table).
#pragma once

namespace store_sql {

inline constexpr const char* kRemember =
    "SELECT last_send_utc, last_accepted, looked_below FROM services WHERE service=?";

// The catch-up: the observations of a period with, for each, whether the service accepted
// or refused it and whether it was read while the service was on.
inline constexpr const char* kMissed =
    "SELECT o.station_seconds, "
    "  EXISTS(SELECT 1 FROM attempts a WHERE a.service=?1 AND "
    "         a.station_seconds=o.station_seconds AND a.result=0), "
    "  EXISTS(SELECT 1 FROM attempts a WHERE a.service=?1 AND "
    "         a.station_seconds=o.station_seconds AND a.result=1), "
    "  o.read_utc >= coalesce((SELECT on_since_utc FROM services WHERE service=?1), "
    "                         9223372036854775807) "
    "FROM observations o WHERE o.station_seconds >= ?2 AND o.station_seconds < ?3 "
    "ORDER BY o.station_seconds";

inline constexpr const char* kFind =
    "SELECT station_seconds, read_utc, station_time, dateutc, winddir, windspeedmph, "
    "humidity, tempf, rainin, dailyrainin, baromin, dewptf, wind_name, wind_kmh, "
    "temperature_c, rain_1h_mm, rain_24h_mm, pressure_hpa, dewpoint_c FROM observations "
    "WHERE station_seconds=?";
// The same from one station time on, for the catch-up, which asks for one after the other:
// the next few come with one read.
inline constexpr const char* kFindFrom =
    "SELECT station_seconds, read_utc, station_time, dateutc, winddir, windspeedmph, "
    "humidity, tempf, rainin, dailyrainin, baromin, dewptf, wind_name, wind_kmh, "
    "temperature_c, rain_1h_mm, rain_24h_mm, pressure_hpa, dewpoint_c FROM observations "
    "WHERE station_seconds>=? ORDER BY station_seconds LIMIT ?";

inline constexpr const char* kTaken =
    "SELECT 1 FROM attempts WHERE service=? AND station_seconds=? AND result=0 LIMIT 1";

// A service's tries of its newest station time (the last of them is its last word).
inline constexpr const char* kNewestTried =
    "SELECT max(station_seconds) FROM attempts WHERE service=?";
inline constexpr const char* kTriesOf =
    "SELECT id, station_seconds, at_utc, catch_up, result, outcome, answer FROM attempts "
    "WHERE service=? AND station_seconds=?";

inline constexpr const char* kHistoryAll =
    "SELECT service, station_seconds, at_utc, catch_up, result, outcome, answer "
    "FROM attempts WHERE at_utc >= ?1 ORDER BY at_utc, id";
// One service's: by time too ("+" keeps the planner off the index by service, which would
// read all of that service's tries, however old).
inline constexpr const char* kHistoryOf =
    "SELECT service, station_seconds, at_utc, catch_up, result, outcome, answer "
    "FROM attempts WHERE at_utc >= ?1 AND +service = ?2 ORDER BY at_utc, id";

inline constexpr const char* kChart =
    "SELECT station_seconds, temperature_c, pressure_hpa, wind_kmh FROM observations "
    "WHERE station_seconds >= ? ORDER BY station_seconds";

inline constexpr const char* kInsertObservation =
    "INSERT OR IGNORE INTO observations(station_seconds, read_utc, station_time, dateutc, "
    "winddir, windspeedmph, humidity, tempf, rainin, dailyrainin, baromin, dewptf, wind_name, "
    "wind_kmh, temperature_c, rain_1h_mm, rain_24h_mm, pressure_hpa, dewpoint_c) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
inline constexpr const char* kInsertAttempt =
    "INSERT INTO attempts(service, station_seconds, at_utc, catch_up, result, outcome, answer) "
    "VALUES(?,?,?,?,?,?,?)";
// What a commit's changes tell of a service, in one statement per service: its last send
// (?2, the last in the commit; NULL for none), the newest station time it accepted (?3,
// kept when older; NULL for none) and where its catch-up last looked below (?4, the last in
// the commit; NULL for none).
inline constexpr const char* kServiceNews =
    "INSERT INTO services(service, last_send_utc, last_accepted, looked_below) "
    "VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(service) DO UPDATE SET last_send_utc=coalesce(?2, last_send_utc), "
    "last_accepted=max(coalesce(last_accepted, ?3), coalesce(?3, last_accepted)), "
    "looked_below=coalesce(?4, looked_below)";
inline constexpr const char* kOn =
    "INSERT INTO services(service, on_since_utc) VALUES(?1, ?2) ON CONFLICT(service) "
    "DO UPDATE SET on_since_utc=coalesce(on_since_utc, ?2)";
inline constexpr const char* kOff = "UPDATE services SET on_since_utc=NULL WHERE service=?1";
inline constexpr const char* kPruneObservations =
    "DELETE FROM observations WHERE station_seconds < ?";
inline constexpr const char* kPruneAttempts = "DELETE FROM attempts WHERE at_utc < ?";

// Every statement above, for the tests of their plans.
inline constexpr const char* kRunStatements[] = {
    kRemember,          kMissed,        kFind,        kFindFrom,  kTaken,
    kNewestTried,       kTriesOf,       kHistoryAll,  kHistoryOf, kChart,
    kInsertObservation, kInsertAttempt, kServiceNews, kOn,        kOff,
    kPruneObservations, kPruneAttempts};

}  // namespace store_sql
