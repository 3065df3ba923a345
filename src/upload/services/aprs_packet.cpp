#include "services/aprs_packet.h"

#include <cmath>
#include <cstdio>

#include "services/units.h"

namespace aprs_packet {
namespace {

using units::Quantity;
using units::Unit;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllOf(std::string_view part, bool (*kind)(char)) {
    for (const char c : part)
        if (!kind(c)) return false;
    return true;
}

std::string Upper(std::string_view text) {
    std::string out;
    for (const char c : text) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return out;
}

// The call sign without its "-SSID", and whether what follows the dash may be an SSID.
std::string_view Base(std::string_view callSign, bool* ssidFits) {
    const std::size_t dash = callSign.find('-');
    if (dash == std::string_view::npos) {
        *ssidFits = true;
        return callSign;
    }
    const std::string_view ssid = callSign.substr(dash + 1);
    *ssidFits = !ssid.empty() && ssid.size() <= 2 &&
                AllOf(ssid, [](char c) { return IsLetter(c) || IsDigit(c); });
    return callSign.substr(0, dash);
}

bool CwopNumberBase(std::string_view base) {
    if (base.size() < 3 || base.size() > 7) return false;
    const char first = static_cast<char>(base[0] | 0x20);
    const char second = static_cast<char>(base[1] | 0x20);
    return (first == 'c' || first == 'd' || first == 'e') && second == 'w' &&
           AllOf(base.substr(2), IsDigit);
}

// A prefix of one or two characters with a letter in it (K, VE, 2E, E5), one digit, and a
// suffix of one to four letters.
bool AmateurBase(std::string_view base) {
    for (std::size_t prefix = 1; prefix <= 2; ++prefix) {
        if (base.size() < prefix + 2) continue;
        const std::string_view head = base.substr(0, prefix);
        const bool headFits = prefix == 1 ? IsLetter(head[0])
                                          : (IsLetter(head[0]) || IsDigit(head[0])) &&
                                                (IsLetter(head[1]) || IsDigit(head[1])) &&
                                                (IsLetter(head[0]) || IsLetter(head[1]));
        const std::string_view suffix = base.substr(prefix + 1);
        if (headFits && IsDigit(base[prefix]) && suffix.size() <= 4 && AllOf(suffix, IsLetter))
            return true;
    }
    return false;
}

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

// The quantity as a whole number of its APRS unit times scale, or nullopt.
std::optional<long long> Number(const snapshot::Values& values, Quantity quantity, Unit unit,
                                double scale) {
    const std::optional<double> value = units::Reading(values, quantity, unit);
    if (!value) return std::nullopt;
    return std::llround(*value * scale);
}

bool InRange(std::optional<long long> value, long long low, long long high) {
    return value && *value >= low && *value <= high;
}

// "t068", "t-05", "g..." : a fixed-width field, "..." when unknown or out of its range.
std::string Field(char letter, std::optional<long long> value, int width, long long low,
                  long long high) {
    std::string out(1, letter);
    if (!InRange(value, low, high)) return out + std::string(width, '.');
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*lld", width, *value);
    return out + digits;
}

}  // namespace

std::string CallSignProblem(std::string_view callSign) {
    const std::string refused =
        "a call sign is a CWOP number (CW, DW or EW and digits, such as CW1234) or an "
        "amateur call sign (prefix, digit, suffix, such as K1ABC), with an optional -SSID";
    bool ssidFits = false;
    const std::string_view base = Base(callSign, &ssidFits);
    if (callSign.size() > 9 || !ssidFits || !(CwopNumberBase(base) || AmateurBase(base)))
        return refused;
    return {};
}

bool IsCwopNumber(std::string_view callSign) {
    bool ssidFits = false;
    return CwopNumberBase(Base(callSign, &ssidFits));
}

std::string PasscodeProblem(std::string_view passcode) {
    if (passcode.empty() || passcode.size() > 5 || !AllOf(passcode, IsDigit))
        return "an APRS-IS passcode is digits only, at most five";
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

std::optional<std::string> LoginLine(std::string_view callSign, std::string_view passcode) {
    if (!CallSignProblem(callSign).empty()) return std::nullopt;
    if (!passcode.empty() && !PasscodeProblem(passcode).empty()) return std::nullopt;
    // A CWOP number has no passcode of its own; -1 is what CWOP asks of it.
    const std::string pass =
        IsCwopNumber(callSign) || passcode.empty() ? std::string("-1") : std::string(passcode);
    std::string version(snapshot::kSoftwareType);
    const std::size_t underscore = version.find('_');
    if (underscore != std::string::npos) version[underscore] = ' ';
    return "user " + Upper(callSign) + " pass " + pass + " vers " + version;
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
    std::string packet = Upper(callSign) + ">APRS,TCPIP*:@";
    packet += when.substr(8, 2) + when.substr(11, 2) + when.substr(14, 2) + "z";
    packet += *north + "/" + *east + "_";
    const auto number = [&values](Quantity quantity, Unit unit, double scale) {
        return Number(values, quantity, unit, scale);
    };
    // Wind direction, speed and gust have their places; "..." when the station gave none.
    packet += Field('c', number(Quantity::WindDirection, Unit::Degrees, 1), 3, 0, 360).substr(1);
    packet += Field('/', number(Quantity::WindSpeed, Unit::MilesPerHour, 1), 3, 0, 999);
    packet += Field('g', number(Quantity::WindGust, Unit::MilesPerHour, 1), 3, 0, 999);
    packet += Field('t', number(Quantity::Temperature, Unit::Fahrenheit, 1), 3, -99, 999);
    const auto optional = [&packet](char letter, std::optional<long long> value, int width,
                                    long long low, long long high) {
        if (InRange(value, low, high)) packet += Field(letter, value, width, low, high);
    };
    optional('r', number(Quantity::RainLastHour, Unit::Inches, 100), 3, 0, 999);
    optional('p', number(Quantity::RainLast24Hours, Unit::Inches, 100), 3, 0, 999);
    if (const std::optional<long long> humidity = number(Quantity::Humidity, Unit::Percent, 1);
        InRange(humidity, 1, 100))
        packet += Field('h', *humidity % 100, 2, 0, 99);  // 100 % is "h00"
    optional('b', number(Quantity::Pressure, Unit::Hectopascals, 10), 5, 0, 99999);
    // Sunshine in W/m²: "L" below 1000, "l" for 1000 and over (the thousand left out).
    if (const std::optional<long long> light =
            number(Quantity::SolarRadiation, Unit::WattsPerSquareMetre, 1);
        InRange(light, 0, 1999))
        packet +=
            *light < 1000 ? Field('L', light, 3, 0, 999) : Field('l', *light - 1000, 3, 0, 999);
    packet += kSoftwareTag;
    return packet;
}

}  // namespace aprs_packet
