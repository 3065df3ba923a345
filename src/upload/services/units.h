// The station's values in the units each service reads. currdat.lst gives most values twice,
// in the units of Weather Underground's request (°F, mph, inHg, inches) and in metric ones
// (°C, km/h, hPa, mm); a service gets the entry already in its units when the file has one,
// so a metric service is sent the file's own metric value, not one converted back from a
// rounded imperial text (0.4 mm is "0.02" inches, which is 0.5 mm).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "snapshot.h"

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
    Degrees,             // wind direction
    Percent,             // humidity
    Index,               // UV index
    WattsPerSquareMetre  // sunshine
};

// What the station measures, whatever entries of the file give it.
enum class Quantity {
    WindDirection,
    WindSpeed,
    WindGust,
    Humidity,
    Temperature,
    DewPoint,
    RainLastHour,
    RainLast24Hours,
    RainTotal,  // the station's running total since it was last reset
    Pressure,   // relative: reduced to sea level
    AbsolutePressure,
    IndoorTemperature,
    IndoorHumidity,
    WindChill,
    HeatIndex,
    UvIndex,
    SolarRadiation,
};

// The number text (as NumberForRequest reads it) in from, as a number in to; nullopt for a
// text that is no number, units of different kinds, or a result beyond 1e9 (no reading).
std::optional<double> Convert(std::string_view text, Unit from, Unit to);

// Convert, times scale, rounded half away from zero to a whole number ("215" for 21.5 °C
// in tenths); nullopt as for Convert.
std::optional<std::string> Whole(std::string_view text, Unit from, Unit to, int scale);

// The quantity in to, from the first of its entries that holds a number, taken in this
// order: the entry in to itself, then an entry of the same system (metric for a metric
// unit), then any other, converted. nullopt when no entry of it holds a number.
std::optional<double> Reading(const snapshot::Values& values, Quantity quantity, Unit to);

// Reading, times scale, rounded half away from zero to a whole number.
std::optional<std::string> WholeReading(const snapshot::Values& values, Quantity quantity,
                                        Unit to, int scale);

}  // namespace units
