// The services that do not speak HTTP, through the one send cycle: CWOP against an APRS-IS
// stand-in on 127.0.0.1 (login, answer, packet), MQTT against a real Mosquitto broker that
// the test starts on a free port, with a subscriber that reads what it holds. Only the
// clock is fake.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include "cycle/service_cycle.h"
#include "relay_fixture.h"
#include "test_aprs_server.h"
#include "test_mqtt_broker.h"
#include "transport/mqtt_publish.h"
#include "upload_test_helpers.h"

using service_cycle::ServiceCycle;
using send_guards::Reason;
using test_support::TestAprsServer;
using test_support::TestMqttBroker;
using test_support::TestMqttSubscriber;
using upload_services::Describe;
using upload_services::Service;
using upload_test::WaitForCount;
using upload_outcome::Kind;
using upload_outcome::Outcome;

namespace {

class Transports : public upload_test::RelayFixture {
  protected:
    // A dropped MQTT client closes on a thread of its own; each one ends, and before the
    // next test's broker starts.
    void TearDown() override {
        cycle.reset();
        EXPECT_EQ(mqtt_publish::ClientsStillClosing(std::chrono::seconds(10)), 0);
    }
    ServiceCycle& Make(Service service, std::chrono::milliseconds deadline) {
        cycle = std::make_unique<ServiceCycle>(Describe(service), places, clock, nullptr);
        cycle->request().setTimeout(deadline);
        const profile_files::CfgText file = profile_files::ReadCfgText(places);
        cycle->LoadSettings(file);
        cycle->TakeSnapshot(snapshot::Lire(stationFolder.path().toStdString(), clock), file, 10);
        QObject::connect(cycle.get(), &ServiceCycle::tryEnded, cycle.get(),
                         [this](const Outcome& outcome) { outcomes.append(outcome); });
        return *cycle;
    }
    // One send by hand to its end, a day after the last.
    bool Send() {
        clock.nowUtcSeconds += 86400;
        const qsizetype before = outcomes.size();
        if (cycle->SendNow() != Reason::None) return false;
        QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
        return outcomes.size() > before || WaitForCount(finished, 1, 30000);
    }
    void Cwop(quint16 port, const std::string& callSign = "cw1234") {
        Set(settings_keys::CwopCallSign, callSign);
        Set(settings_keys::CwopLatitude, "51.4779");
        Set(settings_keys::CwopLongitude, "-0.0015");
        Set(settings_keys::CwopServer, "127.0.0.1:" + std::to_string(port));
    }
    void Mqtt(quint16 port) {
        Set(settings_keys::MqttBroker, "127.0.0.1:" + std::to_string(port));
        Set(settings_keys::MqttTopic, "home/weather");
    }

    std::unique_ptr<ServiceCycle> cycle;
    QList<Outcome> outcomes;
};

TEST_F(Transports, CwopLogsInThenSendsOnePacketAndSaysWhatTheServerSaid) {
    TestAprsServer server;
    ASSERT_TRUE(server.listen());
    Cwop(server.port());
    Make(Service::Cwop, std::chrono::seconds(10));
    ASSERT_TRUE(cycle->enabled());
    ASSERT_TRUE(Send());
    ASSERT_EQ(server.sessions().size(), 1);
    // The stand-in reads the packet when it comes, which may be after our side closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.sessions()[0].packet.isEmpty(); }, 5000));
    EXPECT_EQ(server.sessions()[0].login, "user CW1234 pass -1 vers Morvent 1.02");
    const QByteArray packet = server.sessions()[0].packet;
    EXPECT_TRUE(packet.startsWith("CW1234>APRS,TCPIP*:@")) << packet.constData();
    EXPECT_TRUE(packet.contains("z5128.67N/00000.09W_")) << packet.constData();
    EXPECT_EQ(outcomes.value(0).kind, Kind::Accepted);
    EXPECT_EQ(outcomes.value(0).transfer, "login answered");
    // APRS-IS has no HTTP status, and nothing is made up for one.
    EXPECT_FALSE(outcomes.value(0).httpStatus.has_value());
    EXPECT_TRUE(outcomes.value(0).words.contains("# logresp CW1234 unverified"))
        << outcomes.value(0).words.toStdString();
    EXPECT_EQ(cycle->state().state, station_health::State::Accepted);
    EXPECT_TRUE(cycle->state().lastAnswer.contains("# logresp CW1234 unverified"))
        << cycle->state().lastAnswer.toStdString();
    // The request shown is the one sent: nothing in it is secret.
    EXPECT_EQ(cycle->displayRequest(), cycle->sendingString());
    // No reply file: the lines go to the log and the state.
    EXPECT_TRUE(outcomes.value(0).filePath.isEmpty());
}

TEST_F(Transports, CwopServerThatRefusesIsSilentOrIsNotThere) {
    struct Case {
        const char* name;
        std::optional<TestAprsServer::Mode> mode;  // none: nothing listens
        Kind kind;
        const char* reason;
        bool answered;
        bool packetSent;
    };
    const Case cases[] = {
        {"login not allowed", TestAprsServer::Mode::RefusesLogin, Kind::Refused,
         "the server refused the login", true, false},
        // Its greeting came, the login's answer did not.
        {"no answer to the login", TestAprsServer::Mode::Silent, Kind::Failing,
         "no answer to the login", true, false},
        {"nothing listens", std::nullopt, Kind::Failing, "Connection refused", false, false},
    };
    for (const Case& c : cases) {
        TestAprsServer server;
        quint16 port = 0;
        if (c.mode) {
            ASSERT_TRUE(server.listen());
            server.setMode(*c.mode);
            port = server.port();
        } else {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();  // closed again when the probe goes
        }
        Cwop(port);
        outcomes.clear();
        Make(Service::Cwop, std::chrono::milliseconds(800));
        ASSERT_TRUE(Send()) << c.name;
        const Outcome outcome = outcomes.value(0);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(outcome.reason.toStdString(), c.reason) << c.name;
        EXPECT_EQ(outcome.answered, c.answered) << c.name;
        // A failure of the network may pass on a later try; a refusal will not.
        EXPECT_EQ(outcome.retry, c.kind == Kind::Failing) << c.name;
        if (!c.answered) {
            EXPECT_TRUE(outcome.transfer.startsWith("no answer: 127.0.0.1:"))
                << outcome.transfer.toStdString();
        }
        if (c.mode) {
            ASSERT_EQ(server.sessions().size(), 1) << c.name;
            EXPECT_EQ(!server.sessions()[0].packet.isEmpty(), c.packetSent) << c.name;
        }
    }
}

// A call sign that would end the login line and start another is refused before anything
// connects, as any host setting that is no host.
TEST_F(Transports, ACallSignThatIsNoCallSignSendsNothing) {
    TestAprsServer server;
    ASSERT_TRUE(server.listen());
    Cwop(server.port(), "CW1 pass 12345");
    Make(Service::Cwop, std::chrono::seconds(2));
    EXPECT_NE(cycle->settingsProblem().find("CWOP/ID: "), std::string::npos)
        << cycle->settingsProblem();
    clock.nowUtcSeconds += 86400;
    EXPECT_EQ(cycle->SendNow(), Reason::SettingsRefused);
    QTest::qWait(200);
    EXPECT_TRUE(server.sessions().isEmpty());
}

TEST_F(Transports, MqttPublishesTheRetainedStateAndHomeAssistantDiscoveryOnce) {
    TestMqttBroker broker;
    ASSERT_EQ(broker.Start({}), QString());
    Mqtt(broker.port());
    Make(Service::Mqtt, std::chrono::seconds(10));
    ASSERT_TRUE(cycle->enabled());
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(0).kind, Kind::Accepted);
    // The state, "online", eight configs and the emptied config of an old key.
    EXPECT_EQ(outcomes.value(0).words, "published 11 messages to mqtt://127.0.0.1:" +
                                           QString::number(broker.port()));
    EXPECT_EQ(outcomes.value(0).transfer, "11 messages confirmed");
    // No body is made up for the broker's confirmations, nor an HTTP status.
    EXPECT_TRUE(outcomes.value(0).answer.isEmpty());
    EXPECT_FALSE(outcomes.value(0).httpStatus.has_value());
    // A subscriber that comes later still finds all of it: everything is retained (the
    // emptied config is no retained message at all).
    TestMqttSubscriber subscriber;
    ASSERT_EQ(subscriber.Listen(broker.port()), QString());
    const QMap<QString, QByteArray> held = subscriber.Gather(10, std::chrono::seconds(10));
    ASSERT_EQ(held.size(), 10) << held.keys().join(u' ').toStdString();
    EXPECT_EQ(held.value("home/weather/availability"), "online");
    const QJsonObject state = QJsonDocument::fromJson(held.value("home/weather")).object();
    EXPECT_TRUE(state.contains("temperature")) << held.value("home/weather").constData();
    EXPECT_TRUE(state.value("time").toString().endsWith(u'Z'));
    const QJsonObject config = QJsonDocument::fromJson(
        held.value("homeassistant/sensor/home_weather/pressure/config")).object();
    EXPECT_EQ(config.value("device_class").toString(), "atmospheric_pressure");
    EXPECT_EQ(config.value("unit_of_measurement").toString(), "hPa");
    EXPECT_EQ(config.value("state_topic").toString(), "home/weather");
    for (auto it = subscriber.retained().begin(); it != subscriber.retained().end(); ++it)
        EXPECT_TRUE(it.value()) << it.key().toStdString();
    // The next send on the same connection: the state only.
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(1).kind, Kind::Accepted);
    EXPECT_TRUE(outcomes.value(1).words.startsWith("published 1 messages"))
        << outcomes.value(1).words.toStdString();
}

TEST_F(Transports, MqttBrokerThatRefusesTheLoginRefusesTheSend) {
    TestMqttBroker broker;
    ASSERT_EQ(broker.Start({QStringLiteral("station"), QStringLiteral("right-pass"), false}),
              QString());
    Mqtt(broker.port());
    Set(settings_keys::MqttUser, "station");
    Set(settings_keys::MqttPassword, "wrong-pass");
    Make(Service::Mqtt, std::chrono::seconds(10));
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(0).kind, Kind::Refused);
    EXPECT_TRUE(outcomes.value(0).reason.startsWith("the broker refused the connection: "))
        << outcomes.value(0).reason.toStdString();
    // The broker's own reason is the service's words.
    EXPECT_FALSE(outcomes.value(0).words.isEmpty());
    EXPECT_TRUE(outcomes.value(0).reason.endsWith(outcomes.value(0).words));
    EXPECT_EQ(cycle->state().state, station_health::State::Refused);
    // Mended: the next send goes with the new password.
    Set(settings_keys::MqttPassword, "right-pass");
    cycle->LoadSettings(profile_files::ReadCfgText(places));
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(1).kind, Kind::Accepted);
    EXPECT_FALSE(QString::fromStdString(cycle->displayRequest()).contains("right-pass"));
}

// A broker that is down is a passing failure; once it is up, the client connects again by
// itself and the next send goes.
TEST_F(Transports, MqttBrokerDownThenUpAgain) {
    TestMqttBroker broker;
    ASSERT_EQ(broker.Start({}), QString());
    broker.Stop();
    Mqtt(broker.port());
    Make(Service::Mqtt, std::chrono::milliseconds(1500));
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(0).kind, Kind::Failing);
    EXPECT_TRUE(outcomes.value(0).retry);
    EXPECT_EQ(outcomes.value(0).reason, "no connection to the broker");
    EXPECT_TRUE(outcomes.value(0).error.contains("no connection to the broker"))
        << outcomes.value(0).error.toStdString();
    ASSERT_EQ(broker.Restart(), QString());
    cycle->request().setTimeout(std::chrono::seconds(20));
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(1).kind, Kind::Accepted);
}

TEST_F(Transports, MqttOverTlsWithTheBrokersOwnAuthority) {
    TestMqttBroker broker;
    ASSERT_EQ(broker.Start({QString(), QString(), true}), QString());
    Mqtt(broker.port());
    Set(settings_keys::MqttScheme, "mqtts");
    // The system's authorities do not know the broker's certificate: no connection.
    Make(Service::Mqtt, std::chrono::milliseconds(1500));
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(0).kind, Kind::Failing);
    Set(settings_keys::MqttCaFile, broker.caFile().toStdString());
    outcomes.clear();
    Make(Service::Mqtt, std::chrono::seconds(10));
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(0).kind, Kind::Accepted);
}

// A CA file that cannot be read stops the send: nothing goes, least of all in the clear to
// a broker that would take it. One named wrongly is refused with the settings; one gone
// after they were read is met by the send.
TEST_F(Transports, MqttsWithACaFileThatCannotBeReadSendsNothing) {
    TestMqttBroker broker;
    ASSERT_EQ(broker.Start({}), QString());  // plain: it would take anything
    Mqtt(broker.port());
    Set(settings_keys::MqttScheme, "mqtts");
    const QString caFile = stationFolder.path() + "/ca.pem";
    Set(settings_keys::MqttCaFile, caFile.toStdString());
    Make(Service::Mqtt, std::chrono::seconds(5));
    EXPECT_EQ(cycle->settingsProblem(),
              "MQTT/CaFile: the CA file " + caFile.toStdString() + " does not exist");
    EXPECT_FALSE(Send());

    QFile made(caFile);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    Make(Service::Mqtt, std::chrono::seconds(5));
    EXPECT_EQ(cycle->settingsProblem(), "");
    ASSERT_TRUE(QFile::remove(caFile));
    ASSERT_TRUE(Send());
    EXPECT_EQ(outcomes.value(0).kind, Kind::Failing);
    EXPECT_TRUE(outcomes.value(0).reason.startsWith("TLS not set up"))
        << outcomes.value(0).reason.toStdString();
    // A CA file that cannot be read stays so until it is mended: no retry.
    EXPECT_FALSE(outcomes.value(0).retry);
    EXPECT_TRUE(outcomes.value(0).error.contains("TLS not set up"))
        << outcomes.value(0).error.toStdString();
    TestMqttSubscriber subscriber;
    ASSERT_EQ(subscriber.Listen(broker.port()), QString());
    EXPECT_TRUE(subscriber.Gather(1, std::chrono::milliseconds(500)).isEmpty());
}

}  // namespace
