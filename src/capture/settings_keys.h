// Every settings-file key, defined once: section, key name and default value.
#pragma once

#include <array>

namespace settings_keys {

struct Key {
    const char* section;
    const char* name;
    const char* defaultValue;
};

inline constexpr Key ID{"WUnderground", "ID", ""};
inline constexpr Key PASSWORD{"WUnderground", "PASSWORD", ""};
inline constexpr Key TInterval{"Morvent", "TInterval", ""};
inline constexpr Key Pathcurrdat{"Morvent", "Pathcurrdat", ""};
inline constexpr Key AutoSending{"Morvent", "AutoSending", ""};
inline constexpr Key PosTop{"Morvent", "Pos_Top", ""};
inline constexpr Key PosLeft{"Morvent", "Pos_Left", ""};
// Where each other window was last, "left,top,width,height" in pixels; empty: near the
// main window.
inline constexpr Key SettingPlace{"Windows", "Setting", ""};
inline constexpr Key AboutPlace{"Windows", "About", ""};
inline constexpr Key ServicesPanelPlace{"Windows", "Services", ""};
inline constexpr Key ServicesSetupPlace{"Windows", "ServicesSetup", ""};
inline constexpr Key HistoryPlace{"Windows", "History", ""};
// Stale-data guard in minutes; empty or 0 is off.
inline constexpr Key MaxAgeMinutes{"Morvent", "MaxAgeMinutes", ""};
// Host (optionally with ":port") and scheme of the upload endpoint.
inline constexpr Key UploadHost{"Morvent", "UploadHost", "weatherstation.wunderground.com"};
inline constexpr Key UploadScheme{"Morvent", "UploadScheme", "https"};
// Weather Underground's rapid updates: "1" sends an interval under one minute to the
// rapid-update host.
inline constexpr Key RapidFire{"Morvent", "RapidFire", ""};
inline constexpr Key RapidFireHost{"Morvent", "RapidFireHost", "rtupdate.wunderground.com"};
// Each HTTP service's CaFile: with https, the certificate file (PEM or DER) of an authority
// trusted beside the system's, for a relay or proxy with its own; empty: the system's alone.
inline constexpr Key WuCaFile{"WUnderground", "CaFile", ""};

// Days of observations and attempts the history store keeps.
inline constexpr Key HistoryDays{"Morvent", "HistoryDays", "7"};
// Hours back that observations a service missed are sent again once it accepts; 0 is off.
inline constexpr Key CatchUpHours{"Morvent", "CatchUpHours", "24"};

// PWSweather, sent beside Weather Underground when its ID and PASSWORD are both set.
inline constexpr Key PwsweatherID{"PWSweather", "ID", ""};
inline constexpr Key PwsweatherPASSWORD{"PWSweather", "PASSWORD", ""};
inline constexpr Key PwsweatherHost{"PWSweather", "UploadHost", "pwsupdate.pwsweather.com"};
inline constexpr Key PwsweatherScheme{"PWSweather", "UploadScheme", "https"};
inline constexpr Key PwsweatherCaFile{"PWSweather", "CaFile", ""};
// "0" turns PWSweather off and keeps its credentials; "1" or none: on when both are set.
inline constexpr Key PwsweatherEnabled{"PWSweather", "Enabled", ""};
// Minutes between two readings sent to PWSweather; without it, the due ticks' pace (never
// the rapid cadence).
inline constexpr Key PwsweatherInterval{"PWSweather", "TInterval", ""};

// The Met Office WOW, sent beside Weather Underground when both its keys are set.
inline constexpr Key WowSiteId{"WOW", "siteid", ""};
inline constexpr Key WowAuthenticationKey{"WOW", "siteAuthenticationKey", ""};
inline constexpr Key WowHost{"WOW", "UploadHost", "wow.metoffice.gov.uk"};
inline constexpr Key WowScheme{"WOW", "UploadScheme", "https"};
inline constexpr Key WowCaFile{"WOW", "CaFile", ""};
// "0" turns WOW off and keeps its keys; "1" or none: on when both are set.
inline constexpr Key WowEnabled{"WOW", "Enabled", ""};
// Minutes between two readings sent to WOW; never below 5.
inline constexpr Key WowInterval{"WOW", "TInterval", "15"};

// Windy's stations, sent beside the others when its station ID and password are both set.
inline constexpr Key WindyID{"Windy", "ID", ""};
inline constexpr Key WindyPASSWORD{"Windy", "PASSWORD", ""};
inline constexpr Key WindyHost{"Windy", "UploadHost", "stations.windy.com"};
inline constexpr Key WindyScheme{"Windy", "UploadScheme", "https"};
inline constexpr Key WindyCaFile{"Windy", "CaFile", ""};
// "0" turns Windy off and keeps its credentials; "1" or none: on when both are set.
inline constexpr Key WindyEnabled{"Windy", "Enabled", ""};
// Minutes between two readings sent to Windy; never below 5.
inline constexpr Key WindyInterval{"Windy", "TInterval", "5"};

// AWEKAS, through its Weather Underground form, when its user name and password are set.
inline constexpr Key AwekasID{"AWEKAS", "ID", ""};
inline constexpr Key AwekasPASSWORD{"AWEKAS", "PASSWORD", ""};
inline constexpr Key AwekasHost{"AWEKAS", "UploadHost", "ws.awekas.at"};
inline constexpr Key AwekasScheme{"AWEKAS", "UploadScheme", "https"};
inline constexpr Key AwekasCaFile{"AWEKAS", "CaFile", ""};
// "0" turns AWEKAS off and keeps its credentials; "1" or none: on when both are set.
inline constexpr Key AwekasEnabled{"AWEKAS", "Enabled", ""};
// Minutes between two readings sent to AWEKAS; without it, every due tick.
inline constexpr Key AwekasInterval{"AWEKAS", "TInterval", ""};

// WeatherCloud, sent beside the others when its device ID (wid) and key are both set.
inline constexpr Key WeathercloudId{"WeatherCloud", "wid", ""};
inline constexpr Key WeathercloudKey{"WeatherCloud", "key", ""};
inline constexpr Key WeathercloudHost{"WeatherCloud", "UploadHost", "api.weathercloud.net"};
inline constexpr Key WeathercloudScheme{"WeatherCloud", "UploadScheme", "https"};
inline constexpr Key WeathercloudCaFile{"WeatherCloud", "CaFile", ""};
// "0" turns WeatherCloud off and keeps its keys; "1" or none: on when both are set.
inline constexpr Key WeathercloudEnabled{"WeatherCloud", "Enabled", ""};
// Minutes between two readings sent to WeatherCloud; never below 10 (a free account).
inline constexpr Key WeathercloudInterval{"WeatherCloud", "TInterval", "10"};

// CWOP over APRS-IS: a weather packet with the station's position, when the call sign (or
// CW number) and both coordinates are set.
inline constexpr Key CwopCallSign{"CWOP", "ID", ""};
// A licensed amateur's APRS-IS passcode (digits); a CW number logs in with -1 and needs none.
inline constexpr Key CwopPasscode{"CWOP", "Passcode", ""};
// Degrees, north and east positive ("51.4779", "-0.0015").
inline constexpr Key CwopLatitude{"CWOP", "Latitude", ""};
inline constexpr Key CwopLongitude{"CWOP", "Longitude", ""};
// The APRS-IS server, host:port.
inline constexpr Key CwopServer{"CWOP", "UploadHost", "cwop.aprs.net:14580"};
// "0" turns CWOP off and keeps its settings; "1" or none: on when they are set.
inline constexpr Key CwopEnabled{"CWOP", "Enabled", ""};
// Minutes between two packets; never below 5.
inline constexpr Key CwopInterval{"CWOP", "TInterval", "5"};

// MQTT for home automation: a state message (retained) and Home Assistant's discovery
// messages, to the broker named here.
inline constexpr Key MqttBroker{"MQTT", "Broker", ""};
// "mqtts": TLS, checked against the system's certificates; "mqtt": in the clear.
inline constexpr Key MqttScheme{"MQTT", "Scheme", "mqtt"};
inline constexpr Key MqttUser{"MQTT", "User", ""};
inline constexpr Key MqttPassword{"MQTT", "Password", ""};
inline constexpr Key MqttTopic{"MQTT", "Topic", "morvent/weather"};
inline constexpr Key MqttDiscoveryPrefix{"MQTT", "DiscoveryPrefix", "homeassistant"};
// With mqtts, the certificate file of the authority that signed the broker's own (a broker
// at home often has its own); empty: the system's authorities.
inline constexpr Key MqttCaFile{"MQTT", "CaFile", ""};
// "0" turns MQTT off and keeps its settings; "1" or none: on when a broker is set.
inline constexpr Key MqttEnabled{"MQTT", "Enabled", ""};
// Minutes between two state messages; without it, every due tick.
inline constexpr Key MqttInterval{"MQTT", "TInterval", ""};

// The status page and metrics: HOST:PORT to listen on; empty is off (nothing listens and
// the page's module is never loaded).
inline constexpr Key WebListen{"Web", "Listen", ""};
// HTTP Basic credentials, needed when Listen is not a loopback address.
inline constexpr Key WebUser{"Web", "User", ""};
inline constexpr Key WebPassword{"Web", "Password", ""};
// PEM files of a certificate and its key: with both set the page is served over HTTPS.
inline constexpr Key WebCertificate{"Web", "Certificate", ""};
inline constexpr Key WebKey{"Web", "Key", ""};

// The values stored protected, as the password is: whoever reads the file learns none.
inline constexpr std::array<Key, 9> kProtectedKeys{
    PASSWORD,       PwsweatherPASSWORD, WowAuthenticationKey, WindyPASSWORD,
    AwekasPASSWORD, WeathercloudKey,    MqttPassword,         CwopPasscode,
    WebPassword};

}  // namespace settings_keys
