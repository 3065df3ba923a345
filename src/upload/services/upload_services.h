// The services one snapshot goes to, as data: one row per service with where its request
// goes, which settings hold its host and credentials, which observation fields it takes,
// its own pace, and how its HTTP answers are read (its judge). The send cycle
// (service_cycle) is the same for every row.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transport/http_request.h"
#include "transport/outcome.h"
#include "profile_files.h"
#include "settings_keys.h"
#include "snapshot.h"

namespace upload_services {

enum class Service { WUnderground, PWSweather, WOW, Windy, Awekas, Weathercloud, Cwop, Mqtt };

// How its requests travel (upload_transport): an HTTP(S) GET of a URL, an APRS-IS login and
// packet over TCP, or MQTT messages to a broker.
enum class Transport { Http, Aprs, Mqtt };

// Where and as whom one request goes.
struct UploadTarget {
    std::string scheme = "https";
    std::string host;
    std::string id;
    std::string password;
    // The values of the row's further settings (its `more` keys), in that order.
    std::array<std::string, 3> more{};
    // Minutes between two sends to it as its cycle paces them; 0: not known. How long what
    // it was sent stays current (MQTT's expire_after).
    double sendsEveryMinutes = 0;
};

// One setting of a service and its rule, declared once: the dialogs and `morvent --configure`
// ask it in the row's order, and the check before each send (SettingsProblem) holds the file
// to the same rule (Check).
struct Question {
    const settings_keys::Key* key = nullptr;  // nullptr: no further question
    const char* words = "";                   // as a person is asked ("WOW site ID")
    const char* object = "";  // its box's name after the section's: "ID", "Secret"
    bool hidden = false;      // a secret: typed unseen, stored protected
    bool required = false;    // the service takes part only when it is set
    // Why a value that is not empty cannot be used ("" when it can); nullptr: any value
    // that a setting may hold. Never applied to the file's value of a hidden one, which is
    // stored protected.
    std::string (*check)(std::string_view value) = nullptr;
    // Who the station is to the service: what to check when the service refuses.
    bool credential = false;
    // A value in the file the check refuses is not refused at a send: the timer takes what it
    // can read and replaces the rest, and tells (Weather Underground's interval: 60 minutes,
    // and the settings dialog opens). Typed anew, it is refused as any other.
    bool replacedWhenRefused = false;
};

struct Description;
// How many questions a row may ask: room for a few more than the most any row has.
inline constexpr std::size_t kMaxQuestions = 10;
// The request to the service for the snapshot's values (see ComposeServiceRequest).
using Compose = std::string (*)(const Description& service, const UploadTarget& target,
                                const snapshot::Values& values, bool masked,
                                std::optional<int> rapidSeconds);

struct Description {
    Service service;
    const char* name;         // in the tray tip, notifications, status and log lines
    // As a person is asked about it: "Also send to <title>".
    const char* title;
    // What the dialogs and --configure ask, and which of them it needs to take part.
    std::array<Question, kMaxQuestions> questions;
    // Its settings that no one is asked (hosts, schemes: a hand edit sets them), held to
    // their rules before each send as the questions are.
    std::array<Question, 3> unasked;
    Transport transport;
    const char* replyTag;     // reply file <base name>log<replyTag>.txt
    const char* path;         // endpoint path, from the first "/" up to the "?"
    settings_keys::Key host;  // host, may carry ":port"; its default is the service's
    const settings_keys::Key* scheme;  // nullptr: one way only (APRS-IS)
    settings_keys::Key id;              // who the station is there (one run per ID)
    const settings_keys::Key* secret;   // stored protected; nullptr: none
    std::array<const settings_keys::Key*, 3> more;  // into UploadTarget::more
    const char* idParameter;      // the query names of the two credentials
    const char* secretParameter;  //
    // Which of the snapshot's eight service values the request carries, in Values order.
    std::array<bool, 8> fields;
    bool actionUpdateraw;  // ends with "&action=updateraw"
    // Sent whenever the settings are complete (the service the window shows); the others
    // take part only when their required settings are set and their switch is not "0".
    bool alwaysOn;
    const settings_keys::Key* enabledSwitch;  // nullptr for the one always on
    // Its own interval in minutes, read as TInterval is, with a default and a floor;
    // nullptr: every due tick.
    const settings_keys::Key* ownInterval;
    double ownIntervalMinimum;
    // The rapid form of the request (another host, "&realtime=1&rtfreq=N") used when
    // Morvent/RapidFire is "1" and the interval is under a minute; nullptr: none.
    const settings_keys::Key* rapidHost;
    // How its HTTP answers are read: the outcome with the service's words (service_judges);
    // nullptr for the other transports, which read their protocols' answers themselves.
    http_request::Judge judge;
    // A "too soon" answer (429) waits for the next due tick instead of a retry; one to a
    // retry of the same observation means the try before was stored: accepted.
    bool tooSoonWaits;
    // Missed observations sent again no faster than its own interval (the service limits
    // how often a station may send); otherwise one after the other.
    bool catchUpAtOwnPace;
    // It takes past observations, each with its own time: what it missed is sent again once
    // it accepts. A service that shows only the current weather (a retained state, APRS)
    // does not.
    bool takesPast;
    // How its request is made: ComposeQuery for Weather Underground's form, or its own.
    Compose compose;
    // The oldest observation it takes, in seconds of age by this computer's clock (0: any):
    // CWOP's readers drop what is older than about ten minutes.
    std::int64_t maxAgeSeconds = 0;
    // An HTTP service's CA file setting: its certificates trusted beside the system's with
    // https (the transport is told before each send); nullptr: none.
    const settings_keys::Key* caFile = nullptr;
};

// The query names of the snapshot's eight service values, in Values order.
inline constexpr std::array<const char*, 8> kFieldNames{
    "winddir", "windspeedmph", "humidity", "tempf", "rainin", "dailyrainin", "baromin", "dewptf"};

// The history store's own settings, asked after the services: days kept, hours caught up.
extern const std::array<Question, 2> kStoreQuestions;
// Their bounds, as the relay and the cycle read them.
inline constexpr int kMaxHistoryDays = 3660;
inline constexpr int kMaxCatchUpHours = 24 * kMaxHistoryDays;

// The rows, Weather Underground first: the one the window shows.
extern const std::array<Description, 8> kServices;

const Description& Describe(Service service);

// True when the service takes part: always for the window's own, otherwise when every
// required question has a value (answers: the questions' values in their order, defaults
// applied) and its switch (blanks around it allowed) is not "0".
bool Enabled(const Description& service, const std::vector<std::string>& answers,
             std::string_view switchText = {});
// The keys of the required questions without a value (answers as for Enabled), in the
// row's order; one a send replaces when unusable is never missing.
std::vector<const settings_keys::Key*> Missing(const Description& service,
                                               const std::vector<std::string>& answers);
// The values of the row's questions as the file holds them (defaults applied, protected
// ones unprotected with the key in keyFolder).
std::vector<std::string> Answers(const Description& service, const profile_files::CfgText& file,
                                 const std::string& keyFolder);
// The required questions' words: "the Station ID and the Password".
std::string RequiredWords(const Description& service);
// The credentials' words, for what to check after a refusal: "the MQTT user and the MQTT
// password".
std::string CredentialWords(const Description& service);
// The number of questions of the row.
std::size_t QuestionCount(const Description& service);
// Why value cannot be stored for question, naming its key: longer than a setting may hold
// ("CWOP/ID is 300 bytes long; at most 254 ..."), or refused by its check ("CWOP/Latitude: a
// latitude is ..."); "" when it can. An empty value passes (whether one is needed is
// `required`).
std::string Check(const Question& question, std::string_view value);
// The first setting of the service, asked or not, that the file holds refused (Check, on
// what a send reads: the default for an empty one); "" when none. Nothing is unprotected:
// a secret is only held to its length.
std::string SettingsProblem(const Description& service, const profile_files::CfgText& file);
// The row's question of key, or nullptr.
const Question* QuestionOf(const Description& service, const settings_keys::Key& key);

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

// CWOP's: the address line "aprs://host:port", the APRS-IS login line (an amateur's passcode
// from the target's password, masked when shown; -1 for a CW number) and one weather packet
// (aprs_packet::WeatherPacket). "" when the call sign, passcode or position is refused.
std::string ComposeAprs(const Description& service, const UploadTarget& target,
                        const snapshot::Values& values, bool masked,
                        std::optional<int> rapidSeconds);
// MQTT's: the address line "mqtt[s]://[user:password@]host[:port]", then the state message,
// "online" on the availability topic and Home Assistant's discovery messages
// (mqtt_messages), their expire_after from sendsEveryMinutes.
std::string ComposeMqtt(const Description& service, const UploadTarget& target,
                        const snapshot::Values& values, bool masked,
                        std::optional<int> rapidSeconds);

// The characters of a UTF-8 text (its bytes that do not continue a character).
std::size_t Characters(std::string_view utf8);

// "Section/Name" of a settings key, as messages name it.
std::string KeyName(const settings_keys::Key& key);

}  // namespace upload_services
