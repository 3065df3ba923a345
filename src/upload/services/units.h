// The station's values in the units each service reads: currdat.lst gives what the Weather
// Underground request carries (°F, mph, inHg, inches); a service that reads metric units
// gets them converted here, scaled and rounded as it expects.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace units {

enum class Unit {
    Fahrenheit,
    Celsius,
    MilesPerHour,
    MetresPerSecond,
    KilometresPerHour,
    InchesOfMercury,
    Hectopascals,
    Inches,
    Millimetres,
    Degrees,  // wind direction
    Percent,  // humidity
};

// The number text (as NumberForRequest reads it) in from, as a number in to; nullopt for a
// text that is no number, units of different kinds, or a result beyond 1e9 (no reading).
std::optional<double> Convert(std::string_view text, Unit from, Unit to);

// Convert, times scale, rounded half away from zero to a whole number ("215" for 21.5 °C
// in tenths); nullopt as for Convert.
std::optional<std::string> Whole(std::string_view text, Unit from, Unit to, int scale);

}  // namespace units
