// The services one snapshot can go to, as data: where each request goes, which settings
// hold its credentials, which observation fields it takes; and each service's request.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "settings_keys.h"
#include "snapshot.h"

namespace upload_services {

enum class Service { WUnderground, PWSweather, WOW };

struct Description {
    Service service;
    const char* name;         // in the tray tip, notifications and log lines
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
};

// The query names of the snapshot's eight service values, in Values order.
inline constexpr std::array<const char*, 8> kFieldNames{
    "winddir", "windspeedmph", "humidity", "tempf", "rainin", "dailyrainin", "baromin", "dewptf"};

inline constexpr std::array<bool, 8> kAllFields{true, true, true, true, true, true, true, true};

// Weather Underground first: the one the window shows.
inline constexpr std::array<Description, 3> kServices{{
    {Service::WUnderground, "WU", "", "/weatherstation/updateweatherstation.php",
     settings_keys::UploadHost, settings_keys::UploadScheme, settings_keys::ID,
     settings_keys::PASSWORD, "ID", "PASSWORD", kAllFields, true},
    {Service::PWSweather, "PWSweather", "-pwsweather", "/api/v1/submitwx",
     settings_keys::PwsweatherHost, settings_keys::PwsweatherScheme, settings_keys::PwsweatherID,
     settings_keys::PwsweatherPASSWORD, "ID", "PASSWORD", kAllFields, true},
    {Service::WOW, "WOW", "-wow", "/automaticreading", settings_keys::WowHost,
     settings_keys::WowScheme, settings_keys::WowSiteId, settings_keys::WowAuthenticationKey,
     "siteid", "siteAuthenticationKey", kAllFields, false},
}};

const Description& Describe(Service service);

// A service other than Weather Underground takes part only when both its credentials are
// set: with none of its keys in the file, nothing changes.
bool Enabled(std::string_view id, std::string_view secret);

// The request to one service for the snapshot's values: scheme, host and path of the
// target, the two credentials (with masked, the secret as one '*' per byte), dateutc, the
// service's fields, softwaretype, and "&action=updateraw" where the service wants it. With
// rapidSeconds, "&realtime=1&rtfreq=<seconds>" follows (Weather Underground's rapid form).
std::string ComposeServiceRequest(const Description& service, const snapshot::UploadTarget& target,
                                  const snapshot::Values& values, bool masked,
                                  std::optional<int> rapidSeconds = std::nullopt);

}  // namespace upload_services
