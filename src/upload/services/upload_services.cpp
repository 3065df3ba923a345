#include "services/upload_services.h"

#include <sys/stat.h>

#include <charconv>

#include "services/aprs_packet.h"
#include "services/mqtt_messages.h"
#include "scheduler.h"
#include "services/service_judges.h"
#include "services/units.h"
#include "upload_host.h"

namespace upload_services {
namespace {

inline constexpr std::array<bool, 8> kAllFields{true, true, true, true, true, true, true, true};

bool IsPlainHttp(std::string_view scheme) {
    return scheme.size() == 4 && (scheme[0] | 0x20) == 'h' && (scheme[1] | 0x20) == 't' &&
           (scheme[2] | 0x20) == 't' && (scheme[3] | 0x20) == 'p';
}

// "https://host[:port]" of the target; only an explicit "http" goes in the clear.
std::string Origin(const UploadTarget& target) {
    return std::string(IsPlainHttp(target.scheme) ? "http" : "https") + "://" + target.host;
}

void AppendParameter(std::string& out, char separator, std::string_view name,
                     std::string_view value) {
    out.push_back(separator);
    out.append(name).push_back('=');
    out.append(snapshot::PercentEncode(value));
}

using settings_keys::Key;

// The one wording of the interval's rule, wherever an interval is typed or read; an empty
// one is no interval (Check lets an empty answer through where it may be empty).
std::string CheckInterval(std::string_view value) {
    if (scheduler::IsAcceptedInterval(value)) return {};
    return "the interval must be a number of minutes from 0 to 9999, at most 4 characters; "
           "a decimal point is allowed, as in 0.5";
}

std::string CheckHost(std::string_view value) { return upload_host::HostProblem(value); }

// A CA file is a file: a path that names none would leave every send refused by the
// transport, so it is refused where it is typed. What it holds is read at each send.
std::string CheckCaFile(std::string_view value) {
    struct stat st {};
    const std::string path(value);
    if (::stat(path.c_str(), &st) != 0) return "the CA file " + path + " does not exist";
    if (!S_ISREG(st.st_mode)) return "the CA file " + path + " is not a file";
    return {};
}

constexpr const char* kCaFileWords = "CA certificate file (https; empty: the system's)";

// The questions most HTTP services ask: their two credentials, their own interval and the
// authority of a relay or proxy of their own.
constexpr std::array<Question, kMaxQuestions> Credentials(const Key& id, const char* idWords,
                                                          const Key& secret,
                                                          const char* secretWords,
                                                          const Key* interval, const Key& caFile) {
    return {{{&id, idWords, "ID", false, true, nullptr, true},
             {&secret, secretWords, "Secret", true, true, nullptr, true},
             {interval, "Interval in minutes", "Interval", false, false, CheckInterval},
             {&caFile, kCaFileWords, "CaFile", false, false, CheckCaFile}}};
}

// Where an HTTP service's requests go: its host (with an optional port) and its scheme.
constexpr std::array<Question, 3> HostAndScheme(const Key& host, const Key& scheme) {
    return {{{&host, "Upload host", "Host", false, false, CheckHost},
             {&scheme, "Upload scheme", "Scheme", false, false, nullptr}}};
}

// A whole number of at least minimum, at most maximum; "" when it is one.
std::string WholeProblem(std::string_view value, long long minimum, long long maximum,
                         const char* what) {
    long long number = -1;
    const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc{} || at != value.data() + value.size() ||
        number < minimum || number > maximum)
        return std::string(what) + " is a whole number from " + std::to_string(minimum) + " to " +
               std::to_string(maximum);
    return {};
}

std::string CheckHistoryDays(std::string_view value) {
    return WholeProblem(value, 1, kMaxHistoryDays, "the days of history");
}

std::string CheckCatchUpHours(std::string_view value) {
    return WholeProblem(value, 0, kMaxCatchUpHours, "the hours of catch-up");
}

}  // namespace

namespace keys = settings_keys;

const std::array<Question, 2> kStoreQuestions{{
    {&keys::HistoryDays, "Days of history kept", "HistoryDays", false, false, CheckHistoryDays},
    {&keys::CatchUpHours, "Hours of missed observations sent again (0: off)", "CatchUpHours",
     false, false, CheckCatchUpHours},
}};
namespace judges = service_judges;

const std::array<Description, 8> kServices{{
    {.service = Service::WUnderground, .name = "WU", .title = "Weather Underground",
     .questions = {{{&keys::ID, "Station ID", "ID", false, true, nullptr, true},
                    {&keys::PASSWORD, "Password", "Secret", true, true, nullptr, true},
                    {&keys::TInterval, "Interval in minutes", "Interval", false, true,
                     CheckInterval, false, true},
                    {&keys::Pathcurrdat, "Folder of currdat.lst", "Folder", false, true,
                     nullptr},
                    {&keys::WuCaFile, kCaFileWords, "CaFile", false, false, CheckCaFile}}},
     .unasked = {{{&keys::UploadHost, "Upload host", "Host", false, false, CheckHost},
                  {&keys::UploadScheme, "Upload scheme", "Scheme", false, false, nullptr},
                  {&keys::RapidFireHost, "Rapid-update host", "RapidFireHost", false, false,
                   CheckHost}}},
     .transport = Transport::Http, .replyTag = "",
     .path = "/weatherstation/updateweatherstation.php", .host = keys::UploadHost,
     .scheme = &keys::UploadScheme, .id = keys::ID, .secret = &keys::PASSWORD, .more = {},
     .idParameter = "ID", .secretParameter = "PASSWORD", .fields = kAllFields,
     .actionUpdateraw = true, .alwaysOn = true, .enabledSwitch = nullptr, .ownInterval = nullptr,
     .ownIntervalMinimum = 0, .rapidHost = &keys::RapidFireHost,
     .judge = judges::JudgeWunderground, .tooSoonWaits = false,
     .catchUpAtOwnPace = false, .takesPast = true, .compose = ComposeQuery,
     .caFile = &keys::WuCaFile},
    {.service = Service::PWSweather, .name = "PWSweather", .title = "PWSweather",
     .questions = Credentials(keys::PwsweatherID, "PWSweather station ID",
                              keys::PwsweatherPASSWORD, "PWSweather password",
                              &keys::PwsweatherInterval, keys::PwsweatherCaFile),
     .unasked = HostAndScheme(keys::PwsweatherHost, keys::PwsweatherScheme),
     .transport = Transport::Http, .replyTag = "-pwsweather", .path = "/api/v1/submitwx",
     .host = keys::PwsweatherHost, .scheme = &keys::PwsweatherScheme, .id = keys::PwsweatherID,
     .secret = &keys::PwsweatherPASSWORD, .more = {}, .idParameter = "ID",
     .secretParameter = "PASSWORD", .fields = kAllFields, .actionUpdateraw = true,
     .alwaysOn = false, .enabledSwitch = &keys::PwsweatherEnabled,
     .ownInterval = &keys::PwsweatherInterval, .ownIntervalMinimum = 0, .rapidHost = nullptr,
     .judge = judges::JudgePwsweather, .tooSoonWaits = false,
     .catchUpAtOwnPace = false, .takesPast = true, .compose = ComposeQuery,
     .caFile = &keys::PwsweatherCaFile},
    {.service = Service::WOW, .name = "WOW", .title = "the Met Office WOW",
     .questions = Credentials(keys::WowSiteId, "WOW site ID", keys::WowAuthenticationKey,
                              "WOW authentication key", &keys::WowInterval, keys::WowCaFile),
     .unasked = HostAndScheme(keys::WowHost, keys::WowScheme),
     .transport = Transport::Http, .replyTag = "-wow", .path = "/automaticreading",
     .host = keys::WowHost, .scheme = &keys::WowScheme, .id = keys::WowSiteId,
     .secret = &keys::WowAuthenticationKey, .more = {}, .idParameter = "siteid",
     .secretParameter = "siteAuthenticationKey", .fields = kAllFields, .actionUpdateraw = false,
     .alwaysOn = false, .enabledSwitch = &keys::WowEnabled, .ownInterval = &keys::WowInterval,
     .ownIntervalMinimum = 5, .rapidHost = nullptr,
     .judge = judges::JudgeWow, .tooSoonWaits = true, .catchUpAtOwnPace = true,
     .takesPast = true, .compose = ComposeQuery,
     .caFile = &keys::WowCaFile},
    // Windy's stations API (https://stations.windy.com/api-reference) takes the station
    // password as the PASSWORD query parameter, and Weather Underground's field names beside
    // its own metric ones; those names keep the units unambiguous.
    {.service = Service::Windy, .name = "Windy", .title = "Windy",
     .questions = Credentials(keys::WindyID, "Windy station ID", keys::WindyPASSWORD,
                              "Windy station password", &keys::WindyInterval, keys::WindyCaFile),
     .unasked = HostAndScheme(keys::WindyHost, keys::WindyScheme),
     .transport = Transport::Http, .replyTag = "-windy", .path = "/api/v2/observation/update",
     .host = keys::WindyHost, .scheme = &keys::WindyScheme, .id = keys::WindyID,
     .secret = &keys::WindyPASSWORD, .more = {}, .idParameter = "id",
     .secretParameter = "PASSWORD", .fields = kAllFields, .actionUpdateraw = false,
     .alwaysOn = false, .enabledSwitch = &keys::WindyEnabled, .ownInterval = &keys::WindyInterval,
     .ownIntervalMinimum = 5, .rapidHost = nullptr,
     .judge = judges::JudgeWindy, .tooSoonWaits = true, .catchUpAtOwnPace = false,
     .takesPast = true, .compose = ComposeQuery,
     .caFile = &keys::WindyCaFile},
    {.service = Service::Awekas, .name = "AWEKAS", .title = "AWEKAS",
     .questions = Credentials(keys::AwekasID, "AWEKAS user name", keys::AwekasPASSWORD,
                              "AWEKAS password", &keys::AwekasInterval, keys::AwekasCaFile),
     .unasked = HostAndScheme(keys::AwekasHost, keys::AwekasScheme),
     .transport = Transport::Http, .replyTag = "-awekas",
     .path = "/weatherstation/updateweatherstation.php", .host = keys::AwekasHost,
     .scheme = &keys::AwekasScheme, .id = keys::AwekasID, .secret = &keys::AwekasPASSWORD,
     .more = {}, .idParameter = "ID", .secretParameter = "PASSWORD", .fields = kAllFields,
     .actionUpdateraw = true, .alwaysOn = false, .enabledSwitch = &keys::AwekasEnabled,
     .ownInterval = &keys::AwekasInterval, .ownIntervalMinimum = 5, .rapidHost = nullptr,
     .judge = judges::JudgeAwekas, .tooSoonWaits = true,
     .catchUpAtOwnPace = false, .takesPast = true, .compose = ComposeQuery,
     .caFile = &keys::AwekasCaFile},
    {.service = Service::Weathercloud, .name = "WeatherCloud", .title = "WeatherCloud",
     .questions = Credentials(keys::WeathercloudId, "WeatherCloud ID (wid)",
                              keys::WeathercloudKey, "WeatherCloud key",
                              &keys::WeathercloudInterval, keys::WeathercloudCaFile),
     .unasked = HostAndScheme(keys::WeathercloudHost, keys::WeathercloudScheme),
     .transport = Transport::Http, .replyTag = "-weathercloud", .path = "/v01/set",
     .host = keys::WeathercloudHost, .scheme = &keys::WeathercloudScheme,
     .id = keys::WeathercloudId, .secret = &keys::WeathercloudKey, .more = {},
     .idParameter = "wid", .secretParameter = "key", .fields = kAllFields,
     .actionUpdateraw = false, .alwaysOn = false, .enabledSwitch = &keys::WeathercloudEnabled,
     .ownInterval = &keys::WeathercloudInterval, .ownIntervalMinimum = 10, .rapidHost = nullptr,
     .judge = judges::JudgeWeathercloud, .tooSoonWaits = true,
     .catchUpAtOwnPace = false, .takesPast = true, .compose = ComposeWeathercloud,
     .caFile = &keys::WeathercloudCaFile},
    // A packet of the station's position and weather over APRS-IS; CWOP wants the current
    // weather, so nothing missed is sent again.
    {.service = Service::Cwop, .name = "CWOP", .title = "CWOP",
     .questions = {{{&keys::CwopCallSign, "CWOP call sign or CW number", "ID", false, true,
                     aprs_packet::CallSignProblem, true},
                    {&keys::CwopLatitude, "Latitude in degrees (north positive)", "Latitude",
                     false, true, aprs_packet::LatitudeProblem},
                    {&keys::CwopLongitude, "Longitude in degrees (east positive)", "Longitude",
                     false, true, aprs_packet::LongitudeProblem},
                    {&keys::CwopInterval, "Interval in minutes", "Interval", false, false,
                     CheckInterval},
                    {&keys::CwopPasscode, "APRS-IS passcode (amateur call signs only)", "Secret",
                     true, false, aprs_packet::PasscodeProblem, true}}},
     .unasked = {{{&keys::CwopServer, "APRS-IS server (host:port)", "Host", false, false,
                   CheckHost}}},
     .transport = Transport::Aprs, .replyTag = "-cwop", .path = "", .host = keys::CwopServer,
     .scheme = nullptr, .id = keys::CwopCallSign, .secret = &keys::CwopPasscode,
     .more = {&keys::CwopLatitude, &keys::CwopLongitude, nullptr}, .idParameter = "",
     .secretParameter = "", .fields = kAllFields, .actionUpdateraw = false, .alwaysOn = false,
     .enabledSwitch = &keys::CwopEnabled, .ownInterval = &keys::CwopInterval,
     .ownIntervalMinimum = 5, .rapidHost = nullptr,
     .judge = nullptr, .tooSoonWaits = false, .catchUpAtOwnPace = false,
     .takesPast = false, .compose = ComposeAprs,
     .maxAgeSeconds = aprs_packet::kCwopMaxAgeSeconds},
    {.service = Service::Mqtt, .name = "MQTT", .title = "MQTT (home automation)",
     .questions = {{{&keys::MqttBroker, "MQTT broker (host or host:port)", "Broker", false, true,
                     CheckHost},
                    {&keys::MqttScheme, "Scheme (mqtts: TLS)", "Scheme", false, false,
                     mqtt_messages::SchemeProblem},
                    {&keys::MqttUser, "MQTT user", "User", false, false, nullptr, true},
                    {&keys::MqttPassword, "MQTT password", "Secret", true, false, nullptr, true},
                    {&keys::MqttTopic, "State topic", "ID", false, true,
                     mqtt_messages::TopicProblem},
                    {&keys::MqttCaFile, "CA certificate file (mqtts)", "CaFile", false, false,
                     CheckCaFile},
                    {&keys::MqttDiscoveryPrefix, "Home Assistant discovery prefix",
                     "DiscoveryPrefix", false, false, mqtt_messages::TopicProblem},
                    {&keys::MqttInterval, "Interval in minutes", "Interval", false, false,
                     CheckInterval}}},
     .unasked = {},
     .transport = Transport::Mqtt, .replyTag = "-mqtt", .path = "", .host = keys::MqttBroker,
     .scheme = &keys::MqttScheme, .id = keys::MqttTopic, .secret = &keys::MqttPassword,
     .more = {&keys::MqttUser, &keys::MqttDiscoveryPrefix, &keys::MqttCaFile}, .idParameter = "",
     .secretParameter = "", .fields = kAllFields, .actionUpdateraw = false, .alwaysOn = false,
     .enabledSwitch = &keys::MqttEnabled, .ownInterval = &keys::MqttInterval,
     .ownIntervalMinimum = 0, .rapidHost = nullptr,
     .judge = nullptr, .tooSoonWaits = false, .catchUpAtOwnPace = false,
     .takesPast = false, .compose = ComposeMqtt},
}};

const Description& Describe(Service service) {
    for (const Description& description : kServices) {
        if (description.service == service) return description;
    }
    return kServices.front();
}

std::optional<std::string> NumberForRequest(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    const auto digitsFrom = [&text](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        return end;
    };
    std::size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    const std::size_t wholeEnd = digitsFrom(at);
    const bool whole = wholeEnd > at;
    std::string number(text);
    if (wholeEnd == text.size()) {
        if (!whole) return std::nullopt;
        return number;
    }
    const char separator = text[wholeEnd];
    const std::size_t fractionEnd = digitsFrom(wholeEnd + 1);
    const bool fraction = fractionEnd > wholeEnd + 1;
    if (fractionEnd != text.size() || !fraction) return std::nullopt;
    if (separator == ',' && whole) {
        number[wholeEnd] = '.';
        return number;
    }
    if (separator == '.') return number;
    return std::nullopt;
}

std::size_t QuestionCount(const Description& service) {
    std::size_t count = 0;
    while (count < service.questions.size() && service.questions[count].key) ++count;
    return count;
}

bool Enabled(const Description& service, const std::vector<std::string>& answers,
             std::string_view switchText) {
    if (service.alwaysOn) return true;
    while (!switchText.empty() && (switchText.front() == ' ' || switchText.front() == '\t'))
        switchText.remove_prefix(1);
    while (!switchText.empty() && (switchText.back() == ' ' || switchText.back() == '\t'))
        switchText.remove_suffix(1);
    if (switchText == "0") return false;
    return Missing(service, answers).empty();
}

std::vector<const settings_keys::Key*> Missing(const Description& service,
                                               const std::vector<std::string>& answers) {
    std::vector<const settings_keys::Key*> missing;
    for (std::size_t i = 0; i < QuestionCount(service); ++i) {
        const Question& question = service.questions[i];
        if (question.required && !question.replacedWhenRefused &&
            (i >= answers.size() || answers[i].empty()))
            missing.push_back(question.key);
    }
    return missing;
}

std::string Check(const Question& question, std::string_view value) {
    const Key& key = *question.key;
    if (std::string why = profile_files::ValueTooLong(key.section, key.name, value); !why.empty())
        return why;
    if (value.empty() || !question.check) return {};
    const std::string why = question.check(value);
    return why.empty() ? why : KeyName(key) + ": " + why;
}

std::string SettingsProblem(const Description& service, const profile_files::CfgText& file) {
    // Every length first: a cut value is another value, whatever else is wrong with it.
    std::vector<const Question*> settings;
    const auto take = [&settings](const auto& list) {
        for (const Question& question : list)
            if (question.key) settings.push_back(&question);
    };
    take(service.questions);
    take(service.unasked);
    for (const Question* question : settings)
        if (std::string why = file.TooLong(*question->key); !why.empty()) return why;
    for (const Question* question : settings) {
        if (question->hidden || question->replacedWhenRefused) continue;
        if (std::string why = Check(*question, file.Value(*question->key)); !why.empty())
            return why;
    }
    return {};
}

const Question* QuestionOf(const Description& service, const settings_keys::Key& key) {
    for (const Question& question : service.questions)
        if (question.key == &key) return &question;
    return nullptr;
}

std::vector<std::string> Answers(const Description& service, const profile_files::CfgText& file,
                                 const std::string& keyFolder) {
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < QuestionCount(service); ++i)
        answers.push_back(file.Read(*service.questions[i].key, keyFolder));
    return answers;
}

namespace {

// "the A and the B" of the row's questions that pass.
std::string WordsOf(const Description& service, bool (*pass)(const Question&)) {
    std::string words;
    for (std::size_t i = 0; i < QuestionCount(service); ++i) {
        if (!pass(service.questions[i])) continue;
        words += words.empty() ? "the " : " and the ";
        words += service.questions[i].words;
    }
    return words;
}

}  // namespace

std::string RequiredWords(const Description& service) {
    return WordsOf(service, [](const Question& q) { return q.required; });
}

std::string CredentialWords(const Description& service) {
    return WordsOf(service, [](const Question& q) { return q.credential; });
}

std::size_t Characters(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string ComposeServiceRequest(const Description& service, const UploadTarget& target,
                                  const snapshot::Values& values, bool masked,
                                  std::optional<int> rapidSeconds) {
    return service.compose(service, target, values, masked, rapidSeconds);
}

std::string ComposeWeathercloud(const Description& service, const UploadTarget& target,
                                const snapshot::Values& values, bool masked, std::optional<int>) {
    using units::Unit;
    std::string out = Origin(target);
    out.append(service.path);
    const auto segment = [&out](std::string_view name, std::string_view value) {
        out.append("/").append(name).append("/").append(snapshot::PercentEncode(value));
    };
    segment(service.idParameter, target.id);
    out.append("/").append(service.secretParameter).append("/");
    out.append(masked ? std::string(Characters(target.password), '*')
                      : snapshot::PercentEncode(target.password));
    // "2010-05-10 10:40:00" -> date/20100510/time/1040, the observation's own UTC time.
    const std::string& when = values.dateutc;
    if (when.size() >= 16) {
        segment("date", when.substr(0, 4) + when.substr(5, 2) + when.substr(8, 2));
        segment("time", when.substr(11, 2) + when.substr(14, 2));
    }
    using units::Quantity;
    struct Field {
        const char* name;
        std::optional<std::string> value;
    };
    // From the file's metric entries where it has them (0.4 mm stays 4 tenths).
    const Field fields[] = {
        {"temp", units::WholeReading(values, Quantity::Temperature, Unit::Celsius, 10)},
        {"hum", units::WholeReading(values, Quantity::Humidity, Unit::Percent, 1)},
        {"bar", units::WholeReading(values, Quantity::Pressure, Unit::Hectopascals, 10)},
        {"wdir", units::WholeReading(values, Quantity::WindDirection, Unit::Degrees, 1)},
        {"wspd", units::WholeReading(values, Quantity::WindSpeed, Unit::MetresPerSecond, 10)},
        {"dew", units::WholeReading(values, Quantity::DewPoint, Unit::Celsius, 10)},
        {"rain", units::WholeReading(values, Quantity::RainLast24Hours, Unit::Millimetres, 10)},
        {"rainrate", units::WholeReading(values, Quantity::RainLastHour, Unit::Millimetres, 10)},
    };
    for (const Field& field : fields)
        if (field.value) segment(field.name, *field.value);
    segment("software", snapshot::kSoftwareType);
    return out;
}

std::string ComposeAprs(const Description&, const UploadTarget& target,
                        const snapshot::Values& values, bool masked, std::optional<int>) {
    // The passcode is the only secret; a CW number has none and logs in with -1.
    const std::optional<std::string> login = aprs_packet::LoginLine(target.id, target.password);
    const std::optional<std::string> packet =
        aprs_packet::WeatherPacket(target.id, target.more[0], target.more[1], values);
    if (!login || !packet) return {};
    std::string shown = *login;
    if (masked && !target.password.empty() && !aprs_packet::IsCwopNumber(target.id)) {
        const std::size_t at = shown.find(" pass ") + 6;
        shown.replace(at, target.password.size(), std::string(target.password.size(), '*'));
    }
    return "aprs://" + target.host + "\n" + shown + "\n" + *packet;
}

std::string ComposeMqtt(const Description&, const UploadTarget& target,
                        const snapshot::Values& values, bool masked, std::optional<int>) {
    std::string scheme = target.scheme;
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string out = (scheme == "mqtts" ? "mqtts://" : "mqtt://");
    const std::string& user = target.more[0];
    if (!user.empty() || !target.password.empty()) {
        out += snapshot::PercentEncode(user);
        if (!target.password.empty())
            out += ":" + (masked ? std::string(Characters(target.password), '*')
                                 : snapshot::PercentEncode(target.password));
        out += "@";
    }
    out += target.host;
    if (scheme == "mqtts" && !target.more[2].empty())
        out += "?cafile=" + snapshot::PercentEncode(target.more[2]);
    // "offline" as the connection's last will and at a clean stop.
    out += (out.find('?') == std::string::npos ? "?will=" : "&will=") +
           snapshot::PercentEncode(mqtt_messages::AvailabilityTopic(target.id));
    out += "\n" + target.id + " " + mqtt_messages::StateMessage(values);
    for (const std::string& message :
         mqtt_messages::DiscoveryMessages(
             target.id, target.more[1], values,
             mqtt_messages::ExpireAfterSeconds(target.sendsEveryMinutes)))
        out += "\n" + message;
    return out;
}

std::string ComposeQuery(const Description& service, const UploadTarget& target,
                         const snapshot::Values& values, bool masked,
                         std::optional<int> rapidSeconds) {
    std::string out;
    out.reserve(512);
    out.append(Origin(target));
    out.append(service.path);
    AppendParameter(out, '?', service.idParameter, target.id);
    out.push_back('&');
    out.append(service.secretParameter).push_back('=');
    if (masked) {
        // One '*' per character as the user typed it, not per byte of its encoding.
        out.append(Characters(target.password), '*');
    } else {
        out.append(snapshot::PercentEncode(target.password));
    }
    AppendParameter(out, '&', "dateutc", values.dateutc);
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        if (!service.fields[i]) continue;
        if (const std::optional<std::string> number = NumberForRequest(values.service[i]))
            AppendParameter(out, '&', kFieldNames[i], *number);
    }
    AppendParameter(out, '&', "softwaretype", snapshot::kSoftwareType);
    if (service.actionUpdateraw) out.append("&action=updateraw");
    if (rapidSeconds) out.append("&realtime=1&rtfreq=").append(std::to_string(*rapidSeconds));
    return out;
}

std::string KeyName(const settings_keys::Key& key) {
    return std::string(key.section) + "/" + key.name;
}

}  // namespace upload_services
