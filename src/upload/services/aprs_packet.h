// CWOP's weather report as APRS-IS carries it: the login line and one position-and-weather
// packet with the observation's UTC time, in the units APRS uses (°F, mph, hundredths of an
// inch, tenths of hPa, W/m²), followed by the software's name. Values the station did not
// give are "..." where the format has a place for them and left out where it does not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "snapshot.h"

namespace aprs_packet {

// What a call sign may be, in either case, with an optional "-SSID" (one or two letters or
// digits): a CWOP number, "CW", "DW" or "EW" and digits ("CW1234"), or a licensed amateur's
// call sign, a prefix, one digit and a suffix of letters ("K1ABC", "VE3XYZ-13", "2E0ABC").
// Anything else could end the line and start another, so it is refused. "" when it is one.
std::string CallSignProblem(std::string_view callSign);
// True for a CWOP number, which logs in without a passcode.
bool IsCwopNumber(std::string_view callSign);
// An APRS-IS passcode: digits only, at most five (it goes into the login line); "" when it
// is one.
std::string PasscodeProblem(std::string_view passcode);
// Degrees from -90 to 90 (latitude) or -180 to 180 (longitude), a decimal point or comma
// allowed; "" when it is one.
std::string LatitudeProblem(std::string_view degrees);
std::string LongitudeProblem(std::string_view degrees);

// "4903.50N", "07201.75W": degrees and minutes to a hundredth; nullopt for a refused value.
std::optional<std::string> Latitude(std::string_view degrees);
std::optional<std::string> Longitude(std::string_view degrees);

// "user K1ABC pass 12345 vers Morvent 1.02": an amateur's call sign logs in with its
// passcode (without one, as CWOP numbers always do, with -1: unverified, which CWOP's
// servers take). nullopt when the call sign or the passcode is refused.
std::optional<std::string> LoginLine(std::string_view callSign, std::string_view passcode = {});

// What follows the weather fields: the software type letter and the software's name.
inline constexpr std::string_view kSoftwareTag = "eMorvent-1.02";

// "CW1234>APRS,TCPIP*:@221530z4903.50N/07201.75W_180/010g015t068r001p012h50b10132L456
// eMorvent-1.02", the call sign in capitals. Rain of the last 24 hours goes under "p"; "P"
// is rain since local midnight, which currdat.lst does not hold, so it never goes. Each
// value comes from the file's entry in APRS's units where there is one (pressure from hPa).
// nullopt when the call sign or the position is refused or the observation has no UTC time.
std::optional<std::string> WeatherPacket(std::string_view callSign, std::string_view latitude,
                                         std::string_view longitude,
                                         const snapshot::Values& values);

// CWOP takes no observation older than about ten minutes: its data go on to the weather
// services as current, and an old reading would be taken for the weather now. The row's
// maxAgeSeconds: the cycle's guards hold an older one back ("Station data too old at ...").
inline constexpr std::int64_t kCwopMaxAgeSeconds = 600;

}  // namespace aprs_packet
