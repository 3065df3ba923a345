// An MQTT broker, a PWSweather host and a CWOP server whose name look-ups never answer (a
// preloaded resolver that hangs on names ending in ".hang.invalid"), beside Weather
// Underground's rapid updates to a real server on 127.0.0.1: Weather Underground keeps its pace
// while the look-ups hang and after MQTT gives up on its own, the window keeps answering, and
// SIGTERM ends the program within a second with status 0, in the console run and in the window.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "morvent_process.h"
#include "settings_keys.h"
#include "single_instance.h"
#include "test_http_server.h"

namespace {

using app_test::MorventRun;
using app_test::WaitUntil;
using test_support::TestHttpServer;

// Rapid updates: a due tick every 3 s.
constexpr qint64 kCadenceMs = 3000;
// The cadence, one tick of the relay's one-second timer, and a second for a loaded machine.
constexpr qint64 kLongestGapMs = kCadenceMs + 1000 + 1000;
// What "within a second" of SIGTERM allows.
constexpr qint64 kStopMs = 1000;

class HangingLookup : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(wu_.listen());
        ASSERT_TRUE(QFileInfo(QStringLiteral(HANGING_RESOLVER)).isFile()) << HANGING_RESOLVER;
        QFile fixture(QStringLiteral(APP_FIXTURES_DIR "/currdat.lst"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        station_ = fixture.readAll();
        // Readings of the last minutes, so that CWOP, which takes none older than ten
        // minutes, is sent to as well, and none runs ahead of the clock.
        const QByteArray key = "last_actualisation=\"";
        const qsizetype at = station_.indexOf(key) + key.size();
        const QDateTime now = QDateTime::currentDateTime();
        station_.replace(at, station_.indexOf('"', at) - at,
                         QByteArray::number(now.toSecsSinceEpoch() + now.offsetFromUtc() +
                                            2208988800 - 240));
        ASSERT_TRUE(WriteStation());
        clock_.start();
        // A new reading for every request, so the next due tick has one to send.
        QObject::connect(&wu_, &TestHttpServer::requestReceived, &wu_, [this] {
            arrivals_.append(clock_.elapsed());
            WriteStation();
        });
        const std::string wu = "127.0.0.1:" + std::to_string(wu_.port());
        run_.WriteSettings({
            {&settings_keys::ID, "IHANG7"},
            {&settings_keys::PASSWORD, "Hang-Secret5"},
            {&settings_keys::TInterval, "0.05"},
            {&settings_keys::RapidFire, "1"},
            {&settings_keys::RapidFireHost, wu},
            {&settings_keys::UploadHost, wu},
            {&settings_keys::UploadScheme, "http"},
            {&settings_keys::Pathcurrdat, stationFolder_.path().toStdString()},
            {&settings_keys::AutoSending, "1"},
            {&settings_keys::MqttBroker, "broker.hang.invalid"},
            // An HTTP and an APRS-IS service stuck in look-ups of their own (Qt's).
            {&settings_keys::PwsweatherID, "PWS7"},
            {&settings_keys::PwsweatherPASSWORD, "Pws-Secret9"},
            {&settings_keys::PwsweatherHost, "pws.hang.invalid"},
            {&settings_keys::PwsweatherScheme, "http"},
            {&settings_keys::CwopCallSign, "CW0042"},
            {&settings_keys::CwopLatitude, "48.8584"},
            {&settings_keys::CwopLongitude, "2.2945"},
            {&settings_keys::CwopServer, "aprs.hang.invalid:14580"},
        });
        run_.SetEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(HANGING_RESOLVER));
        // The sanitizers' runtime wants to come first; the resolver comes before it here.
        QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        asan += (asan.isEmpty() ? QString() : QStringLiteral(":")) +
                QStringLiteral("verify_asan_link_order=0");
        run_.SetEnvironment(QStringLiteral("ASAN_OPTIONS"), asan);
    }

    // The station file with the next station time, replaced whole.
    bool WriteStation() {
        const QByteArray key = "last_actualisation=\"";
        const qsizetype at = station_.indexOf(key) + key.size();
        const qsizetype end = station_.indexOf('"', at);
        const qint64 time = station_.mid(at, end - at).toLongLong() + 10;
        station_.replace(at, end - at, QByteArray::number(time));
        QSaveFile file(stationFolder_.filePath(QStringLiteral("currdat.lst")));
        return file.open(QIODevice::WriteOnly) && file.write(station_) == station_.size() &&
               file.commit();
    }

    QString Output() const { return QString::fromUtf8(run_.output() + run_.errors()); }

    // The longest wait between two requests to Weather Underground from the index-th on.
    qint64 LongestGapFrom(qsizetype index) const {
        qint64 longest = 0;
        for (qsizetype i = std::max<qsizetype>(index, 1); i < arrivals_.size(); ++i)
            longest = std::max(longest, arrivals_[i] - arrivals_[i - 1]);
        return longest;
    }

    // The requests so far, with their times, for a failure's message.
    std::string Arrivals() const {
        std::string text;
        for (const qint64 at : arrivals_) text += std::to_string(at) + " ";
        return text;
    }

    // Sends SIGTERM and waits for the end; returns how long it took.
    qint64 StopAndMeasure() {
        QElapsedTimer stopping;
        stopping.start();
        run_.Signal(SIGTERM);
        if (!run_.WaitForExit(30000)) return -1;
        return stopping.elapsed();
    }

    // Waits until Weather Underground has count more requests than now.
    bool WaitForMoreRequests(qsizetype count, int timeoutMs = 30000) {
        const qsizetype target = arrivals_.size() + count;
        return WaitUntil([&] { return arrivals_.size() >= target; }, timeoutMs);
    }

    TestHttpServer wu_;
    QTemporaryDir stationFolder_;
    QByteArray station_;
    QElapsedTimer clock_;
    QList<qint64> arrivals_;  // ms since the start of the test
    MorventRun run_;
};

// While the look-up hangs, and after MQTT's own deadline (15 s) gave up on it, Weather
// Underground keeps its 3 s pace; SIGTERM then ends the run at once.
TEST_F(HangingLookup, WeatherUndergroundKeepsItsPaceAndSigtermEndsTheRunAtOnce) {
    ASSERT_TRUE(run_.Start({QStringLiteral("--headless"), QStringLiteral("--verbose"),
                            QStringLiteral("--config"), run_.settingsFile()}));
    ASSERT_TRUE(WaitUntil([this] {
        return Output().contains(QStringLiteral("MQTT: request mqtt://broker.hang.invalid"));
    })) << Output().toStdString();
    const qsizetype fromMqtt = arrivals_.size();
    ASSERT_TRUE(
        WaitUntil([this] { return Output().contains(QStringLiteral("MQTT: no answer: ")); }, 40000))
        << Output().toStdString() << "\nrequests at ms: " << Arrivals();
    EXPECT_TRUE(Output().contains(QStringLiteral("no connection to the broker")))
        << Output().toStdString();
    ASSERT_TRUE(WaitForMoreRequests(3)) << Arrivals();
    // 15 s of a hanging look-up and 9 s after: about eight requests, none late.
    EXPECT_GE(arrivals_.size() - fromMqtt, 7) << Arrivals();
    const qint64 longest = LongestGapFrom(fromMqtt);
    EXPECT_LE(longest, kLongestGapMs) << Arrivals();
    std::printf("longest wait between two Weather Underground requests: %lld ms\n",
                static_cast<long long>(longest));

    const qint64 stopped = StopAndMeasure();
    ASSERT_GE(stopped, 0) << "still running 30 s after SIGTERM";
    std::printf("SIGTERM to the end of the run: %lld ms\n", static_cast<long long>(stopped));
    EXPECT_LE(stopped, kStopMs);
    EXPECT_TRUE(run_.exitedNormally());
    EXPECT_EQ(run_.exitCode(), 0) << Output().toStdString();
    EXPECT_TRUE(Output().contains(QStringLiteral("Z stopped by SIGTERM\n")))
        << Output().toStdString();
    for (const char* secret : {"Hang-Secret5", "Pws-Secret9"})
        EXPECT_FALSE(Output().contains(QLatin1String(secret))) << secret;
}

// SIGTERM while the sends still wait on their look-ups: nothing waits for them.
TEST_F(HangingLookup, SigtermDuringTheLookUpEndsTheRunAtOnce) {
    ASSERT_TRUE(run_.Start({QStringLiteral("--headless"), QStringLiteral("--verbose"),
                            QStringLiteral("--config"), run_.settingsFile()}));
    ASSERT_TRUE(WaitUntil([this] {
        return Output().contains(QStringLiteral("MQTT: request mqtt://broker.hang.invalid")) &&
               Output().contains(QStringLiteral("PWSweather: request http://pws.hang.invalid")) &&
               Output().contains(QStringLiteral("CWOP: request aprs://aprs.hang.invalid"));
    })) << Output().toStdString();
    ASSERT_TRUE(WaitForMoreRequests(1)) << Arrivals();
    ASSERT_FALSE(Output().contains(QStringLiteral("MQTT: no answer: ")));
    const qint64 stopped = StopAndMeasure();
    ASSERT_GE(stopped, 0) << "still running 30 s after SIGTERM";
    std::printf("SIGTERM to the end of the run: %lld ms\n", static_cast<long long>(stopped));
    EXPECT_LE(stopped, kStopMs);
    EXPECT_TRUE(run_.exitedNormally());
    EXPECT_EQ(run_.exitCode(), 0) << Output().toStdString();
}

// The window on Qt's offscreen platform: it keeps sending at its pace and answers a second
// start on its local socket at once while the look-up hangs; SIGTERM unloads it within a
// second, with status 0.
TEST_F(HangingLookup, TheWindowKeepsAnsweringAndSigtermEndsItAtOnce) {
    run_.SetEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ASSERT_TRUE(run_.Start({QStringLiteral("--config"), run_.settingsFile()}));
    // The window's first request, then the first MQTT send begins on the same due tick.
    ASSERT_TRUE(WaitForMoreRequests(1)) << Output().toStdString();
    const qsizetype fromMqtt = arrivals_.size();
    ASSERT_TRUE(WaitForMoreRequests(7, 40000)) << Arrivals();
    const qint64 longest = LongestGapFrom(fromMqtt);
    EXPECT_LE(longest, kLongestGapMs) << Arrivals();
    std::printf("window: longest wait between two Weather Underground requests: %lld ms\n",
                static_cast<long long>(longest));

    // A second window start asks it to come to the front: it reads that and hangs up.
    const QString runtime =
        QFileInfo(run_.settingsFile()).dir().filePath(QStringLiteral("runtime"));
    QElapsedTimer answering;
    answering.start();
    EXPECT_TRUE(single_instance::AskToComeToFront(
        single_instance::PlacesFor(run_.settingsFile().toStdString(), runtime), 10000));
    const qint64 answered = answering.elapsed();
    std::printf("window: a second start answered in %lld ms\n", static_cast<long long>(answered));
    EXPECT_LE(answered, kStopMs);

    const qint64 stopped = StopAndMeasure();
    ASSERT_GE(stopped, 0) << "still running 30 s after SIGTERM";
    std::printf("window: SIGTERM to the end: %lld ms\n", static_cast<long long>(stopped));
    EXPECT_LE(stopped, kStopMs);
    EXPECT_TRUE(run_.exitedNormally());
    EXPECT_EQ(run_.exitCode(), 0) << Output().toStdString();
}

}  // namespace
