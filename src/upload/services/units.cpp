#include "services/units.h"

#include <cmath>
#include <cstdlib>

#include "services/upload_services.h"

namespace units {
namespace {

enum class Kind { Temperature, Speed, Pressure, Length, Angle, Ratio };

// A unit as (value + offset) x factor in its kind's base unit (°C, m/s, hPa, mm).
struct Definition {
    Unit unit;
    Kind kind;
    double offset;
    double factor;
};

constexpr Definition kUnits[] = {
    {Unit::Fahrenheit, Kind::Temperature, -32, 5.0 / 9.0},
    {Unit::Celsius, Kind::Temperature, 0, 1},
    {Unit::MilesPerHour, Kind::Speed, 0, 0.44704},
    {Unit::MetresPerSecond, Kind::Speed, 0, 1},
    {Unit::KilometresPerHour, Kind::Speed, 0, 1 / 3.6},
    {Unit::InchesOfMercury, Kind::Pressure, 0, 33.8638866667},
    {Unit::Hectopascals, Kind::Pressure, 0, 1},
    {Unit::Inches, Kind::Length, 0, 25.4},
    {Unit::Millimetres, Kind::Length, 0, 1},
    {Unit::Degrees, Kind::Angle, 0, 1},
    {Unit::Percent, Kind::Ratio, 0, 1},
};

const Definition& Of(Unit unit) {
    for (const Definition& definition : kUnits)
        if (definition.unit == unit) return definition;
    return kUnits[0];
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
    const std::optional<double> value = Convert(text, from, to);
    if (!value) return std::nullopt;
    const double scaled = std::round(*value * scale);  // half away from zero
    return std::to_string(static_cast<long long>(scaled == 0 ? 0 : scaled));
}

}  // namespace units
