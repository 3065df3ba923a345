#include "value_limits.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace value_limits {
namespace {

// The records, in the units they are usually given in; each entry's range is one of these
// in the entry's unit.
constexpr double kLowestCelsius = -100;   // -89.2 °C, Vostok, 1983
constexpr double kHighestCelsius = 70;    // 56.7 °C, Death Valley, 1913
constexpr double kFastestMetresPerSecond = 150;  // 113 m/s gust, Barrow Island, 1996
constexpr double kWettestHourMm = 500;    // about 305 mm in 42 minutes, Holt, 1947
constexpr double kWettestDayMm = 2000;    // 1825 mm, Foc-Foc, 1966
constexpr double kLowestHectopascals = 800;   // 870 hPa at sea level, Typhoon Tip, 1979
constexpr double kHighestHectopascals = 1100;  // 1084.8 hPa at sea level, Tosontsengel, 2001

constexpr double Fahrenheit(double celsius) { return celsius * 9 / 5 + 32; }
constexpr double Inches(double mm) { return mm / 25.4; }
constexpr double InchesOfMercury(double hpa) { return hpa / 33.8638866667; }
constexpr double MilesPerHour(double mps) { return mps / 0.44704; }
constexpr double KilometresPerHour(double mps) { return mps * 3.6; }

// By entry, in the order of snapshot::kCurrdatEntries.
constexpr std::array<Limit, 14> kLimits{{
    {1, 0, 360, "°"},
    {2, 0, MilesPerHour(kFastestMetresPerSecond), "mph"},
    {3, 0, 100, "%"},
    {4, Fahrenheit(kLowestCelsius), Fahrenheit(kHighestCelsius), "°F"},
    {5, 0, Inches(kWettestHourMm), "in"},
    {6, 0, Inches(kWettestDayMm), "in"},
    {7, InchesOfMercury(kLowestHectopascals), InchesOfMercury(kHighestHectopascals), "inHg"},
    {8, Fahrenheit(kLowestCelsius), Fahrenheit(kHighestCelsius), "°F"},
    {10, 0, KilometresPerHour(kFastestMetresPerSecond), "km/h"},
    {11, kLowestCelsius, kHighestCelsius, "°C"},
    {12, 0, kWettestHourMm, "mm"},
    {13, 0, kWettestDayMm, "mm"},
    {14, kLowestHectopascals, kHighestHectopascals, "hPa"},
    {15, kLowestCelsius, kHighestCelsius, "°C"},
}};

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text as from_chars reads it ("," made ".", no "+"), or "" when it is no plain number.
std::string Plain(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty()) return {};
    std::string plain;
    std::size_t at = 0;
    if (text[0] == '-' || text[0] == '+') {
        if (text[0] == '-') plain.push_back('-');
        at = 1;
    }
    const std::size_t wholeStart = at;
    while (at < text.size() && IsDigit(text[at])) plain.push_back(text[at++]);
    const bool whole = at > wholeStart;
    if (at == text.size()) return whole ? plain : std::string();
    const char separator = text[at++];
    if (separator != '.' && !(separator == ',' && whole)) return {};
    plain.push_back('.');
    const std::size_t fractionStart = at;
    while (at < text.size() && IsDigit(text[at])) plain.push_back(text[at++]);
    if (at != text.size() || at == fractionStart) return {};
    return plain;
}

std::string Shown(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

// The value as a log line shows it: a long one by its start and length.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 20;
    if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, kShown)) + "...\" (" + std::to_string(text.size()) +
           " characters)";
}

}  // namespace

std::optional<Limit> LimitOf(std::size_t entry) {
    for (const Limit& limit : kLimits)
        if (limit.entry == entry) return limit;
    return std::nullopt;
}

bool LooksLikeANumber(std::string_view text) { return !Plain(text).empty(); }

namespace {

std::optional<double> NumberOfPlain(const std::string& plain) {
    if (plain.empty()) return std::nullopt;
    double value = 0;
    const char* end = plain.data() + plain.size();
    const auto [at, error] = std::from_chars(plain.data(), end, value);
    if (error != std::errc{} || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> NumberOf(std::string_view text) { return NumberOfPlain(Plain(text)); }

std::string WhyImpossible(std::size_t entry, std::string_view text) {
    const std::optional<Limit> limit = LimitOf(entry);
    if (!limit) return {};
    const std::string plain = Plain(text);
    if (plain.empty()) return {};
    if (TrimBlanks(text).size() > kMaxReadingLength)
        return Quoted(text) + " is longer than any reading";
    const std::optional<double> value = NumberOfPlain(plain);
    if (value && *value >= limit->low && *value <= limit->high) return {};
    // Worded only for the value left out, not for each one read.
    return Quoted(text) + " is outside " + Shown(limit->low) + " to " + Shown(limit->high) + " " +
           limit->unit;
}

}  // namespace value_limits
