// A service's own CA file ([<service>] CaFile), through the one send cycle, against a real
// HTTPS server on 127.0.0.1 whose certificate no system authority signed: with the file
// the certificate is accepted, without it refused, and a file that cannot be read, or that
// names no file, sends nothing and says why. Only the clock is fake.
#include <gtest/gtest.h>

#include <QFile>

#include "cycle/service_cycle.h"
#include "relay_fixture.h"
#include "test_http_server.h"
#include "upload_test_helpers.h"

using send_guards::Reason;
using service_cycle::ServiceCycle;
using test_support::TestHttpServer;
using test_support::TlsCredentials;
using upload_outcome::Kind;
using upload_outcome::Outcome;
using upload_services::Describe;
using upload_services::Service;
using upload_test::WaitForCount;

namespace {

const QByteArray kPwsLogged = "<html><body>Data Logged and posted</body></html>\n";

class CaFile : public upload_test::RelayFixture {
  protected:
    static void SetUpTestSuite() {
        credentials = new TlsCredentials(test_support::MakeSelfSignedCertificate());
    }
    static void TearDownTestSuite() { delete credentials; }
    void SetUp() override {
        RelayFixture::SetUp();
        ASSERT_TRUE(credentials->ok()) << credentials->error.toStdString();
        ASSERT_TRUE(tls.listenTls(*credentials));
        tls.setAnswer(upload_test::With(200, kPwsLogged));
        Set(settings_keys::PwsweatherID, "PWS7");
        Set(settings_keys::PwsweatherPASSWORD, "pw s");
        Set(settings_keys::PwsweatherScheme, "https");
        Set(settings_keys::PwsweatherHost, "127.0.0.1:" + std::to_string(tls.port()));
    }
    // The file at name in the station folder holding bytes; its path.
    std::string Write(const char* name, const QByteArray& bytes) {
        const QString path = stationFolder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(upload_test::WriteWhole(path, bytes));
        return path.toStdString();
    }
    ServiceCycle& Make() {
        cycle = std::make_unique<ServiceCycle>(Describe(Service::PWSweather), places, clock,
                                               nullptr);
        cycle->request().setTimeout(std::chrono::seconds(10));
        const profile_files::CfgText file = profile_files::ReadCfgText(places);
        cycle->LoadSettings(file);
        cycle->TakeSnapshot(snapshot::Lire(stationFolder.path().toStdString(), clock), file, 10);
        QObject::connect(cycle.get(), &ServiceCycle::tryEnded, cycle.get(),
                         [this](const Outcome& outcome) { outcomes.append(outcome); });
        return *cycle;
    }
    // One send by hand to its end, a day after the last; the guard's reason.
    Reason Send() {
        clock.nowUtcSeconds += 86400;
        QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
        const Reason reason = cycle->SendNow();
        if (reason == Reason::None) {
            EXPECT_TRUE(WaitForCount(finished, 1, 30000));
        }
        return reason;
    }

    static TlsCredentials* credentials;
    TestHttpServer tls;
    std::unique_ptr<ServiceCycle> cycle;
    QList<Outcome> outcomes;
};

TlsCredentials* CaFile::credentials = nullptr;

TEST_F(CaFile, WithoutItTheServersOwnCertificateIsRefused) {
    Make();
    ASSERT_EQ(Send(), Reason::None);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::Failing);
    EXPECT_EQ(outcomes[0].reason, "certificate or TLS error");
    EXPECT_FALSE(outcomes[0].retry);
    EXPECT_TRUE(tls.requests().isEmpty());
}

TEST_F(CaFile, WithItTheServersOwnCertificateIsAccepted) {
    for (const auto& [name, bytes] :
         {std::pair{"ca.pem", credentials->certificate.toPem()},
          std::pair{"ca.der", credentials->certificate.toDer()}}) {
        SCOPED_TRACE(name);
        outcomes.clear();
        Set(settings_keys::PwsweatherCaFile, Write(name, bytes));
        Make();
        ASSERT_EQ(Send(), Reason::None);
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_EQ(outcomes[0].kind, Kind::Accepted) << outcomes[0].reason.toStdString();
    }
    ASSERT_EQ(tls.requests().size(), 2);
    EXPECT_TRUE(tls.requests()[0].target.startsWith("/api/v1/submitwx?ID=PWS7&PASSWORD=pw%20s&"));
}

// The file adds an authority; checking stays on for every other certificate.
TEST_F(CaFile, AnotherAuthoritysFileStillChecks) {
    const TlsCredentials other = test_support::MakeSelfSignedCertificate();
    ASSERT_TRUE(other.ok()) << other.error.toStdString();
    Set(settings_keys::PwsweatherCaFile, Write("other.pem", other.certificate.toPem()));
    Make();
    ASSERT_EQ(Send(), Reason::None);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::Failing);
    EXPECT_EQ(outcomes[0].reason, "certificate or TLS error");
    EXPECT_TRUE(tls.requests().isEmpty());
}

// A file that holds no certificate stops the send, with the reason, and no retry mends it;
// nothing goes without the checking asked for.
TEST_F(CaFile, AFileWithoutACertificateSendsNothingAndSaysWhy) {
    const std::string path = Write("garbage.pem", "not a certificate\n");
    Set(settings_keys::PwsweatherCaFile, path);
    Make();
    EXPECT_EQ(cycle->settingsProblem(), "");
    ASSERT_EQ(Send(), Reason::None);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::Failing);
    EXPECT_EQ(outcomes[0].reason.toStdString(),
              "CA file " + path + " cannot be read: it holds no certificate");
    EXPECT_FALSE(outcomes[0].retry);
    EXPECT_FALSE(outcomes[0].answered);
    EXPECT_TRUE(outcomes[0].error.contains("cannot be read")) << outcomes[0].error.toStdString();
    EXPECT_FALSE(outcomes[0].error.contains("pw%20s")) << outcomes[0].error.toStdString();
    EXPECT_TRUE(tls.requests().isEmpty());
}

// A path that names no file is the setting's problem, told before any send.
TEST_F(CaFile, APathThatNamesNoFileIsASettingsProblem) {
    Set(settings_keys::PwsweatherCaFile, stationFolder.filePath("no-such-ca.pem").toStdString());
    Make();
    EXPECT_EQ(cycle->settingsProblem().rfind("PWSweather/CaFile: ", 0), 0u)
        << cycle->settingsProblem();
    EXPECT_NE(Send(), Reason::None);
    EXPECT_TRUE(tls.requests().isEmpty());
}

// Plain http has no certificate to check: the CA file is not read.
TEST_F(CaFile, PlainHttpLeavesTheFileAlone) {
    TestHttpServer plain;
    ASSERT_TRUE(plain.listen());
    plain.setAnswer(upload_test::With(200, kPwsLogged));
    Set(settings_keys::PwsweatherScheme, "http");
    Set(settings_keys::PwsweatherHost, "127.0.0.1:" + std::to_string(plain.port()));
    Set(settings_keys::PwsweatherCaFile, Write("garbage.pem", "not a certificate\n"));
    Make();
    ASSERT_EQ(Send(), Reason::None);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::Accepted) << outcomes[0].reason.toStdString();
}

}  // namespace
