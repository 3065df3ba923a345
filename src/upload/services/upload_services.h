// The services one snapshot goes to, as data: one row per service with where its request
// goes, which settings hold its host and credentials, which observation fields it takes,
// its own pace, and how its answers are read (its judge and its words). The send cycle
// (service_cycle) is the same for every row.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "answer_judge.h"
#include "http_request.h"
#include "settings_keys.h"
#include "snapshot.h"

namespace upload_services {

enum class Service { WUnderground, PWSweather, WOW, Windy, Awekas, Weathercloud };

// Where and as whom one request goes.
struct UploadTarget {
    std::string scheme = "https";
    std::string host;
    std::string id;
    std::string password;
};

// How a finished request is judged, and the service's own words in an answer (for the tip,
// the state and the log).
using Judge = answer_judge::Verdict (*)(const http_request::RequestOutcome& outcome);
using Words = QString (*)(const QByteArray& body);
struct Description;
// The request to the service for the snapshot's values (see ComposeServiceRequest).
using Compose = std::string (*)(const Description& service, const UploadTarget& target,
                                const snapshot::Values& values, bool masked,
                                std::optional<int> rapidSeconds);

struct Description {
    Service service;
    const char* name;         // in the tray tip, notifications, status and log lines
    // As a person is asked about it: the service, then its two credentials by its names.
    const char* title;
    const char* idWords;
    const char* secretWords;
    const char* replyTag;     // reply file <base name>log<replyTag>.txt
    const char* path;         // endpoint path, from the first "/" up to the "?"
    settings_keys::Key host;  // host, may carry ":port"; its default is the service's
    settings_keys::Key scheme;
    settings_keys::Key id;
    settings_keys::Key secret;    // stored protected
    const char* idParameter;      // the query names of the two credentials
    const char* secretParameter;  //
    // Which of the snapshot's eight service values the request carries, in Values order.
    std::array<bool, 8> fields;
    bool actionUpdateraw;  // ends with "&action=updateraw"
    // Sent whenever the settings are complete (the service the window shows); the others
    // take part only when both their credentials are set and their switch is not "0".
    bool alwaysOn;
    const settings_keys::Key* enabledSwitch;  // nullptr for the one always on
    // Its own interval in minutes, read as TInterval is, with a default and a floor;
    // nullptr: every due tick.
    const settings_keys::Key* ownInterval;
    double ownIntervalMinimum;
    // The rapid form of the request (another host, "&realtime=1&rtfreq=N") used when
    // Morvent/RapidFire is "1" and the interval is under a minute; nullptr: none.
    const settings_keys::Key* rapidHost;
    Judge judge;
    Words words;
    // A "too soon" answer (429) waits for the next due tick instead of a retry; one to a
    // retry of the same observation means the try before was stored: accepted.
    bool tooSoonWaits;
    // Missed observations sent again no faster than its own interval (the service limits
    // how often a station may send); otherwise one after the other.
    bool catchUpAtOwnPace;
    // How its request is made: ComposeQuery for Weather Underground's form, or its own.
    Compose compose;
};

// The query names of the snapshot's eight service values, in Values order.
inline constexpr std::array<const char*, 8> kFieldNames{
    "winddir", "windspeedmph", "humidity", "tempf", "rainin", "dailyrainin", "baromin", "dewptf"};

// The rows, Weather Underground first: the one the window shows.
extern const std::array<Description, 6> kServices;

const Description& Describe(Service service);

// True when the service takes part: always for the window's own, otherwise when both its
// credentials are set and its switch (blanks around it allowed) is not "0" (with none of
// its keys in the file, nothing changes).
bool Enabled(const Description& service, std::string_view id, std::string_view secret,
             std::string_view switchText = {});

// An observation value as a service reads it: the station's text when it is a plain number
// (blanks around it dropped, a decimal comma between digits made a full stop: "29,92" ->
// "29.92"); nullopt for an empty value, "---" or any other text, which no service can read.
std::optional<std::string> NumberForRequest(std::string_view text);

// The request to one service for the snapshot's values: scheme, host and path of the
// target, the two credentials (with masked, the secret as one '*' per character), dateutc, the
// service's fields that hold a number (NumberForRequest; the others are left out, as the
// protocols allow), softwaretype, and "&action=updateraw" where the service wants it. Only
// an explicit "http" (any case) goes in the clear; any other scheme text is https. With
// rapidSeconds, "&realtime=1&rtfreq=<seconds>" follows (Weather Underground's rapid form).
std::string ComposeServiceRequest(const Description& service, const UploadTarget& target,
                                  const snapshot::Values& values, bool masked,
                                  std::optional<int> rapidSeconds = std::nullopt);
// Weather Underground's form, which most services take: the query described above.
std::string ComposeQuery(const Description& service, const UploadTarget& target,
                         const snapshot::Values& values, bool masked,
                         std::optional<int> rapidSeconds);
// WeatherCloud's: the values as path segments in its units, tenths where it wants them
// (/v01/set/wid/W/key/K/date/YYYYMMDD/time/HHMM/temp/215/hum/81/...), UTC date and time.
std::string ComposeWeathercloud(const Description& service, const UploadTarget& target,
                                const snapshot::Values& values, bool masked,
                                std::optional<int> rapidSeconds);

// True when a finished request may be tried again before the next due tick: its judge
// calls it a passing failure, and it is not a "too soon" that the service makes wait.
bool MayRetry(const Description& service, const http_request::RequestOutcome& outcome);

// The characters of a UTF-8 text (its bytes that do not continue a character).
std::size_t Characters(std::string_view utf8);

// "Section/Name" of a settings key, as messages name it.
std::string KeyName(const settings_keys::Key& key);

}  // namespace upload_services
