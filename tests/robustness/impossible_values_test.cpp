// Values no station measures, from a real currdat.lst through one snapshot into the
// request of every service: each service gets the request it would get had the file not
// given that value, and each such value is named once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "currdat_entries.h"
#include "fake_clock.h"
#include "services/units.h"
#include "services/upload_services.h"
#include "snapshot.h"
#include "test_files.h"
#include "value_limits.h"

namespace {

using capture_test::CompleteEntries;
using capture_test::Entries;

snapshot::Snapshot SnapshotOf(const Entries& entries) {
    capture_test::TempFolder dir;
    capture_test::WriteBytes(dir.File("currdat.lst"), capture_test::CurrdatText(entries));
    capture_test::FakeClock clock({10, 0, 0}, {10, 0, 0});
    return snapshot::Lire(dir.path(), clock);
}

// Every service's request for these values, with settings that let each compose one.
std::vector<std::string> Requests(const snapshot::Values& values) {
    std::vector<std::string> requests;
    for (const upload_services::Description& service : upload_services::kServices) {
        upload_services::UploadTarget target{"https", "127.0.0.1:8080", "CW1234", "secret", {}};
        if (service.service == upload_services::Service::Cwop) target.more = {"51.5", "-0.1", ""};
        if (service.service == upload_services::Service::Mqtt) target.more = {"", "homeassistant", ""};
        requests.push_back(upload_services::ComposeServiceRequest(service, target, values, false));
        requests.push_back(
            upload_services::ComposeServiceRequest(service, target, values, false, 5));
    }
    return requests;
}

std::size_t EntryIndex(const std::string& section, const std::string& key) {
    for (std::size_t e = 0; e < snapshot::kCurrdatEntries.size(); ++e)
        if (section == snapshot::kCurrdatEntries[e].section && key == snapshot::kCurrdatEntries[e].key)
            return e;
    return snapshot::kCurrdatEntries.size();
}

struct Impossible {
    const char* section;
    const char* key;
    std::string text;
};

const std::vector<Impossible>& ImpossibleValues() {
    static const std::vector<Impossible> values{
        {"outdoor_temperature", "deg_F", "1234567890123456789012345678901234567890"},
        {"outdoor_temperature", "deg_F", "-9223372036854775809"},
        {"outdoor_humidity", "percent", "150"},
        {"outdoor_humidity", "percent", "-1"},
        {"pressure_relative", "inHg", std::string(255, '9')},
        {"pressure_relative", "inHg", "0" + std::string(300, '0') + ".5"},
        {"pressure_relative", "inHg", "40"},
        {"wind_speed", "mph", "-3"},
        {"wind_speed", "mph", "400"},
        {"wind_direction", "deg", "361"},
        {"rain_1h", "inch", "25"},
        {"rain_24h", "inch", "100,5"},
        {"dewpoint", "deg_F", "-200"},
        {"outdoor_temperature", "deg_F", "70.7000000000000000000000000000001"},
        {"wind_speed", "kmh", "900"},
        {"outdoor_temperature", "deg_C", "99.5"},
        {"rain_1h", "mm", "600"},
        {"rain_24h", "mm", "2500"},
        {"pressure_relative", "hpa", "1200"},
        {"dewpoint", "deg_C", "-150"},
    };
    return values;
}

TEST(ImpossibleValues, NoServiceGetsOneAndEachIsNamed) {
    for (const Impossible& bad : ImpossibleValues()) {
        const std::string name = std::string(bad.section) + "/" + bad.key + " = " +
                                 bad.text.substr(0, 40);
        Entries entries = CompleteEntries();
        entries[{bad.section, bad.key}] = bad.text;
        const snapshot::Snapshot snap = SnapshotOf(entries);
        Entries without = CompleteEntries();
        without.erase({bad.section, bad.key});
        const snapshot::Snapshot reference = SnapshotOf(without);

        EXPECT_EQ(snap.noStationData, "") << name;
        EXPECT_EQ(Requests(snap.values), Requests(reference.values)) << name;
        const std::size_t entry = EntryIndex(bad.section, bad.key);
        ASSERT_LT(entry, snapshot::kCurrdatEntries.size());
        for (std::size_t e = 0; e < snap.leftOut.size(); ++e) {
            if (e != entry) {
                EXPECT_EQ(snap.leftOut[e], "") << name;
                continue;
            }
            EXPECT_NE(snap.leftOut[e].find(std::string(bad.section) + "/" + bad.key),
                      std::string::npos)
                << snap.leftOut[e];
            EXPECT_LT(snap.leftOut[e].size(), 200u) << "a log line holds it whole";
        }
        for (const std::string& request : Requests(snap.values)) {
            if (bad.text.size() > 4) {
                EXPECT_EQ(request.find(bad.text), std::string::npos) << name;
            }
        }
    }
}

TEST(ImpossibleValues, AllAtOnceAndToldOncePerKey) {
    Entries entries = CompleteEntries();
    Entries without = CompleteEntries();
    std::set<std::size_t> bad;
    for (const Impossible& value : ImpossibleValues()) {
        if (!bad.insert(EntryIndex(value.section, value.key)).second) continue;
        entries[{value.section, value.key}] = value.text;
        without.erase({value.section, value.key});
    }
    const snapshot::Snapshot snap = SnapshotOf(entries);
    EXPECT_EQ(Requests(snap.values), Requests(SnapshotOf(without).values));
    const snapshot::Snapshot none = SnapshotOf(CompleteEntries());
    EXPECT_EQ(snapshot::NewlyLeftOut(none, snap).size(), bad.size());
    EXPECT_TRUE(snapshot::NewlyLeftOut(snap, SnapshotOf(entries)).empty()) << "told again";
    EXPECT_TRUE(snapshot::NewlyLeftOut(snap, none).empty());
    EXPECT_EQ(snapshot::NewlyLeftOut(none, SnapshotOf(entries)).size(), bad.size());
}

// The records themselves and what lies just inside the ranges still go to every service.
TEST(ImpossibleValues, ReadingsAtTheRecordsAreKept) {
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> records{
        {{"outdoor_temperature", "deg_F"}, "134.1"}, {{"outdoor_temperature", "deg_F"}, "-128.6"},
        {{"outdoor_humidity", "percent"}, "100"},    {{"outdoor_humidity", "percent"}, "0"},
        {{"pressure_relative", "inHg"}, "25.69"},    {{"pressure_relative", "inHg"}, "32.03"},
        {{"wind_speed", "mph"}, "253"},              {{"wind_direction", "deg"}, "360"},
        {{"rain_1h", "inch"}, "12"},                 {{"rain_24h", "inch"}, "71.85"},
        {{"dewpoint", "deg_F"}, "95"},               {{"wind_speed", "mph"}, " 0,0 "},
    };
    for (const auto& [where, text] : records) {
        Entries entries = CompleteEntries();
        entries[where] = text;
        const snapshot::Snapshot snap = SnapshotOf(entries);
        const std::size_t entry = EntryIndex(where.first, where.second);
        EXPECT_EQ(snap.leftOut[entry], "") << text;
        EXPECT_NE(Requests(snap.values), Requests(SnapshotOf(CompleteEntries()).values)) << text;
    }
}

// What the snapshot judges a number is what every service reads as one, so nothing a
// service would send escapes the judgement.
TEST(ImpossibleValues, TheSameTextsAreNumbersForTheSnapshotAndTheServices) {
    for (const char* text : {"1", "-1", "+1", "1.5", ".5", "-.5", "1,5", ",5", "1.", "1,", "-",
                             "+", "", " 7 ", "\t7", "1e5", "1.2.3", "--1", "0x10", "nan", "inf",
                             "---", "1 2", "١", "12a", "9,", "+,5", "-,5", "+.5"}) {
        EXPECT_EQ(value_limits::LooksLikeANumber(text),
                  upload_services::NumberForRequest(text).has_value())
            << "\"" << text << "\"";
    }
}

// The conversions refuse what no reading is, rather than wrap it.
TEST(ImpossibleValues, ConversionsNeverOverflow) {
    using units::Unit;
    for (const std::string& text :
         {std::string(254, '9'), std::string("-") + std::string(200, '9'), std::string("1e308"),
          std::string("9999999999")}) {
        EXPECT_FALSE(units::Whole(text, Unit::Fahrenheit, Unit::Celsius, 10)) << text;
        EXPECT_FALSE(units::Whole(text, Unit::Inches, Unit::Millimetres, 10)) << text;
        EXPECT_FALSE(units::Convert(text, Unit::MilesPerHour, Unit::KilometresPerHour)) << text;
    }
    EXPECT_EQ(units::Whole("70.7", Unit::Fahrenheit, Unit::Celsius, 10), "215");
}

}  // namespace
