#include "services/units.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "services/upload_services.h"

namespace units {
namespace {

enum class Kind { Temperature, Speed, Pressure, Length, Angle, Ratio, Index, Irradiance };
enum class System { Metric, Imperial, Both };

// A unit as (value + offset) x factor in its kind's base unit (°C, m/s, hPa, mm).
struct Definition {
    Unit unit;
    Kind kind;
    System system;
    double offset;
    double factor;
};

constexpr Definition kUnits[] = {
    {Unit::Fahrenheit, Kind::Temperature, System::Imperial, -32, 5.0 / 9.0},
    {Unit::Celsius, Kind::Temperature, System::Metric, 0, 1},
    {Unit::MilesPerHour, Kind::Speed, System::Imperial, 0, 0.44704},
    {Unit::MetresPerSecond, Kind::Speed, System::Metric, 0, 1},
    {Unit::KilometresPerHour, Kind::Speed, System::Metric, 0, 1 / 3.6},
    {Unit::InchesOfMercury, Kind::Pressure, System::Imperial, 0, 33.8638866667},
    {Unit::Hectopascals, Kind::Pressure, System::Metric, 0, 1},
    {Unit::Inches, Kind::Length, System::Imperial, 0, 25.4},
    {Unit::Millimetres, Kind::Length, System::Metric, 0, 1},
    {Unit::Degrees, Kind::Angle, System::Both, 0, 1},
    {Unit::Percent, Kind::Ratio, System::Both, 0, 1},
    {Unit::Index, Kind::Index, System::Both, 0, 1},
    {Unit::WattsPerSquareMetre, Kind::Irradiance, System::Both, 0, 1},
};

const Definition& Of(Unit unit) {
    for (const Definition& definition : kUnits)
        if (definition.unit == unit) return definition;
    return kUnits[0];
}

// One entry of the file that gives a quantity: its text and its unit.
struct Source {
    const std::string* text = nullptr;
    Unit unit = Unit::Degrees;
};

// The entries of each quantity (snapshot::kCurrdatEntries and kFurtherEntries), at most three.
std::array<Source, 3> SourcesOf(const snapshot::Values& v, Quantity quantity) {
    const auto& s = v.service;  // winddir, mph, humidity, °F, rain 1 h, rain 24 h, inHg, dew °F
    const auto& m = v.metric;   // name, km/h, °C, mm 1 h, mm 24 h, hPa, dew °C
    const auto& f = v.further;  // kFurtherEntries' order
    switch (quantity) {
        case Quantity::WindDirection: return {{{&s[0], Unit::Degrees}}};
        case Quantity::WindSpeed:
            return {{{&f[5], Unit::MetresPerSecond},
                     {&m[1], Unit::KilometresPerHour},
                     {&s[1], Unit::MilesPerHour}}};
        case Quantity::WindGust:
            return {{{&f[3], Unit::KilometresPerHour}, {&f[4], Unit::MilesPerHour}}};
        case Quantity::Humidity: return {{{&s[2], Unit::Percent}}};
        case Quantity::Temperature:
            return {{{&m[2], Unit::Celsius}, {&s[3], Unit::Fahrenheit}}};
        case Quantity::DewPoint: return {{{&m[6], Unit::Celsius}, {&s[7], Unit::Fahrenheit}}};
        case Quantity::RainLastHour:
            return {{{&m[3], Unit::Millimetres}, {&s[4], Unit::Inches}}};
        case Quantity::RainLast24Hours:
            return {{{&m[4], Unit::Millimetres}, {&s[5], Unit::Inches}}};
        case Quantity::RainTotal: return {{{&f[6], Unit::Millimetres}, {&f[7], Unit::Inches}}};
        case Quantity::Pressure:
            return {{{&m[5], Unit::Hectopascals}, {&s[6], Unit::InchesOfMercury}}};
        case Quantity::AbsolutePressure:
            return {{{&f[8], Unit::Hectopascals}, {&f[9], Unit::InchesOfMercury}}};
        case Quantity::IndoorTemperature:
            return {{{&f[0], Unit::Celsius}, {&f[1], Unit::Fahrenheit}}};
        case Quantity::IndoorHumidity: return {{{&f[2], Unit::Percent}}};
        case Quantity::WindChill: return {{{&f[10], Unit::Celsius}, {&f[11], Unit::Fahrenheit}}};
        case Quantity::HeatIndex: return {{{&f[12], Unit::Celsius}, {&f[13], Unit::Fahrenheit}}};
        case Quantity::UvIndex: return {{{&f[14], Unit::Index}}};
        case Quantity::SolarRadiation: return {{{&f[15], Unit::WattsPerSquareMetre}}};
    }
    return {};
}

std::optional<long long> Rounded(std::optional<double> value, int scale) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    const double scaled = std::round(*value * scale);  // half away from zero
    return static_cast<long long>(scaled == 0 ? 0 : scaled);
}

}  // namespace

std::optional<double> Convert(std::string_view text, Unit from, Unit to) {
    const std::optional<std::string> number = upload_services::NumberForRequest(text);
    const Definition& a = Of(from);
    const Definition& b = Of(to);
    if (!number || a.kind != b.kind) return std::nullopt;
    const double base = (std::strtod(number->c_str(), nullptr) + a.offset) * a.factor;
    const double converted = base / b.factor - b.offset;
    // No reading comes near; the whole numbers made from it, scaled, stay far from overflow.
    if (!std::isfinite(converted) || std::fabs(converted) > 1e9) return std::nullopt;
    return converted;
}

std::optional<std::string> Whole(std::string_view text, Unit from, Unit to, int scale) {
    const std::optional<long long> value = Rounded(Convert(text, from, to), scale);
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

std::optional<double> Reading(const snapshot::Values& values, Quantity quantity, Unit to) {
    const std::array<Source, 3> sources = SourcesOf(values, quantity);
    const System wanted = Of(to).system;
    // Three rounds: the same unit, the same system, then whatever holds a number.
    for (int round = 0; round < 3; ++round) {
        for (const Source& source : sources) {
            if (!source.text) continue;
            const bool fits = round == 0   ? source.unit == to
                              : round == 1 ? Of(source.unit).system == wanted
                                           : true;
            if (!fits) continue;
            if (const std::optional<double> value = Convert(*source.text, source.unit, to);
                value && std::isfinite(*value))
                return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> WholeReading(const snapshot::Values& values, Quantity quantity,
                                        Unit to, int scale) {
    const std::optional<long long> value = Rounded(Reading(values, quantity, to), scale);
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

}  // namespace units
