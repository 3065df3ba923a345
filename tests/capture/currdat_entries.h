// The sixteen entries of a current-data file as a station writes them, and their text, for
// the tests that build a currdat.lst entry by entry.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace capture_test {

// Section and key -> value.
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

inline Entries CompleteEntries() {
    return {{{"time", "last_actualisation"}, "3482476800"},
            {{"wind_direction", "deg"}, "247.5"},
            {{"wind_speed", "mph"}, "7.0"},
            {{"outdoor_humidity", "percent"}, "54"},
            {{"outdoor_temperature", "deg_F"}, "70.7"},
            {{"rain_1h", "inch"}, "0.01"},
            {{"rain_24h", "inch"}, "0.17"},
            {{"pressure_relative", "inHg"}, "29.98"},
            {{"dewpoint", "deg_F"}, "53.4"},
            {{"wind_direction", "name"}, "WSW"},
            {{"wind_speed", "kmh"}, "11.2"},
            {{"outdoor_temperature", "deg_C"}, "21.5"},
            {{"rain_1h", "mm"}, "0.3"},
            {{"rain_24h", "mm"}, "4.2"},
            {{"pressure_relative", "hpa"}, "1015.2"},
            {{"dewpoint", "deg_C"}, "11.9"}};
}

// The entries as currdat.lst: CRLF, quoted values, grouped by section, a blank line between.
inline std::string CurrdatText(const Entries& entries) {
    std::map<std::string, std::string> sections;
    for (const auto& [where, value] : entries)
        sections[where.first] += where.second + "=\"" + value + "\"\r\n";
    std::string text = "\r\n";
    for (const auto& [name, lines] : sections) text += "[" + name + "]\r\n" + lines + "\r\n";
    return text;
}

}  // namespace capture_test
