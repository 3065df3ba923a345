#include "demo_station.h"

#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "clock.h"
#include "settings_keys.h"

namespace demo_station {
namespace {

constexpr int kRewriteMilliseconds = 5000;

std::string Number(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Entry(const char* section, std::initializer_list<std::pair<const char*, std::string>> keys) {
    std::string text = std::string("[") + section + "]\r\n";
    for (const auto& [key, value] : keys) text += std::string(key) + "=\"" + value + "\"\r\n";
    return text + "\r\n";
}

}  // namespace

std::string CurrdatText(std::int64_t epochSeconds) {
    // Slow waves over the day and quicker ones over minutes: values that move as a station's do.
    const double day = static_cast<double>(epochSeconds % 86400) / 86400.0 * 2 * M_PI;
    const double minutes = static_cast<double>(epochSeconds % 600) / 600.0 * 2 * M_PI;
    const double celsius = 12 + 6 * std::sin(day) + 0.3 * std::sin(minutes);
    const double dewC = celsius - 4 - std::cos(day);
    const double kmh = 9 + 5 * std::sin(minutes) + 3 * std::cos(day);
    const double hpa = 1013 + 4 * std::sin(day / 2);
    const int degrees = static_cast<int>(200 + 40 * std::sin(minutes)) % 360;
    const char* names[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    const char* name = names[((degrees + 22) / 45) % 8];
    const double rainMm = 0.2 * (1 + std::sin(day));
    const auto f = [](double c) { return c * 9 / 5 + 32; };
    return Entry("time", {{"last_actualisation", std::to_string(epochSeconds + wall_clock::kSeconds1900To1970)}}) +
           Entry("wind_direction", {{"deg", std::to_string(degrees)}, {"name", name}}) +
           Entry("wind_speed", {{"mph", Number(kmh / 1.609344, 1)}, {"kmh", Number(kmh, 1)}}) +
           Entry("outdoor_humidity", {{"percent", std::to_string(static_cast<int>(70 + 15 * std::cos(day)))}}) +
           Entry("outdoor_temperature", {{"deg_F", Number(f(celsius), 1)}, {"deg_C", Number(celsius, 1)}}) +
           Entry("rain_1h", {{"inch", Number(rainMm / 25.4, 2)}, {"mm", Number(rainMm, 1)}}) +
           Entry("rain_24h", {{"inch", Number(rainMm * 6 / 25.4, 2)}, {"mm", Number(rainMm * 6, 1)}}) +
           Entry("pressure_relative", {{"inHg", Number(hpa * 0.0295299830714, 2)}, {"hpa", Number(hpa, 1)}}) +
           Entry("dewpoint", {{"deg_F", Number(f(dewC), 1)}, {"deg_C", Number(dewC, 1)}});
}

DemoStation::DemoStation(QObject* parent) : QObject(parent) {
    if (!folder_.isValid()) {
        error_ = "cannot make a temporary folder for the demo station: " +
                 folder_.errorString().toStdString();
        return;
    }
    const profile_files::Places at = places({});
    const std::string station = folder();
    const profile_files::CfgEntry settings[] = {
        {settings_keys::ID, "DEMO"},
        {settings_keys::PASSWORD, "demo-password"},
        {settings_keys::TInterval, "1"},
        {settings_keys::AutoSending, "1"},
        {settings_keys::Pathcurrdat, station},
    };
    if (const ini::WriteStatus written = profile_files::WriteCfgAll(at, settings); !written) {
        error_ = written.error;
        return;
    }
    Write();
    rewrite_.setInterval(kRewriteMilliseconds);
    connect(&rewrite_, &QTimer::timeout, this, &DemoStation::Write);
    rewrite_.start();
}

profile_files::Places DemoStation::places(const profile_files::Places& program) const {
    profile_files::Places places = program;
    places.settingsFileOverride = folder() + "/morvent-demo.cfg";
    places.keyFolder = folder() + "/key";
    places.replyFolder = folder();
    places.stateFolder.clear();
    return places;
}

bool DemoStation::StartInto(std::optional<DemoStation>& demo, profile_files::Places& places) {
    demo.emplace();
    if (!demo->ok()) {
        std::fprintf(stderr, "morvent: %s\n", demo->error().c_str());
        return false;
    }
    places = demo->places(places);
    return true;
}

void DemoStation::Write() {
    // Whole, as the station software's own writes are seen by a reader.
    QSaveFile file(QString::fromStdString(folder() + "/currdat.lst"));
    if (!file.open(QIODevice::WriteOnly)) return;
    const std::string text = CurrdatText(static_cast<std::int64_t>(std::time(nullptr)));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.commit();
}

}  // namespace demo_station
