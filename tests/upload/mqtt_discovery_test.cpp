// Home Assistant's discovery, as a real broker holds it: the send cycle publishes to
// Debian's Mosquitto, started on 127.0.0.1 and a free port, and Debian's mosquitto_sub reads
// back every retained message. Each config is checked against what Home Assistant's
// documentation allows (the table below); a config it would refuse, or read wrongly, fails.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

#include "cycle/service_cycle.h"
#include "transport/mqtt_publish.h"
#include "relay_fixture.h"
#include "services/mqtt_messages.h"
#include "test_mqtt_broker.h"
#include "upload_test_helpers.h"

namespace {

using service_cycle::ServiceCycle;
using upload_services::Describe;
using upload_services::Service;

// Home Assistant's documented schema for an MQTT sensor's discovery config.
// The keys a sensor takes: https://www.home-assistant.io/integrations/sensor.mqtt/
// (configuration variables), with origin from
// https://www.home-assistant.io/integrations/mqtt/#discovery-messages
const QSet<QString> kSensorKeys{
    "availability", "availability_mode", "availability_template", "availability_topic",
    "default_entity_id", "device", "device_class", "enabled_by_default", "encoding",
    "entity_category", "entity_picture", "expire_after", "force_update", "icon",
    "json_attributes_template", "json_attributes_topic", "last_reset_value_template", "name",
    "object_id", "options", "origin", "payload_available", "payload_not_available", "platform",
    "qos", "state_class", "state_topic", "suggested_display_precision", "unique_id",
    "unit_of_measurement", "value_template"};
// The device map of the same page.
const QSet<QString> kDeviceKeys{"configuration_url", "connections", "hw_version", "identifiers",
                                "manufacturer", "model", "model_id", "name", "serial_number",
                                "suggested_area", "sw_version", "via_device"};
// The origin map: https://www.home-assistant.io/integrations/mqtt/#discovery-messages
const QSet<QString> kOriginKeys{"name", "sw_version", "support_url"};
// Device classes of a sensor and the units each accepts, for those a weather station's
// values can take: https://www.home-assistant.io/integrations/sensor/#device-class
const QMap<QString, QSet<QString>> kDeviceClassUnits{
    {"atmospheric_pressure", {"cbar", "bar", "hPa", "mmHg", "inHg", "kPa", "mbar", "Pa", "psi"}},
    {"pressure", {"cbar", "bar", "hPa", "mmHg", "inHg", "kPa", "mbar", "Pa", "psi"}},
    {"humidity", {"%"}},
    {"irradiance", {"W/m²", "BTU/(h⋅ft²)"}},
    {"precipitation", {"cm", "in", "mm"}},
    {"precipitation_intensity", {"in/d", "in/h", "mm/d", "mm/h"}},
    {"temperature", {"°C", "°F", "K"}},
    {"wind_speed", {"Beaufort", "ft/s", "km/h", "kn", "m/s", "mph"}},
    {"wind_direction", {"°"}},
};
// State classes: https://www.home-assistant.io/integrations/sensor/#state-class and
// https://developers.home-assistant.io/docs/core/entity/sensor/#available-state-classes;
// measurement_angle is for angles in degrees (wind direction) and the only class of one.
const QSet<QString> kStateClasses{"measurement", "measurement_angle", "total", "total_increasing"};

// A file that gives every value a station writes.
std::string FullCurrdat() {
    return upload_test::Currdat(upload_test::kStationTime) +
           "[indoor_temperature]\r\ndeg_C=\"21.4\"\r\ndeg_F=\"70.5\"\r\n"
           "[indoor_humidity]\r\npercent=\"48\"\r\n"
           "[wind_gust]\r\nkmh=\"18.7\"\r\nmph=\"11.6\"\r\n"
           "[rain_total]\r\nmm=\"612.9\"\r\ninch=\"24.13\"\r\n"
           "[pressure_absolute]\r\nhpa=\"1003.4\"\r\ninHg=\"29.63\"\r\n"
           "[windchill]\r\ndeg_C=\"20.9\"\r\ndeg_F=\"69.6\"\r\n"
           "[heat_index]\r\ndeg_C=\"21.5\"\r\ndeg_F=\"70.7\"\r\n"
           "[uv]\r\nindex=\"3.2\"\r\n"
           "[solar]\r\nwm2=\"456\"\r\n";
}
constexpr int kValues = 17;

struct Retained {
    bool retained = false;
    QByteArray payload;
};

// What mosquitto_sub reads on every topic, until count messages came or ten seconds passed.
QMap<QString, Retained> ReadWithMosquittoSub(quint16 port, int count) {
    QProcess sub;
    sub.start(QStringLiteral("/usr/bin/mosquitto_sub"),
              {"-h", "127.0.0.1", "-p", QString::number(port), "-t", "#", "-F", "%r %t %p", "-C",
               QString::number(count), "-W", "10"});
    QMap<QString, Retained> held;
    if (!sub.waitForStarted(5000) || !sub.waitForFinished(15000)) return held;
    for (const QByteArray& line : sub.readAllStandardOutput().split('\n')) {
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = line.indexOf(' ', first + 1);
        if (first < 0 || second < 0) continue;
        held[QString::fromUtf8(line.mid(first + 1, second - first - 1))] = {
            line.left(first) == "1", line.mid(second + 1)};
    }
    return held;
}

// Why Home Assistant would refuse or misread this config ("" when it would not), given the
// state it reads its value from.
QString SchemaProblem(const QJsonObject& config, const QJsonObject& state) {
    for (const QString& key : config.keys())
        if (!kSensorKeys.contains(key)) return "key not in the schema: " + key;
    for (const char* text : {"name", "state_topic", "value_template", "unique_id",
                             "unit_of_measurement", "availability_topic", "payload_available",
                             "payload_not_available", "device_class", "state_class"})
        if (config.contains(text) && !config.value(text).isString())
            return QString("not a text: ") + text;
    if (config.value("state_topic").toString().isEmpty()) return "no state_topic";
    if (config.value("unique_id").toString().isEmpty()) return "no unique_id";
    const QRegularExpression field(QStringLiteral("^\\{\\{ value_json\\.([a-z0-9_]+) \\}\\}$"));
    const QRegularExpressionMatch match = field.match(config.value("value_template").toString());
    if (!match.hasMatch()) return "value_template reads no field";
    if (!state.value(match.captured(1)).isDouble()) return "no number in the state for it";
    const QString unit = config.value("unit_of_measurement").toString();
    const QString deviceClass = config.value("device_class").toString();
    const QString stateClass = config.value("state_class").toString();
    if (config.contains("device_class")) {
        if (!kDeviceClassUnits.contains(deviceClass)) return "no such device class " + deviceClass;
        if (!kDeviceClassUnits[deviceClass].contains(unit))
            return deviceClass + " does not take the unit " + unit;
    }
    if (!kStateClasses.contains(stateClass)) return "no such state class " + stateClass;
    if ((stateClass == "measurement_angle") != (deviceClass == "wind_direction"))
        return "measurement_angle goes with wind_direction, and only with it";
    const QJsonValue expire = config.value("expire_after");
    if (!expire.isDouble() || expire.toDouble() < 1 || expire.toDouble() != expire.toInt())
        return "expire_after is no positive whole number of seconds";
    if (config.contains("suggested_display_precision") &&
        config.value("suggested_display_precision").toInt(-1) < 0)
        return "suggested_display_precision is no whole number";
    if (config.value("availability_topic").toString().isEmpty()) return "no availability topic";
    const QJsonObject device = config.value("device").toObject();
    for (const QString& key : device.keys())
        if (!kDeviceKeys.contains(key)) return "device key not in the schema: " + key;
    if (device.value("identifiers").toArray().isEmpty()) return "device without identifiers";
    const QJsonObject origin = config.value("origin").toObject();
    for (const QString& key : origin.keys())
        if (!kOriginKeys.contains(key)) return "origin key not in the schema: " + key;
    if (config.contains("origin") && origin.value("name").toString().isEmpty())
        return "origin without its name";
    return {};
}

class MqttDiscovery : public upload_test::RelayFixture {};

TEST_F(MqttDiscovery, EveryRetainedConfigIsOneHomeAssistantTakes) {
    WriteCurrdat(FullCurrdat());
    test_support::TestMqttBroker broker;
    ASSERT_EQ(broker.Start({}), QString());
    Set(settings_keys::MqttBroker, "127.0.0.1:" + std::to_string(broker.port()));
    Set(settings_keys::MqttTopic, "home/weather");
    ServiceCycle cycle(Describe(Service::Mqtt), places, clock, nullptr);
    cycle.request().setTimeout(std::chrono::seconds(10));
    const profile_files::CfgText file = profile_files::ReadCfgText(places);
    cycle.LoadSettings(file);
    cycle.TakeSnapshot(snapshot::Lire(stationFolder.path().toStdString(), clock), file, 10);
    ASSERT_TRUE(cycle.enabled());
    QSignalSpy finished(&cycle, &ServiceCycle::tryEnded);
    clock.nowUtcSeconds += 86400;
    ASSERT_EQ(cycle.SendNow(), send_guards::Reason::None);
    ASSERT_TRUE(upload_test::WaitForCount(finished, 1, 30000));
    EXPECT_EQ(finished[0][0].value<upload_outcome::Outcome>().kind, upload_outcome::Kind::Accepted);

    // The state, "online" and one config per value.
    const QMap<QString, Retained> held = ReadWithMosquittoSub(broker.port(), kValues + 2);
    ASSERT_EQ(held.size(), kValues + 2) << held.keys().join(u' ').toStdString();
    for (auto it = held.begin(); it != held.end(); ++it)
        EXPECT_TRUE(it->retained) << it.key().toStdString();
    const QJsonObject state = QJsonDocument::fromJson(held.value("home/weather").payload).object();
    ASSERT_EQ(state.size(), kValues + 1) << held.value("home/weather").payload.constData();
    const QString availability =
        QString::fromStdString(mqtt_messages::AvailabilityTopic("home/weather"));
    EXPECT_EQ(held.value(availability).payload, QByteArray(mqtt_messages::kOnline.data()));

    // Home Assistant's discovery topic: <prefix>/<component>/<node_id>/<object_id>/config.
    const QRegularExpression topic(
        QStringLiteral("^homeassistant/sensor/([a-zA-Z0-9_-]+)/([a-zA-Z0-9_-]+)/config$"));
    QSet<QString> uniqueIds, fields;
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (!it.key().startsWith("homeassistant/")) continue;
        const std::string where = it.key().toStdString();
        const QRegularExpressionMatch match = topic.match(it.key());
        ASSERT_TRUE(match.hasMatch()) << where;
        QJsonParseError error{};
        const QJsonObject config = QJsonDocument::fromJson(it->payload, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << where;
        EXPECT_EQ(SchemaProblem(config, state), QString()) << where;
        EXPECT_EQ(config.value("availability_topic").toString(), availability) << where;
        EXPECT_EQ(config.value("payload_available").toString(), "online") << where;
        EXPECT_EQ(config.value("state_topic").toString(), "home/weather") << where;
        // Stable: the unique ID is the state topic's node and the value's key, nothing that
        // changes from one run to the next.
        EXPECT_EQ(config.value("unique_id").toString(), match.captured(1) + "_" + match.captured(2))
            << where;
        uniqueIds.insert(config.value("unique_id").toString());
        fields.insert(match.captured(2));
        // Rain in a rolling window falls again: only the running total only grows.
        const bool total = config.value("state_class").toString() == "total_increasing";
        EXPECT_EQ(total, match.captured(2) == "rain_total") << where;
    }
    EXPECT_EQ(uniqueIds.size(), kValues);
    // Each value in the state has its entity, with the unit and class of its kind.
    const QStringList stateKeys = state.keys();
    QSet<QString> stateFields(stateKeys.begin(), stateKeys.end());
    stateFields.remove("time");
    EXPECT_EQ(fields, stateFields);
    const auto classOf = [&held](const char* key) {
        const QString where = QString("homeassistant/sensor/home_weather/%1/config").arg(key);
        return QJsonDocument::fromJson(held.value(where).payload).object();
    };
    EXPECT_EQ(classOf("wind_direction").value("unit_of_measurement").toString(), "°");
    EXPECT_EQ(classOf("indoor_temperature").value("device_class").toString(), "temperature");
    EXPECT_EQ(classOf("indoor_humidity").value("device_class").toString(), "humidity");
    EXPECT_EQ(classOf("solar_radiation").value("unit_of_measurement").toString(), "W/m²");
    EXPECT_FALSE(classOf("uv_index").contains("device_class"));
    EXPECT_DOUBLE_EQ(state.value("rain_24h").toDouble(), 3.0);  // the file's own mm
    EXPECT_DOUBLE_EQ(state.value("pressure").toDouble(), 1013.2);
}

// The table itself refuses what Home Assistant refuses.
TEST(MqttDiscoverySchema, RefusesWhatHomeAssistantWouldNot) {
    const QJsonObject state{{"temperature", 21.5}};
    const QJsonObject good{{"name", "Temperature"},
                           {"state_topic", "w"},
                           {"value_template", "{{ value_json.temperature }}"},
                           {"unit_of_measurement", "°C"},
                           {"device_class", "temperature"},
                           {"state_class", "measurement"},
                           {"unique_id", "w_temperature"},
                           {"expire_after", 900},
                           {"availability_topic", "w/availability"},
                           {"device", QJsonObject{{"identifiers", QJsonArray{"w"}}}}};
    EXPECT_EQ(SchemaProblem(good, state), QString());
    const auto with = [&good](const char* key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed.insert(key, value);
        return changed;
    };
    EXPECT_NE(SchemaProblem(with("unit_of_measurement", "mm"), state), QString());
    EXPECT_NE(SchemaProblem(with("device_class", "rain"), state), QString());
    EXPECT_NE(SchemaProblem(with("state_class", "total_decreasing"), state), QString());
    EXPECT_NE(SchemaProblem(with("state_class", "measurement_angle"), state), QString());
    EXPECT_NE(SchemaProblem(with("expire_after", 0), state), QString());
    EXPECT_NE(SchemaProblem(with("value_template", "{{ value_json.dew }}"), state), QString());
    EXPECT_NE(SchemaProblem(with("expires", 900), state), QString());
    EXPECT_NE(SchemaProblem(with("device", QJsonObject{{"identifiers", QJsonArray{"w"}},
                                                       {"firmware", "1"}}),
                            state),
              QString());
}


// Availability: "online" while Morvent publishes, "offline" retained once it stops cleanly
// (the client's last will says the same to Home Assistant after a crash).
TEST_F(MqttDiscovery, ACleanStopLeavesOfflineRetained) {
    WriteCurrdat(FullCurrdat());
    test_support::TestMqttBroker broker;
    ASSERT_EQ(broker.Start({}), QString());
    Set(settings_keys::MqttBroker, "127.0.0.1:" + std::to_string(broker.port()));
    Set(settings_keys::MqttTopic, "home/weather");
    const QString availability =
        QString::fromStdString(mqtt_messages::AvailabilityTopic("home/weather"));
    {
        ServiceCycle cycle(Describe(Service::Mqtt), places, clock, nullptr);
        const profile_files::CfgText file = profile_files::ReadCfgText(places);
        cycle.LoadSettings(file);
        cycle.TakeSnapshot(snapshot::Lire(stationFolder.path().toStdString(), clock), file, 10);
        QSignalSpy finished(&cycle, &ServiceCycle::tryEnded);
        clock.nowUtcSeconds += 86400;
        ASSERT_EQ(cycle.SendNow(), send_guards::Reason::None);
        ASSERT_TRUE(upload_test::WaitForCount(finished, 1, 30000));
        EXPECT_NE(cycle.displayRequest().find("will=home%2Fweather%2Favailability"),
                  std::string::npos)
            << cycle.displayRequest();
        const QMap<QString, Retained> held = ReadWithMosquittoSub(broker.port(), kValues + 2);
        EXPECT_EQ(held.value(availability).payload, QByteArray("online"));
    }
    EXPECT_EQ(mqtt_publish::ClientsStillClosing(std::chrono::seconds(10)), 0);
    const QMap<QString, Retained> held = ReadWithMosquittoSub(broker.port(), kValues + 2);
    EXPECT_EQ(held.value(availability).payload, QByteArray("offline"));
    EXPECT_TRUE(held.value(availability).retained);
}

}  // namespace
