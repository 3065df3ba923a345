// CWOP's packets as a reader we did not write reads them: Debian's decode_aprs (direwolf)
// is fed the exact packet line the request carries, and every field it reads back must be
// the one sent. decode_aprs shows the course/speed of a weather report's wind as knots
// turned into mph (the unit of APRS's DIR/SPD extension), while APRS's weather chapter and
// CWOP's guide send mph there; its mph are turned back before they are compared. It shows
// pressure in inches of mercury to a hundredth, from its own factor. It does not show the
// time: a time of any other length than "DDHHMMz" moves the position, which it then
// refuses, and the table checks the seven characters themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "services/upload_services.h"

namespace {

using upload_services::Describe;
using upload_services::Service;

// What decode_aprs printed for one packet, its colours taken out, line by line.
std::vector<std::string> DecodeAprs(const std::string& packet) {
    char path[] = "/tmp/morvent-aprs-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return {};
    ::close(fd);
    std::ofstream(path, std::ios::binary) << packet << "\n";
    std::vector<std::string> lines;
    if (FILE* out = ::popen(("decode_aprs " + std::string(path) + " 2>&1").c_str(), "r")) {
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        ::pclose(out);
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\x1b') {  // "ESC [ ... letter"
                while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i])))
                    ++i;
                if (i < text.size() && text[i] == '[') ++i;
                while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i])))
                    ++i;
                continue;
            }
            plain += text[i];
        }
        std::istringstream in(plain);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
    }
    std::remove(path);
    return lines;
}

// The weather line "wind 8.1 mph, direction 248, gust 12, ..." as name -> number, and the
// text in quotes (what follows the weather fields) under "software".
struct Weather {
    std::map<std::string, double> numbers;
    std::string software;
};

Weather ParseWeather(const std::string& line) {
    Weather weather;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = line.find(", ", at);
        if (end == std::string::npos) end = line.size();
        const std::string part = line.substr(at, end - at);
        at = end + 2;
        if (part.size() >= 2 && part.front() == '"') {
            weather.software = part.substr(1, part.size() - 2);
            continue;
        }
        const auto number = [&part](std::size_t from) { return std::atof(part.c_str() + from); };
        const auto starts = [&part](const char* head) { return part.rfind(head, 0) == 0; };
        const auto ends = [&part](const std::string& tail) {
            return part.size() >= tail.size() &&
                   part.compare(part.size() - tail.size(), tail.size(), tail) == 0;
        };
        auto& n = weather.numbers;
        if (starts("wind ")) n["wind mph"] = number(5);
        else if (starts("direction ")) n["direction"] = number(10);
        else if (starts("gust ")) n["gust"] = number(5);
        else if (starts("temperature ")) n["temperature"] = number(12);
        else if (starts("rain ") && ends(" in last hour")) n["rain 1h"] = number(5);
        else if (starts("rain ") && ends(" in last 24 hours")) n["rain 24h"] = number(5);
        else if (starts("rain ") && ends(" since midnight")) n["rain midnight"] = number(5);
        else if (starts("humidity ")) n["humidity"] = number(9);
        else if (starts("barometer ")) n["barometer inHg"] = number(10);
        else if (ends(" watts/m^2")) n["solar"] = number(0);
        else if (!part.empty()) n["unknown: " + part] = 0;
    }
    return weather;
}

struct Case {
    const char* name;
    const char* callSign;
    const char* latitude;
    const char* longitude;
    std::array<std::string, 8> service;  // winddir, mph, humidity, °F, rain 1 h, 24 h, inHg, dew
    std::string hpa;                     // pressure_relative/hpa
    std::string gustMph;                 // wind_gust/mph
    std::string solar;                   // solar/wm2
    // What must be read back; absent: not in the packet.
    std::string position;  // as decode_aprs writes it
    std::optional<int> direction, mph, gust, temperature, humidity;
    std::optional<double> rain1h, rain24h, hectopascals, solarWm2;
};

TEST(AprsDecode, EveryFieldReadsBackAsSent) {
    const Case cases[] = {
        {"the station's usual file", "CW1234", "51.4779", "-0.0015",
         {"247.5", "7.0", "54", "70.7", "0.01", "0.17", "29.98", "53.4"}, "1015.2", "11.6", "---",
         "N 51 28.6700, W 000 00.0900", 248, 7, 12, 71, 54, 0.01, 0.17, 1015.2, std::nullopt},
        {"frost, a full sky, the south", "k1abc-7", "-33.8688", "151.2093",
         {"0", "0", "100", "-5", "0", "0", "30.12", ""}, "", "", "",
         "S 33 52.1300, E 151 12.5600", 0, 0, std::nullopt, -5, 100, 0.0, 0.0, 1020.0,
         std::nullopt},
        {"a hot storm in the sun", "DW0042", "40.7128", "-74.0060",
         {"90", "12,4", "7", "101,6", "1,5", "2", "29,93", "40"}, "1013.7", "25.4", "1234",
         "N 40 42.7700, W 074 00.3600", 90, 12, 25, 102, 7, 1.5, 2.0, 1013.7, 1234},
        {"a dim day", "G4ABC", "0", "0", {"359", "3", "99", "45", "", "", "", ""}, "", "", "456",
         "N 00 00.0000, E 000 00.0000", 359, 3, std::nullopt, 45, 99, std::nullopt,
         std::nullopt, std::nullopt, 456},
        {"nothing measured", "CW7", "10", "10", {"", "---", "", "", "", "", "", ""}, "", "", "",
         "N 10 00.0000, E 010 00.0000", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        snapshot::Values values;
        values.stationTime = "3482476800";
        values.dateutc = "2010-05-10 10:40:00";
        values.service = c.service;
        values.metric[5] = c.hpa;
        values.further[4] = c.gustMph;
        values.further[15] = c.solar;
        const upload_services::UploadTarget target{"", "127.0.0.1:14580", c.callSign, "",
                                                   {c.latitude, c.longitude, ""}};
        const std::string request =
            ComposeServiceRequest(Describe(Service::Cwop), target, values, false);
        const std::string packet = request.substr(request.rfind('\n') + 1);
        ASSERT_NE(packet.find(">APRS,TCPIP*:@101040z"), std::string::npos) << c.name << packet;

        const std::vector<std::string> lines = DecodeAprs(packet);
        ASSERT_GE(lines.size(), 3u) << c.name << ": is decode_aprs (Debian's direwolf) installed?";
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        // The first line echoes the packet; nothing in it is found wrong.
        EXPECT_EQ(lines[0], packet) << c.name;
        for (const char* fault : {"Invalid", "invalid", "rror", "unexpected", "Unexpected"})
            EXPECT_EQ(all.find(fault), std::string::npos) << c.name << "\n" << all;
        EXPECT_EQ(lines[1].rfind("Weather Report, WEATHER Station", 0), 0u)
            << c.name << "\n" << all;
        EXPECT_EQ(lines[2], c.position) << c.name;
        const Weather weather = ParseWeather(lines.size() > 3 ? lines[3] : std::string());
        EXPECT_EQ(weather.software, "eMorvent-1.02") << c.name << "\n" << all;
        const auto read = [&weather](const std::string& name) -> std::optional<double> {
            const auto found = weather.numbers.find(name);
            if (found == weather.numbers.end()) return std::nullopt;
            return found->second;
        };
        for (const auto& [name, value] : weather.numbers)
            EXPECT_EQ(name.rfind("unknown", 0), std::string::npos) << c.name << ": " << name;
        const auto expected = [](std::optional<int> whole) {
            return whole ? std::optional<double>(*whole) : std::nullopt;
        };
        EXPECT_EQ(read("direction"), expected(c.direction)) << c.name;
        const std::optional<double> knotsAsMph = read("wind mph");
        ASSERT_EQ(knotsAsMph.has_value(), c.mph.has_value()) << c.name;
        if (c.mph) {
            EXPECT_EQ(std::lround(*knotsAsMph / 1.150779), *c.mph) << c.name;
        }
        EXPECT_EQ(read("gust"), expected(c.gust)) << c.name;
        EXPECT_EQ(read("temperature"), expected(c.temperature)) << c.name;
        EXPECT_EQ(read("humidity"), expected(c.humidity)) << c.name;
        EXPECT_EQ(read("rain 1h"), c.rain1h) << c.name;
        EXPECT_EQ(read("rain 24h"), c.rain24h) << c.name;
        // The file holds no rain since midnight, so none is said.
        EXPECT_EQ(read("rain midnight"), std::nullopt) << c.name;
        const std::optional<double> inHg = read("barometer inHg");
        ASSERT_EQ(inHg.has_value(), c.hectopascals.has_value()) << c.name;
        if (c.hectopascals) {
            EXPECT_NEAR(*inHg, *c.hectopascals / 33.8638866667, 0.011) << c.name;
        }
        EXPECT_EQ(read("solar"), c.solarWm2) << c.name;
    }
}

}  // namespace
