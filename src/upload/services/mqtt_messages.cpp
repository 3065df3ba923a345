#include "services/mqtt_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>

#include "services/units.h"

namespace mqtt_messages {
namespace {

using units::Unit;

// One value of the state: its name there, where it comes from, its units and precision,
// and how Home Assistant shows it.
struct Sensor {
    const char* key;
    const char* name;
    std::size_t field;  // in snapshot::Values::service
    Unit from;
    Unit to;
    double step;  // 0.1: tenths; 1: whole
    const char* unit;
    const char* deviceClass;  // "" for none
    const char* stateClass;
};

constexpr Sensor kSensors[] = {
    {"temperature", "Temperature", 3, Unit::Fahrenheit, Unit::Celsius, 0.1, "°C", "temperature",
     "measurement"},
    {"humidity", "Humidity", 2, Unit::Percent, Unit::Percent, 1, "%", "humidity", "measurement"},
    {"dew_point", "Dew point", 7, Unit::Fahrenheit, Unit::Celsius, 0.1, "°C", "temperature",
     "measurement"},
    {"pressure", "Pressure", 6, Unit::InchesOfMercury, Unit::Hectopascals, 0.1, "hPa",
     "atmospheric_pressure", "measurement"},
    {"wind_speed", "Wind speed", 1, Unit::MilesPerHour, Unit::KilometresPerHour, 0.1, "km/h",
     "wind_speed", "measurement"},
    {"wind_direction", "Wind direction", 0, Unit::Degrees, Unit::Degrees, 1, "°", "",
     "measurement"},
    {"rain_hour", "Rain in the last hour", 4, Unit::Inches, Unit::Millimetres, 0.1, "mm",
     "precipitation", "measurement"},
    {"rain_today", "Rain today", 5, Unit::Inches, Unit::Millimetres, 0.1, "mm", "precipitation",
     "total_increasing"},
};

std::optional<double> ValueOf(const Sensor& sensor, const snapshot::Values& values) {
    const std::optional<double> value =
        units::Convert(values.service[sensor.field], sensor.from, sensor.to);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    const double rounded = std::round(*value / sensor.step) * sensor.step;
    return sensor.step >= 1 ? rounded : std::round(rounded * 10) / 10;
}

std::string Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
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
                                           const snapshot::Values& values) {
    const std::string node = Node(stateTopic);
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{QString::fromStdString(node)}},
                       {QStringLiteral("name"), QStringLiteral("Weather station (Morvent)")},
                       {QStringLiteral("manufacturer"), QStringLiteral("Morvent")},
                       {QStringLiteral("sw_version"),
                        QString::fromLatin1(snapshot::kSoftwareType.data(),
                                            static_cast<qsizetype>(snapshot::kSoftwareType.size()))}};
    std::vector<std::string> messages;
    for (const Sensor& sensor : kSensors) {
        if (!ValueOf(sensor, values)) continue;
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(sensor.name)},
            {QStringLiteral("state_topic"), QString::fromStdString(std::string(stateTopic))},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(sensor.key))},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(sensor.unit)},
            {QStringLiteral("state_class"), QLatin1String(sensor.stateClass)},
            {QStringLiteral("unique_id"), QString::fromStdString(node + "_" + sensor.key)},
            {QStringLiteral("device"), device}};
        if (*sensor.deviceClass)
            config.insert(QStringLiteral("device_class"), QLatin1String(sensor.deviceClass));
        messages.push_back(std::string(prefix) + "/sensor/" + node + "/" + sensor.key + "/config " +
                           Compact(config));
    }
    return messages;
}

}  // namespace mqtt_messages
