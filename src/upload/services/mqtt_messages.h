// What goes to an MQTT broker for home automation: the observation as one JSON state
// message in metric units, "online" on the station's availability topic, and one Home
// Assistant discovery message per value the station gives (unit, device class, state class,
// where in the state its value is, how long it stays current), so that the station shows up
// there by itself. Each message is one line "topic payload" (a topic holds no blank).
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

// The availability of the station's values: "<state topic>/availability", which holds
// kOnline (retained) while Morvent publishes and kOffline once it stops (its last will, or
// a clean stop). Every discovery message names it.
std::string AvailabilityTopic(std::string_view stateTopic);
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

// How many seconds a value stays current in Home Assistant (expire_after) when a state is
// sent every sendsEveryMinutes: three sends, at least five minutes; three hours (three
// times the default hour) when not known (0).
int ExpireAfterSeconds(double sendsEveryMinutes);

// {"time":"2026-12-22T15:00:00Z","temperature":21.5,"humidity":81,...}: the values the
// station gave, from the file's metric entries where it has them: temperatures in °C,
// pressures in hPa, wind in km/h, rain in mm (the last hour's, the last 24 hours' and the
// running total), sunshine in W/m², to a tenth; humidity, direction and sunshine whole.
std::string StateMessage(const snapshot::Values& values);
// "<availability topic> online", then one "<prefix>/sensor/<node>/<value>/config {...}" line
// per value in the state message, the node made of the state topic's letters and digits,
// then an empty config for each value no longer announced (Home Assistant removes it).
std::vector<std::string> DiscoveryMessages(std::string_view stateTopic, std::string_view prefix,
                                           const snapshot::Values& values,
                                           int expireAfterSeconds);

}  // namespace mqtt_messages
