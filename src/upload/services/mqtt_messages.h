// What goes to an MQTT broker for home automation: the observation as one JSON state
// message in metric units, and one Home Assistant discovery message per value the station
// gives (unit, device class, where in the state its value is), so that the station shows
// up there by itself. Each message is one line "topic payload" (a topic holds no blank).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "snapshot.h"

namespace mqtt_messages {

// "mqtt" or "mqtts" (any case); "" when it is one.
std::string SchemeProblem(std::string_view scheme);
// A topic to publish to: not empty, at most 200 bytes, no blank, control character, "+" or
// "#", and no empty level ("a//b", "/a"); "" when it is one.
std::string TopicProblem(std::string_view topic);

// {"time":"2026-12-22T15:00:00Z","temperature":21.5,"humidity":81,...}: the values the
// station gave, temperature and dew point in °C, pressure in hPa, wind in km/h, rain in mm
// (the last hour's and the day's), to a tenth; humidity and direction whole.
std::string StateMessage(const snapshot::Values& values);
// One "<prefix>/sensor/<node>/<value>/config {...}" line per value in the state message, the
// node made of the state topic's letters and digits.
std::vector<std::string> DiscoveryMessages(std::string_view stateTopic, std::string_view prefix,
                                           const snapshot::Values& values);

}  // namespace mqtt_messages
