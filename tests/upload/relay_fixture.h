// The relay tests' surroundings: a clock they set, a program folder with its settings
// file, a station folder with a real currdat.lst, a current directory of their own and a
// scripted local server.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "clock.h"
#include "profile_files.h"
#include "settings_keys.h"
#include "test_http_server.h"
#include "upload_test_helpers.h"

namespace upload_test {

// UTC 10:00, local 12:00; "now" is whatever the test sets. The monotonic clock moves on
// as "now" moves forward; JumpWall sets the wall clock alone, as a person or NTP does.
class FakeClock : public wall_clock::Clock {
  public:
    wall_clock::TimeOfDay UtcTimeOfDay() override { return {10, 0, 0}; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return {12, 0, 0}; }
    std::int64_t NowUtcSeconds() override { return nowUtcSeconds; }
    std::int64_t MonotonicMilliseconds() override {
        Follow();
        return monotonicMs_;
    }
    void JumpWall(std::int64_t seconds) {
        Follow();
        nowUtcSeconds += seconds;
        seen_ = nowUtcSeconds;
    }

    std::int64_t nowUtcSeconds = 1700000000;

  private:
    void Follow() {
        if (nowUtcSeconds > seen_) monotonicMs_ += (nowUtcSeconds - seen_) * 1000;
        seen_ = nowUtcSeconds;
    }
    std::int64_t seen_ = 1700000000;
    std::int64_t monotonicMs_ = 0;
};

// Seconds from 1900-01-01 to 1970-01-01, both UTC.
inline constexpr std::int64_t kSeconds1900To1970 = 2208988800;
// The station time the default currdat.lst holds: 2010-05-10 10:40:00 as dateutc.
inline constexpr std::int64_t kStationTime = 3482476800;

// An answer of the local server with this status and body.
inline test_support::Answer With(int status, QByteArray body) {
    test_support::Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

// A currdat.lst with the given station time and temperature.
inline std::string Currdat(std::int64_t stationTime, const char* tempF = "70.7") {
    return "[time]\r\nlast_actualisation=\"" + std::to_string(stationTime) +
           "\"\r\n"
           "[wind_direction]\r\ndeg=\"225\"\r\nname=\"SW\"\r\n"
           "[wind_speed]\r\nmph=\"4.5\"\r\nkmh=\"7.2\"\r\n"
           "[outdoor_humidity]\r\npercent=\"81\"\r\n"
           "[outdoor_temperature]\r\ndeg_F=\"" +
           tempF +
           "\"\r\ndeg_C=\"21.5\"\r\n"
           "[rain_1h]\r\ninch=\"0.01\"\r\nmm=\"0.3\"\r\n"
           "[rain_24h]\r\ninch=\"0.12\"\r\nmm=\"3.0\"\r\n"
           "[pressure_relative]\r\ninHg=\"29.92\"\r\nhpa=\"1013.2\"\r\n"
           "[dewpoint]\r\ndeg_F=\"64.6\"\r\ndeg_C=\"18.1\"\r\n";
}

class RelayFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        places.programFolder = programFolder.path().toStdString();
        places.baseName = "morvent";
        places.keyFolder = keyFolder.path().toStdString();
        WriteCurrdat(Currdat(kStationTime));
    }
    void WriteCurrdat(const std::string& content) {
        ASSERT_TRUE(upload_test::WriteWhole(stationFolder.filePath("currdat.lst"),
                                            QByteArray::fromStdString(content)));
    }
    void Set(const settings_keys::Key& key, const std::string& value) {
        ASSERT_TRUE(profile_files::WriteCfg(places, key, value).ok);
    }
    // Complete settings that send to the local server.
    void CompleteSettings(const char* interval, const char* autoSending) {
        ASSERT_TRUE(server.listen());
        Set(settings_keys::ID, "KTEST1");
        Set(settings_keys::PASSWORD, "p&ss w");
        Set(settings_keys::TInterval, interval);
        Set(settings_keys::AutoSending, autoSending);
        Set(settings_keys::Pathcurrdat, stationFolder.path().toStdString());
        Set(settings_keys::UploadScheme, "http");
        Set(settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server.port()));
    }
    QString ReplyFile() const { return cwd.filePath("morventlog.txt"); }

    QTemporaryDir programFolder;
    QTemporaryDir keyFolder;
    QTemporaryDir stationFolder;
    upload_test::TemporaryCurrentDirectory cwd;
    profile_files::Places places;
    FakeClock clock;
    test_support::TestHttpServer server;
};

}  // namespace upload_test
