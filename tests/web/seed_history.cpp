// Fills a settings file's history store with a day of readings and tries, and writes a
// currdat.lst of now beside it, so the browser test sees charts with lines in them.
//   web_seed_history <settings file> <state folder> <currdat folder>
#include <QDir>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "demo_station.h"
#include "observation_store.h"
#include "store_file.h"

namespace {

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: web_seed_history SETTINGS STATE_FOLDER CURRDAT_FOLDER\n");
        return 2;
    }
    profile_files::Places places;
    places.settingsFileOverride = argv[1];
    places.stateFolder = argv[2];
    observation_store::Store store(store_file::Path(places));
    if (!store.usable()) {
        std::fprintf(stderr, "store: %s\n", store.problem().c_str());
        return 1;
    }
    const std::int64_t now = std::time(nullptr);
    for (std::int64_t t = now - 26 * 3600; t < now - 300; t += 600) {
        const double day = static_cast<double>(t % 86400) / 86400.0 * 2 * M_PI;
        const double celsius = 12 + 6 * std::sin(day);
        const double hpa = 1013 + 4 * std::sin(day / 2);
        const double kmh = 9 + 5 * std::sin(day * 7) + 3 * std::cos(day);
        observation_store::Observation observation;
        observation.stationSeconds = t;
        observation.readUtcSeconds = t;
        observation.values.dateutc = "seeded";
        observation.values.service = {
            "200",  Fixed(kmh / 1.609344, 1),        "70",  Fixed(celsius * 9 / 5 + 32, 1), "0.01",
            "0.05", Fixed(hpa * 0.0295299830714, 2), "45.0"};
        observation.values.metric = {"SW",          Fixed(kmh, 1), Fixed(celsius, 1), "0.2", "1.2",
                                     Fixed(hpa, 1), "7.0"};
        store.AddObservation(observation);
        observation_store::Attempt attempt;
        attempt.service = "WU";
        attempt.stationSeconds = t;
        attempt.atUtcSeconds = t + 5;
        // An outage in the night, and what it missed sent again afterwards.
        const bool outage = (now - t) > 9 * 3600 && (now - t) < 11 * 3600;
        attempt.result =
            outage ? observation_store::Result::Failing : observation_store::Result::Accepted;
        attempt.outcome = outage ? "no answer: Connection refused" : "HTTP 200";
        attempt.answer = outage ? "" : "success";
        store.AddAttempt(attempt);
        if (outage) {
            attempt.atUtcSeconds = now - 9 * 3600 + 60;
            attempt.catchUp = true;
            attempt.result = observation_store::Result::Accepted;
            attempt.outcome = "HTTP 200";
            store.AddAttempt(attempt);
        }
    }
    QSaveFile currdat(
        QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("currdat.lst")));
    if (!currdat.open(QIODevice::WriteOnly)) return 1;
    currdat.write(QByteArray::fromStdString(demo_station::CurrdatText(now - 90)));
    return currdat.commit() ? 0 : 1;
}
