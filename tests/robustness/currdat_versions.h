// Three versions of currdat.lst that a station might write one after another: the same
// entries with different values, and header blocks of different lengths so that no two
// versions line up and a text pieced together from two of them shows.
#pragma once

#include <array>
#include <string>

#include "snapshot.h"

namespace robustness_test {

struct CurrdatVersion {
    std::array<const char*, 16> values;  // in the order of snapshot::kCurrdatEntries
    const char* dateutc;                 // what the station time gives at a zero offset
    int headerLines;                     // comment lines before the entries
};

inline constexpr std::array<CurrdatVersion, 3> kCurrdatVersions{{
    {{"3570941557", "247.5", "7.0", "54", "70.7", "0.01", "0.17", "29.98", "53.4", "WSW", "11.2",
      "21.5", "0.3", "4.2", "1015.2", "11.9"},
     "2013-02-27 08:12:37",
     1},
    {{"3570941857", "12", "13.25", "100", "-4.5", "0", "1.125", "30.1", "-10.75", "NNE", "21.33",
      "-20.3", "0", "28.6", "1019.3333", "-23.75"},
     "2013-02-27 08:17:37",
     12},
    {{"3570942157", "359.9", "0.4", "7", "101.2", "0.333", "0.5", "28.0", "66.6", "N", "0.6",
      "38.4444", "8.5", "12.7", "948.1", "19.2"},
     "2013-02-27 08:22:37",
     30},
}};

// The file text of one version: header comments, then one section per entry, CRLF lines,
// quoted values. Under one page (4096 bytes), as a station's file is.
inline std::string CurrdatText(const CurrdatVersion& version) {
    std::string text = "[header]\r\nfile_format=\"2.1\"\r\n";
    for (int i = 0; i < version.headerLines; ++i) {
        text += "comment" + std::to_string(i) + "=written by the station, line " +
                std::to_string(i) + "\r\n";
    }
    for (std::size_t i = 0; i < snapshot::kCurrdatEntries.size(); ++i) {
        text += std::string("[") + snapshot::kCurrdatEntries[i].section + "]\r\n" +
                snapshot::kCurrdatEntries[i].key + "=\"" + version.values[i] + "\"\r\n";
    }
    return text;
}

}  // namespace robustness_test
