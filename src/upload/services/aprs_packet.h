// CWOP's weather report as APRS-IS carries it: the login line and one position-and-weather
// packet with the observation's UTC time, in the units APRS uses (°F, mph, hundredths of an
// inch, tenths of hPa). Values the station did not give are "..." where the format has a
// place for them and left out where it does not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "snapshot.h"

namespace aprs_packet {

// What a call sign or CW number may be: letters and digits, an optional "-SSID", at most
// nine characters ("CW1234", "K1ABC-13"). Anything else could end the line and start
// another, so it is refused. "" when it is one.
std::string CallSignProblem(std::string_view callSign);
// Degrees from -90 to 90 (latitude) or -180 to 180 (longitude), a decimal point or comma
// allowed; "" when it is one.
std::string LatitudeProblem(std::string_view degrees);
std::string LongitudeProblem(std::string_view degrees);

// "4903.50N", "07201.75W": degrees and minutes to a hundredth; nullopt for a refused value.
std::optional<std::string> Latitude(std::string_view degrees);
std::optional<std::string> Longitude(std::string_view degrees);

// "user CW1234 pass -1 vers Morvent 1.02": an unverified login, which is what CWOP takes.
std::string LoginLine(std::string_view callSign);

// "CW1234>APRS,TCPIP*:@221530z4903.50N/07201.75W_180/010g...t068r001P012h50b10132", the
// call sign in capitals; nullopt when the call sign or the position is refused or the
// observation has no UTC time.
std::optional<std::string> WeatherPacket(std::string_view callSign, std::string_view latitude,
                                         std::string_view longitude,
                                         const snapshot::Values& values);

}  // namespace aprs_packet
