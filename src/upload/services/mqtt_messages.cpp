#include "services/mqtt_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <optional>

#include "services/units.h"

namespace mqtt_messages {
namespace {

using units::Quantity;
using units::Unit;

// One value of the state: its name there, what it is, its units and precision, and how
// Home Assistant reads it. The classes and units are those Home Assistant's sensor
// documentation lists; a rolling window of rain (the last hour, the last 24 hours) falls as
// old rain leaves it, so it is a measurement, and only the station's running total, which
// grows until the station resets it, is total_increasing.
struct Sensor {
    const char* key;
    const char* name;
    Quantity quantity;
    Unit to;
    int decimals;  // 1: tenths; 0: whole
    const char* unit;
    const char* deviceClass;  // "" for none
    const char* stateClass;
};

constexpr Sensor kSensors[] = {
    {"temperature", "Temperature", Quantity::Temperature, Unit::Celsius, 1, "°C", "temperature",
     "measurement"},
    {"humidity", "Humidity", Quantity::Humidity, Unit::Percent, 0, "%", "humidity", "measurement"},
    {"dew_point", "Dew point", Quantity::DewPoint, Unit::Celsius, 1, "°C", "temperature",
     "measurement"},
    {"pressure", "Pressure", Quantity::Pressure, Unit::Hectopascals, 1, "hPa",
     "atmospheric_pressure", "measurement"},
    {"absolute_pressure", "Absolute pressure", Quantity::AbsolutePressure, Unit::Hectopascals, 1,
     "hPa", "atmospheric_pressure", "measurement"},
    {"wind_speed", "Wind speed", Quantity::WindSpeed, Unit::KilometresPerHour, 1, "km/h",
     "wind_speed", "measurement"},
    {"wind_gust", "Wind gust", Quantity::WindGust, Unit::KilometresPerHour, 1, "km/h",
     "wind_speed", "measurement"},
    {"wind_direction", "Wind direction", Quantity::WindDirection, Unit::Degrees, 0, "°",
     "wind_direction", "measurement_angle"},
    {"rain_hour", "Rain in the last hour", Quantity::RainLastHour, Unit::Millimetres, 1, "mm",
     "precipitation", "measurement"},
    {"rain_24h", "Rain in the last 24 hours", Quantity::RainLast24Hours, Unit::Millimetres, 1,
     "mm", "precipitation", "measurement"},
    {"rain_total", "Rain total", Quantity::RainTotal, Unit::Millimetres, 1, "mm", "precipitation",
     "total_increasing"},
    {"indoor_temperature", "Indoor temperature", Quantity::IndoorTemperature, Unit::Celsius, 1,
     "°C", "temperature", "measurement"},
    {"indoor_humidity", "Indoor humidity", Quantity::IndoorHumidity, Unit::Percent, 0, "%",
     "humidity", "measurement"},
    {"wind_chill", "Wind chill", Quantity::WindChill, Unit::Celsius, 1, "°C", "temperature",
     "measurement"},
    {"heat_index", "Heat index", Quantity::HeatIndex, Unit::Celsius, 1, "°C", "temperature",
     "measurement"},
    {"uv_index", "UV index", Quantity::UvIndex, Unit::Index, 1, "UV index", "", "measurement"},
    {"solar_radiation", "Solar radiation", Quantity::SolarRadiation, Unit::WattsPerSquareMetre, 0,
     "W/m²", "irradiance", "measurement"},
};

// Values announced by earlier versions under another key: their configs are emptied.
constexpr const char* kWithdrawn[] = {"rain_today"};

std::optional<double> ValueOf(const Sensor& sensor, const snapshot::Values& values) {
    const std::optional<double> value = units::Reading(values, sensor.quantity, sensor.to);
    if (!value) return std::nullopt;
    const double scale = sensor.decimals == 1 ? 10 : 1;
    const double rounded = std::round(*value * scale) / scale;
    return rounded == 0 ? 0 : rounded;  // no "-0"
}

std::string Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The state topic's letters and digits, the rest as "_": Home Assistant's node ID.
std::string Node(std::string_view topic) {
    std::string node;
    for (const char c : topic)
        node += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return node;
}

}  // namespace

std::string SchemeProblem(std::string_view scheme) {
    std::string lower;
    for (const char c : scheme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "mqtt" || lower == "mqtts" ? std::string()
                                               : "the scheme is mqtt, or mqtts for TLS";
}

std::string TopicProblem(std::string_view topic) {
    const std::string refused = "a topic is levels of letters, digits and signs between single "
                                "\"/\", without blanks, \"+\" or \"#\", at most 200 bytes";
    if (topic.empty() || topic.size() > 200 || topic.front() == '/' || topic.back() == '/' ||
        topic.find("//") != std::string_view::npos)
        return refused;
    for (const char c : topic)
        if (static_cast<unsigned char>(c) <= ' ' || c == '+' || c == '#' || c == 0x7f)
            return refused;
    return {};
}

std::string AvailabilityTopic(std::string_view stateTopic) {
    return std::string(stateTopic) + "/availability";
}

int ExpireAfterSeconds(double sendsEveryMinutes) {
    if (!(sendsEveryMinutes > 0) || !std::isfinite(sendsEveryMinutes)) return 3 * 3600;
    const double seconds = std::ceil(3 * sendsEveryMinutes * 60);
    return static_cast<int>(std::clamp(seconds, 300.0, 1e9));
}

std::string StateMessage(const snapshot::Values& values) {
    QJsonObject state;
    const std::string& when = values.dateutc;  // "2026-12-22 15:00:00"
    if (when.size() == 19)
        state.insert(QStringLiteral("time"),
                     QString::fromStdString(when.substr(0, 10) + "T" + when.substr(11) + "Z"));
    for (const Sensor& sensor : kSensors)
        if (const std::optional<double> value = ValueOf(sensor, values))
            state.insert(QLatin1String(sensor.key), *value);
    return Compact(state);
}

std::vector<std::string> DiscoveryMessages(std::string_view stateTopic, std::string_view prefix,
                                           const snapshot::Values& values,
                                           int expireAfterSeconds) {
    const std::string node = Node(stateTopic);
    const std::string availability = AvailabilityTopic(stateTopic);
    const QString version = Text(snapshot::kSoftwareType);
    const QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{Text(node)}},
                             {QStringLiteral("name"), QStringLiteral("Weather station (Morvent)")},
                             {QStringLiteral("manufacturer"), QStringLiteral("Morvent")},
                             {QStringLiteral("sw_version"), version}};
    const QJsonObject origin{{QStringLiteral("name"), QStringLiteral("Morvent")},
                             {QStringLiteral("sw_version"), version}};
    const std::string sensorTopics = std::string(prefix) + "/sensor/" + node + "/";
    std::vector<std::string> messages{availability + " " + std::string(kOnline)};
    for (const Sensor& sensor : kSensors) {
        if (!ValueOf(sensor, values)) continue;
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(sensor.name)},
            {QStringLiteral("state_topic"), Text(stateTopic)},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(sensor.key))},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(sensor.unit)},
            {QStringLiteral("state_class"), QLatin1String(sensor.stateClass)},
            {QStringLiteral("suggested_display_precision"), sensor.decimals},
            {QStringLiteral("unique_id"), Text(node + "_" + sensor.key)},
            {QStringLiteral("expire_after"), expireAfterSeconds},
            {QStringLiteral("availability_topic"), Text(availability)},
            {QStringLiteral("payload_available"), Text(kOnline)},
            {QStringLiteral("payload_not_available"), Text(kOffline)},
            {QStringLiteral("device"), device},
            {QStringLiteral("origin"), origin}};
        if (*sensor.deviceClass)
            config.insert(QStringLiteral("device_class"), QLatin1String(sensor.deviceClass));
        messages.push_back(sensorTopics + sensor.key + "/config " + Compact(config));
    }
    for (const char* key : kWithdrawn) messages.push_back(sensorTopics + key + "/config ");
    return messages;
}

}  // namespace mqtt_messages
