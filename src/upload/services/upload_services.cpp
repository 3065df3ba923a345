#include "upload_services.h"

#include "service_judges.h"
#include "units.h"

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

}  // namespace

const std::array<Description, 6> kServices{{
    {Service::WUnderground, "WU", "Weather Underground", "Station ID", "Password", "", "/weatherstation/updateweatherstation.php",
     settings_keys::UploadHost, settings_keys::UploadScheme, settings_keys::ID,
     settings_keys::PASSWORD, "ID", "PASSWORD", kAllFields, true, true, nullptr, nullptr, 0,
     &settings_keys::RapidFireHost, service_judges::JudgeWunderground,
     service_judges::FirstLineWords, false, false, ComposeQuery},
    {Service::PWSweather, "PWSweather", "PWSweather", "PWSweather station ID",
     "PWSweather password", "-pwsweather", "/api/v1/submitwx",
     settings_keys::PwsweatherHost, settings_keys::PwsweatherScheme, settings_keys::PwsweatherID,
     settings_keys::PwsweatherPASSWORD, "ID", "PASSWORD", kAllFields, true, false,
     &settings_keys::PwsweatherEnabled, &settings_keys::PwsweatherInterval, 0, nullptr, service_judges::JudgePwsweather, service_judges::PwsweatherWords, false, false, ComposeQuery},
    {Service::WOW, "WOW", "the Met Office WOW", "WOW site ID", "WOW authentication key",
     "-wow", "/automaticreading", settings_keys::WowHost,
     settings_keys::WowScheme, settings_keys::WowSiteId, settings_keys::WowAuthenticationKey,
     "siteid", "siteAuthenticationKey", kAllFields, false, false, &settings_keys::WowEnabled,
     &settings_keys::WowInterval, 5,
     nullptr, service_judges::JudgeWow, service_judges::FirstLineWords, true, true, ComposeQuery},
    {Service::Windy, "Windy", "Windy", "Windy station ID", "Windy station password", "-windy",
     "/api/v2/observation/update", settings_keys::WindyHost, settings_keys::WindyScheme,
     settings_keys::WindyID, settings_keys::WindyPASSWORD, "id", "PASSWORD", kAllFields, false,
     false, &settings_keys::WindyEnabled, &settings_keys::WindyInterval, 5, nullptr,
     service_judges::JudgeWindy, service_judges::FirstLineWords, true, false, ComposeQuery},
    {Service::Awekas, "AWEKAS", "AWEKAS", "AWEKAS user name", "AWEKAS password", "-awekas",
     "/weatherstation/updateweatherstation.php", settings_keys::AwekasHost,
     settings_keys::AwekasScheme, settings_keys::AwekasID, settings_keys::AwekasPASSWORD, "ID",
     "PASSWORD", kAllFields, true, false, &settings_keys::AwekasEnabled,
     &settings_keys::AwekasInterval, 0, nullptr, service_judges::JudgeWunderground,
     service_judges::FirstLineWords, false, false, ComposeQuery},
    {Service::Weathercloud, "WeatherCloud", "WeatherCloud", "WeatherCloud ID (wid)",
     "WeatherCloud key", "-weathercloud", "/v01/set", settings_keys::WeathercloudHost,
     settings_keys::WeathercloudScheme, settings_keys::WeathercloudId,
     settings_keys::WeathercloudKey, "wid", "key", kAllFields, false, false,
     &settings_keys::WeathercloudEnabled, &settings_keys::WeathercloudInterval, 10, nullptr,
     service_judges::JudgeWeathercloud, service_judges::FirstLineWords, true, false,
     ComposeWeathercloud},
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

bool Enabled(const Description& service, std::string_view id, std::string_view secret,
             std::string_view switchText) {
    if (service.alwaysOn) return true;
    while (!switchText.empty() && (switchText.front() == ' ' || switchText.front() == '\t'))
        switchText.remove_prefix(1);
    while (!switchText.empty() && (switchText.back() == ' ' || switchText.back() == '\t'))
        switchText.remove_suffix(1);
    return switchText != "0" && !id.empty() && !secret.empty();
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
    const auto& v = values.service;  // winddir, mph, humidity, °F, rain 1 h, rain day, inHg, dew °F
    struct Field {
        const char* name;
        std::optional<std::string> value;
    };
    const Field fields[] = {
        {"temp", units::Whole(v[3], Unit::Fahrenheit, Unit::Celsius, 10)},
        {"hum", units::Whole(v[2], Unit::Percent, Unit::Percent, 1)},
        {"bar", units::Whole(v[6], Unit::InchesOfMercury, Unit::Hectopascals, 10)},
        {"wdir", units::Whole(v[0], Unit::Degrees, Unit::Degrees, 1)},
        {"wspd", units::Whole(v[1], Unit::MilesPerHour, Unit::MetresPerSecond, 10)},
        {"dew", units::Whole(v[7], Unit::Fahrenheit, Unit::Celsius, 10)},
        {"rain", units::Whole(v[5], Unit::Inches, Unit::Millimetres, 10)},
        {"rainrate", units::Whole(v[4], Unit::Inches, Unit::Millimetres, 10)},
    };
    for (const Field& field : fields)
        if (field.value) segment(field.name, *field.value);
    segment("software", snapshot::kSoftwareType);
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

bool MayRetry(const Description& service, const http_request::RequestOutcome& outcome) {
    if (service.judge(outcome) != answer_judge::Verdict::PassingFailure) return false;
    const bool tooSoon =
        outcome.kind == http_request::RequestOutcome::Kind::Answered && outcome.httpStatus == 429;
    return !(service.tooSoonWaits && tooSoon);
}

std::string KeyName(const settings_keys::Key& key) {
    return std::string(key.section) + "/" + key.name;
}

}  // namespace upload_services
