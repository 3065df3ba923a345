#include "services/aprs_packet.h"

#include <cmath>
#include <cstdio>

#include "services/units.h"

namespace aprs_packet {
namespace {

using units::Unit;

std::optional<double> Degrees(std::string_view text, double limit) {
    const std::optional<double> value = units::Convert(text, Unit::Degrees, Unit::Degrees);
    if (!value || std::fabs(*value) > limit) return std::nullopt;
    return value;
}

// Degrees as DDMM.mm (width 2) or DDDMM.mm (width 3) and the hemisphere's letter.
std::string DegreesMinutes(double value, int width, char positive, char negative) {
    const char hemisphere = value < 0 ? negative : positive;
    // In hundredths of a minute, rounded once, so 59.999' becomes the next degree.
    const long long hundredths = std::llround(std::fabs(value) * 6000.0);
    char out[32];
    std::snprintf(out, sizeof out, "%0*lld%02lld.%02lld%c", width, hundredths / 6000,
                  hundredths % 6000 / 100, hundredths % 100, hemisphere);
    return out;
}

// A whole number in the field's units, or nullopt.
std::optional<long long> Number(std::string_view text, Unit from, Unit to, double scale) {
    const std::optional<double> value = units::Convert(text, from, to);
    if (!value) return std::nullopt;
    return std::llround(*value * scale);
}

// "t068", "t-05", "g..." : a fixed-width field, "..." when unknown or out of its range.
std::string Field(char letter, std::optional<long long> value, int width, long long low,
                  long long high) {
    std::string out(1, letter);
    if (!value || *value < low || *value > high) return out + std::string(width, '.');
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*lld", width, *value);
    return out + digits;
}

}  // namespace

std::string CallSignProblem(std::string_view callSign) {
    const std::string refused = "a call sign or CW number is letters and digits with an "
                                "optional -SSID, at most 9 characters";
    if (callSign.empty() || callSign.size() > 9) return refused;
    const std::size_t dash = callSign.find('-');
    const std::string_view base = callSign.substr(0, dash);
    const std::string_view ssid =
        dash == std::string_view::npos ? std::string_view() : callSign.substr(dash + 1);
    const auto plain = [](std::string_view part) {
        for (const char c : part)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                return false;
        return true;
    };
    if (base.size() < 3 || !plain(base)) return refused;
    if (dash != std::string_view::npos && (ssid.empty() || ssid.size() > 2 || !plain(ssid)))
        return refused;
    return {};
}

std::string LatitudeProblem(std::string_view degrees) {
    return Degrees(degrees, 90) ? std::string()
                                : "a latitude is degrees from -90 to 90, such as 51.4779";
}

std::string LongitudeProblem(std::string_view degrees) {
    return Degrees(degrees, 180) ? std::string()
                                 : "a longitude is degrees from -180 to 180, such as -0.0015";
}

std::optional<std::string> Latitude(std::string_view degrees) {
    const std::optional<double> value = Degrees(degrees, 90);
    if (!value) return std::nullopt;
    return DegreesMinutes(*value, 2, 'N', 'S');
}

std::optional<std::string> Longitude(std::string_view degrees) {
    const std::optional<double> value = Degrees(degrees, 180);
    if (!value) return std::nullopt;
    return DegreesMinutes(*value, 3, 'E', 'W');
}

std::string LoginLine(std::string_view callSign) {
    std::string version(snapshot::kSoftwareType);
    const std::size_t underscore = version.find('_');
    if (underscore != std::string::npos) version[underscore] = ' ';
    std::string line = "user ";
    for (const char c : callSign) line += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return line + " pass -1 vers " + version;
}

std::optional<std::string> WeatherPacket(std::string_view callSign, std::string_view latitude,
                                         std::string_view longitude,
                                         const snapshot::Values& values) {
    const std::optional<std::string> north = Latitude(latitude);
    const std::optional<std::string> east = Longitude(longitude);
    const std::string& when = values.dateutc;  // "2010-05-10 10:40:00"
    if (!CallSignProblem(callSign).empty() || !north || !east || when.size() < 16)
        return std::nullopt;
    for (const std::size_t at : {8, 9, 11, 12, 14, 15})
        if (when[at] < '0' || when[at] > '9') return std::nullopt;
    const auto& v = values.service;  // winddir, mph, humidity, °F, rain 1 h, rain day, inHg, dew
    std::string packet = LoginLine(callSign).substr(5);
    packet.resize(packet.find(' '));
    packet += ">APRS,TCPIP*:@";
    packet += when.substr(8, 2) + when.substr(11, 2) + when.substr(14, 2) + "z";
    packet += *north + "/" + *east + "_";
    // Wind direction and speed have their places; "..." when the station gave none.
    packet += Field('c', Number(v[0], Unit::Degrees, Unit::Degrees, 1), 3, 0, 360).substr(1);
    packet += Field('/', Number(v[1], Unit::MilesPerHour, Unit::MilesPerHour, 1), 3, 0, 999);
    packet += "g...";
    packet += Field('t', Number(v[3], Unit::Fahrenheit, Unit::Fahrenheit, 1), 3, -99, 999);
    const auto optional = [&packet](char letter, std::optional<long long> value, int width,
                                    long long low, long long high) {
        if (value && *value >= low && *value <= high) packet += Field(letter, value, width, low, high);
    };
    optional('r', Number(v[4], Unit::Inches, Unit::Inches, 100), 3, 0, 999);
    optional('P', Number(v[5], Unit::Inches, Unit::Inches, 100), 3, 0, 999);
    if (const std::optional<long long> humidity = Number(v[2], Unit::Percent, Unit::Percent, 1);
        humidity && *humidity >= 1 && *humidity <= 100)
        packet += Field('h', *humidity % 100, 2, 0, 99);  // 100 % is "h00"
    optional('b', Number(v[6], Unit::InchesOfMercury, Unit::Hectopascals, 10), 5, 0, 99999);
    return packet;
}

}  // namespace aprs_packet
