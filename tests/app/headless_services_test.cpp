// --once and --headless with PWSweather and WOW beside Weather Underground, each against
// its own real server on 127.0.0.1: every enabled service is sent to, the exit status is the
// worst result, and each line of the other services starts with the service's name.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include <sys/stat.h>

#include "ini_file.h"
#include "morvent_process.h"
#include "settings_keys.h"
#include "test_aprs_server.h"
#include "test_http_server.h"
#include "test_mqtt_broker.h"

namespace {

using app_test::MorventRun;
using app_test::WaitUntil;
using test_support::Answer;
using test_support::TestHttpServer;

std::string Local(const TestHttpServer& server) {
    return "127.0.0.1:" + std::to_string(server.port());
}

Answer With(int status, QByteArray body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

class ServicesRunTest : public testing::Test {
  protected:
    void SetUp() override {
        for (TestHttpServer* server : {&wu_, &pws_, &wow_}) ASSERT_TRUE(server->listen());
        wu_.setAnswer(With(200, "success\n"));
        pws_.setAnswer(With(200, "<html>Data Logged and posted</html>\n"));
        wow_.setAnswer(With(200, "{}"));
        run_.WriteSettings(AllThree());
    }
    // Settings that send to all three local servers.
    std::map<const settings_keys::Key*, std::string> AllThree() const {
        return {
            {&settings_keys::ID, "IGARDEN12"},
            {&settings_keys::PASSWORD, "Hunter2-Garden"},
            {&settings_keys::TInterval, "10"},
            {&settings_keys::Pathcurrdat, APP_FIXTURES_DIR},
            {&settings_keys::AutoSending, "1"},
            {&settings_keys::UploadHost, Local(wu_)},
            {&settings_keys::UploadScheme, "http"},
            {&settings_keys::PwsweatherID, "PWS7"},
            {&settings_keys::PwsweatherPASSWORD, "Pws-Secret9"},
            {&settings_keys::PwsweatherHost, Local(pws_)},
            {&settings_keys::PwsweatherScheme, "http"},
            {&settings_keys::WowSiteId, "wow-site"},
            {&settings_keys::WowAuthenticationKey, "731946"},
            {&settings_keys::WowHost, Local(wow_)},
            {&settings_keys::WowScheme, "http"},
        };
    }
    // With --verbose, so the requests are logged as well.
    bool Run(const char* option) {
        return run_.Start({QString::fromLatin1(option), QStringLiteral("--verbose"),
                           QStringLiteral("--config"), run_.settingsFile()});
    }
    // Both streams: failures go to stderr.
    QString Output() const { return QString::fromUtf8(run_.output() + run_.errors()); }
    void ExpectNoSecretPrinted() const {
        for (const char* secret : {"Hunter2", "Pws-Secret9", "731946"}) {
            EXPECT_FALSE(run_.output().contains(secret)) << secret;
            EXPECT_FALSE(run_.errors().contains(secret)) << secret;
        }
    }

    TestHttpServer wu_, pws_, wow_;
    MorventRun run_;
};

struct OnceCase {
    const char* name;
    Answer wu, pws, wow;
    int exitCode;
    QStringList results;  // "Z <name>: result: ..." lines that must be there
};

void PrintTo(const OnceCase& c, std::ostream* os) { *os << c.name; }

class OnceToEveryService : public ServicesRunTest, public testing::WithParamInterface<OnceCase> {};

TEST_P(OnceToEveryService, ExitsWithTheWorstResult) {
    const OnceCase& c = GetParam();
    wu_.setAnswer(c.wu);
    pws_.setAnswer(c.pws);
    wow_.setAnswer(c.wow);
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), c.exitCode) << run_.output().constData();
    EXPECT_EQ(wu_.requests().size(), 1);
    EXPECT_EQ(pws_.requests().size(),
              c.pws.status == 502 ? 3 : 1);  // a passing failure tried thrice
    EXPECT_EQ(wow_.requests().size(), 1);
    for (const QString& result : c.results)
        EXPECT_TRUE(Output().contains(QStringLiteral("Z ") + result + u'\n'))
            << result.toStdString() << "\n"
            << run_.output().constData();
    EXPECT_TRUE(Output().contains(QStringLiteral("Z PWSweather: request http://%1/api/v1/submitwx"
                                                 "?ID=PWS7&PASSWORD=***********&dateutc=")
                                      .arg(QString::fromStdString(Local(pws_)))))
        << run_.output().constData();
    EXPECT_TRUE(Output().contains(QStringLiteral("Z WOW: request http://%1/automaticreading"
                                                 "?siteid=wow-site&siteAuthenticationKey=******&")
                                      .arg(QString::fromStdString(Local(wow_)))))
        << run_.output().constData();
    ExpectNoSecretPrinted();
}

INSTANTIATE_TEST_SUITE_P(
    Results, OnceToEveryService,
    testing::Values(
        OnceCase{"all_accepted",
                 With(200, "success\n"),
                 With(200, "Data Logged and posted"),
                 With(200, "{}"),
                 0,
                 {"result: accepted", "PWSweather: result: accepted", "WOW: result: accepted",
                  "PWSweather: answer: Data Logged and posted", "WOW: answer: {}"}},
        OnceCase{"wow_refused",
                 With(200, "success\n"),
                 With(200, "Data Logged and posted"),
                 With(403, "forbidden"),
                 1,
                 {"result: accepted", "PWSweather: result: accepted", "WOW: result: refused"}},
        OnceCase{"only_wu_refused",
                 With(401, "unauthorized"),
                 With(200, "Data Logged and posted"),
                 With(200, "{}"),
                 1,
                 {"result: refused", "PWSweather: result: accepted", "WOW: result: accepted"}},
        // Too soon for WOW: a passing failure, and WOW is not tried again within the run.
        OnceCase{"pwsweather_failing_three_times",
                 With(200, "success\n"),
                 With(502, "bad gateway"),
                 With(200, "{}"),
                 3,
                 {"result: accepted", "PWSweather: result: not accepted (may pass on a later try)",
                  "WOW: result: accepted"}},
        OnceCase{"wow_too_soon",
                 With(200, "success\n"),
                 With(200, "Data Logged and posted"),
                 With(429, "Too Many Requests"),
                 3,
                 {"result: accepted", "PWSweather: result: accepted",
                  "WOW: result: not accepted (may pass on a later try)"}}),
    [](const testing::TestParamInfo<OnceCase>& info) { return std::string(info.param.name); });

// A second run on the same observation: Weather Underground has it already, PWSweather is
// still failing to take it. The run says so: a passing failure (3), not "nothing new" (4).
TEST_F(ServicesRunTest, OnceWithOneDoneAndAnotherStillFailingExitsThree) {
    pws_.setAnswer(With(502, "bad gateway"));
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 3) << Output().toStdString();
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 3) << Output().toStdString();
    EXPECT_EQ(wu_.requests().size(), 1) << "Weather Underground has taken it";
    EXPECT_EQ(pws_.requests().size(), 6) << "PWSweather tried again, thrice";
    EXPECT_TRUE(Output().contains(QStringLiteral("result: nothing sent (no new station data)")))
        << Output().toStdString();
}

// Every service at once from one run of the program: each stand-in gets its own request (an
// APRS-IS stand-in for CWOP, a real Mosquitto broker for MQTT), Windy is down and tried
// thrice, the seven others take theirs; the exit status is Windy's.
TEST_F(ServicesRunTest, OnceToAllEightWithOneDown) {
    test_support::TestAprsServer aprs;
    ASSERT_TRUE(aprs.listen());
    test_support::TestMqttBroker broker;
    ASSERT_EQ(broker.Start({QStringLiteral("station"), QStringLiteral("Mqtt-Secret3"), false}),
              QString());
    TestHttpServer windy, awekas, weathercloud;
    for (TestHttpServer* server : {&windy, &awekas, &weathercloud}) ASSERT_TRUE(server->listen());
    windy.setAnswer(With(503, "busy"));
    awekas.setAnswer(With(200, "success\n"));
    weathercloud.setAnswer(With(200, "200"));
    std::map<const settings_keys::Key*, std::string> values = AllThree();
    values[&settings_keys::WindyID] = "wnd-9";
    values[&settings_keys::WindyPASSWORD] = "Windy-Secret4";
    values[&settings_keys::WindyHost] = Local(windy);
    values[&settings_keys::WindyScheme] = "http";
    values[&settings_keys::AwekasID] = "awuser";
    values[&settings_keys::AwekasPASSWORD] = "Awekas-Secret6";
    values[&settings_keys::AwekasHost] = Local(awekas);
    values[&settings_keys::AwekasScheme] = "http";
    values[&settings_keys::WeathercloudId] = "wc-dev";
    values[&settings_keys::WeathercloudKey] = "Cloud-Secret8";
    values[&settings_keys::WeathercloudHost] = Local(weathercloud);
    values[&settings_keys::WeathercloudScheme] = "http";
    values[&settings_keys::CwopCallSign] = "CW0042";
    values[&settings_keys::CwopLatitude] = "48.8584";
    values[&settings_keys::CwopLongitude] = "2.2945";
    values[&settings_keys::CwopServer] = "127.0.0.1:" + std::to_string(aprs.port());
    values[&settings_keys::MqttBroker] = "127.0.0.1:" + std::to_string(broker.port());
    values[&settings_keys::MqttUser] = "station";
    values[&settings_keys::MqttPassword] = "Mqtt-Secret3";
    // A reading of now: CWOP takes none older than ten minutes.
    QTemporaryDir station;
    QFile original(QStringLiteral(APP_FIXTURES_DIR "/currdat.lst"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray text = original.readAll();
    const qsizetype at = text.indexOf("last_actualisation=\"") + 20;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 stationNow = now.toSecsSinceEpoch() + now.offsetFromUtc() + 2208988800;
    text.replace(at, text.indexOf('"', at) - at, QByteArray::number(stationNow));
    QFile copy(station.filePath("currdat.lst"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text);
    copy.close();
    values[&settings_keys::Pathcurrdat] = station.path().toStdString();
    run_.WriteSettings(values);
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit(60000)) << Output().toStdString();
    EXPECT_EQ(run_.exitCode(), 3) << Output().toStdString();
    for (const TestHttpServer* server : {&wu_, &pws_, &wow_, &awekas, &weathercloud})
        EXPECT_EQ(server->requests().size(), 1);
    EXPECT_EQ(windy.requests().size(), 3);
    ASSERT_FALSE(weathercloud.requests().isEmpty());
    EXPECT_TRUE(weathercloud.requests()[0].target.startsWith(
        "/v01/set/wid/wc-dev/key/Cloud-Secret8/date/"))
        << weathercloud.requests()[0].target.constData();
    for (const char* line : {"Z result: accepted\n", "Z PWSweather: result: accepted\n",
                             "Z WOW: result: accepted\n", "Z AWEKAS: result: accepted\n",
                             "Z WeatherCloud: result: accepted\n", "Z CWOP: result: accepted\n",
                             "Z MQTT: result: accepted\n",
                             "Z Windy: result: not accepted (may pass on a later try)\n"})
        EXPECT_TRUE(Output().contains(QLatin1String(line))) << line << Output().toStdString();
    // CWOP's server lines are logged; its packet carries the station's position.
    EXPECT_TRUE(Output().contains("CWOP: answer: # aprsc 2.1.14-g5e22b37 (test stand-in) | "
                                  "# logresp CW0042 unverified, server TEST"))
        << Output().toStdString();
    ASSERT_EQ(aprs.sessions().size(), 1);
    EXPECT_TRUE(WaitUntil([&] { return !aprs.sessions()[0].packet.isEmpty(); }));
    EXPECT_TRUE(aprs.sessions()[0].packet.startsWith("CW0042>APRS,TCPIP*:@"));
    EXPECT_TRUE(aprs.sessions()[0].packet.contains("4851.50N/00217.67E_"))
        << aprs.sessions()[0].packet.constData();
    test_support::TestMqttSubscriber subscriber;
    ASSERT_EQ(subscriber.Listen(broker.port(), QStringLiteral("station"),
                                QStringLiteral("Mqtt-Secret3")),
              QString());
    // The state, "online" and a config for each of the fixture's fourteen values.
    const QMap<QString, QByteArray> held = subscriber.Gather(16, std::chrono::seconds(10));
    EXPECT_EQ(held.size(), 16) << held.keys().join(u' ').toStdString();
    EXPECT_TRUE(held.value("morvent/weather").contains("\"temperature\":"))
        << held.value("morvent/weather").constData();
    EXPECT_TRUE(held.contains("homeassistant/sensor/morvent_weather/temperature/config"));
    ExpectNoSecretPrinted();
    for (const char* secret : {"Windy-Secret4", "Awekas-Secret6", "Cloud-Secret8", "Mqtt-Secret3"})
        EXPECT_FALSE(Output().contains(QLatin1String(secret))) << secret;
}

// A host setting of any service that is more than a host stops both console runs at the
// start, naming the file and the key; nothing is sent anywhere.
TEST_F(ServicesRunTest, AHostOfAnyServiceThatIsNoHostStopsTheConsoleRuns) {
    for (const settings_keys::Key* key :
         {&settings_keys::PwsweatherHost, &settings_keys::WowHost, &settings_keys::RapidFireHost}) {
        for (const char* option : {"--once", "--headless"}) {
            MorventRun run;
            std::map<const settings_keys::Key*, std::string> values = AllThree();
            values[key] = Local(pws_) + "/x?a=";
            run.WriteSettings(values);
            ASSERT_TRUE(run.Start({QString::fromLatin1(option), QStringLiteral("--config"),
                                   run.settingsFile()}));
            ASSERT_TRUE(run.WaitForExit());
            EXPECT_EQ(run.exitCode(), 2) << key->section << "/" << key->name << " " << option;
            const QString expected = QStringLiteral("morvent: setting refused in %1: %2/%3: ")
                                         .arg(run.settingsFile(), QLatin1String(key->section),
                                              QLatin1String(key->name));
            EXPECT_TRUE(QString::fromUtf8(run.errors()).contains(expected))
                << run.errors().constData();
        }
    }
    EXPECT_TRUE(wu_.requests().isEmpty());
    EXPECT_TRUE(pws_.requests().isEmpty());
    EXPECT_TRUE(wow_.requests().isEmpty());
}

// A value longer than a setting may hold is refused, naming its key, rather than cut into
// another ID or password; a password in the clear in a file others can read gets a word.
TEST_F(ServicesRunTest, SettingsTooLongAreRefusedPlainPasswordsReadableAreTold) {
    for (const settings_keys::Key* key : {&settings_keys::ID, &settings_keys::PwsweatherID}) {
        MorventRun run;
        run.WriteSettings(AllThree());
        ASSERT_TRUE(ini::WriteProfileString(run.settingsFile().toStdString(), key->section,
                                            key->name, std::string(300, 'K'))
                        .ok);
        ASSERT_TRUE(run.Start({QStringLiteral("--once"), QStringLiteral("--config"),
                               run.settingsFile()}));
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_EQ(run.exitCode(), 2);
        EXPECT_TRUE(run.errors().contains(QStringLiteral("%1/%2 is 300 bytes long")
                                              .arg(QLatin1String(key->section),
                                                   QLatin1String(key->name))
                                              .toUtf8()))
            << run.errors().constData();
    }
    EXPECT_TRUE(wu_.requests().isEmpty());

    // A password written by hand, and the file readable by all.
    ASSERT_TRUE(ini::WriteProfileString(run_.settingsFile().toStdString(), "WUnderground",
                                        "PASSWORD", "Hunter2-Garden")
                    .ok);
    ASSERT_EQ(::chmod(QFile::encodeName(run_.settingsFile()).constData(), 0644), 0);
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0);
    EXPECT_TRUE(run_.errors().contains(
        QStringLiteral("morvent: %1 holds WUnderground/PASSWORD in the clear and others can "
                       "read it (mode 0644)")
            .arg(run_.settingsFile())
            .toUtf8()))
        << run_.errors().constData();
}

// Every service's reply file is written the same way, and when one cannot be, the log says
// so under that service's name.
TEST_F(ServicesRunTest, AReplyFileNotWrittenIsLoggedForTheServiceItBelongsTo) {
    const QString blocked = QDir(run_.workFolder()).filePath("morventlog-wow.txt");
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0) << run_.output().constData();
    EXPECT_TRUE(Output().contains(
        QStringLiteral("Z WOW: reply file not written: %1: Is a directory\n").arg(blocked)))
        << Output().toStdString();
    EXPECT_FALSE(Output().contains(QStringLiteral("Z reply file not written")));
    EXPECT_TRUE(QFileInfo(QDir(run_.workFolder()).filePath("morventlog-pwsweather.txt")).isFile());
    EXPECT_TRUE(QFileInfo(QDir(run_.workFolder()).filePath("morventlog.txt")).isFile());
}

// From cron: each run remembers what the one before sent, so WOW keeps its own pace and an
// observation a service took is not sent to it again (exit 4: nothing new).
TEST_F(ServicesRunTest, OnceAfterOnceKeepsEachServicesPaceAndSendsNothingTwice) {
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0) << Output().toStdString();
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 4) << Output().toStdString();
    EXPECT_EQ(wu_.requests().size(), 1);
    EXPECT_EQ(pws_.requests().size(), 1);
    EXPECT_EQ(wow_.requests().size(), 1);
    EXPECT_TRUE(Output().contains("Z No new station data since ")) << Output().toStdString();
    EXPECT_TRUE(Output().contains("Z result: nothing sent (no new station data)\n"))
        << Output().toStdString();
    // A new reading: Weather Underground and PWSweather take it, WOW is not due yet.
    QTemporaryDir station;
    QFile original(QStringLiteral(APP_FIXTURES_DIR "/currdat.lst"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray text = original.readAll();
    const qsizetype at = text.indexOf("last_actualisation=\"") + 20;
    text[at + 9] = text[at + 9] == '9' ? '0' : static_cast<char>(text[at + 9] + 1);
    QFile copy(station.filePath("currdat.lst"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text);
    copy.close();
    run_.WriteSettings({{&settings_keys::Pathcurrdat, station.path().toStdString()}});
    ASSERT_TRUE(Run("--once"));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0) << Output().toStdString();
    EXPECT_EQ(wu_.requests().size(), 2);
    EXPECT_EQ(pws_.requests().size(), 2);
    EXPECT_EQ(wow_.requests().size(), 1);
    EXPECT_TRUE(Output().contains("Z WOW: result: not due yet (its own interval)\n"))
        << Output().toStdString();
}

TEST_F(ServicesRunTest, HeadlessLinesOfTheOtherServicesCarryTheirNames) {
    ASSERT_TRUE(Run("--headless"));
    ASSERT_TRUE(WaitUntil([this] {
        return run_.output().contains("Z WOW: answer: {}") &&
               run_.output().contains("Z PWSweather: answer: Data Logged and posted") &&
               run_.output().contains("Z answer: success");
    })) << run_.output().constData();
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0);
    EXPECT_TRUE(
        Output().contains(QStringLiteral("Z started with %1: interval 10 min, AutoSending on; "
                                         "also to PWSweather, WOW\n")
                              .arg(run_.settingsFile())))
        << run_.output().constData();
    // The same observation everywhere.
    const QByteArray wuTarget = wu_.requests().value(0).target;
    const QByteArray values = wuTarget.mid(wuTarget.indexOf("&dateutc="));
    EXPECT_TRUE(pws_.requests().value(0).target.endsWith(values)) << values.constData();
    EXPECT_TRUE(wow_.requests().value(0).target.endsWith(values.left(values.indexOf("&action="))));
    EXPECT_TRUE(values.startsWith("&dateutc=2013-02-27%2008%3A12%3A37")) << values.constData();
    ExpectNoSecretPrinted();
}

}  // namespace
