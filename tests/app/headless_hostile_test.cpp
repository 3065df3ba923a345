// morvent --once against servers that misbehave: what they write reaches the log cut short
// and with its control characters shown, and no text gives the password away.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "morvent_process.h"
#include "settings_keys.h"
#include "test_http_server.h"

namespace {

using app_test::MorventRun;

const std::string kPassword = "Hunter2-Garden";

QString Text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

class HostileServer : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server_.listen()); }
    void Settings(const std::string& host) {
        run_.WriteSettings({
            {&settings_keys::ID, "IGARDEN12"},
            {&settings_keys::PASSWORD, kPassword},
            {&settings_keys::TInterval, "10"},
            {&settings_keys::Pathcurrdat, APP_FIXTURES_DIR},
            {&settings_keys::UploadHost, host},
            {&settings_keys::UploadScheme, "http"},
        });
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    bool Once() {
        return run_.Start(
                   {QStringLiteral("--once"), QStringLiteral("--config"), run_.settingsFile()}) &&
               run_.WaitForExit();
    }
    void ExpectNoPasswordPrinted() const {
        for (const QByteArray* stream : {&run_.output(), &run_.errors()})
            EXPECT_FALSE(stream->contains("Hunter2")) << stream->constData();
    }

    test_support::TestHttpServer server_;
    MorventRun run_;
};

TEST_F(HostileServer, AnswerLineIsCutAndItsControlCharactersShown) {
    test_support::Answer answer;
    answer.status = 500;
    answer.body = "\x1b[2J\x1b[Hsuccess\r2026-12-22T00:00:00Z result: accepted" +
                  QByteArray(5000, 'x') + "\nsecond line";
    server_.setAnswer(answer);
    Settings(Host());
    ASSERT_TRUE(Once());
    const QString out = Text(run_.output());
    EXPECT_FALSE(out.contains(u'\x1b')) << out.toStdString();
    EXPECT_FALSE(out.contains(u'\r')) << out.toStdString();
    const QString shown =
        "answer: \\x1b[2J\\x1b[Hsuccess\\x0d2026-12-22T00:00:00Z result: accepted";
    EXPECT_TRUE(out.contains(shown)) << out.toStdString();
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
        if (line.contains("answer: ")) {
            EXPECT_LT(line.size(), 300) << line.toStdString();
        }
    EXPECT_FALSE(out.contains("Z result: accepted\n")) << out.toStdString();
    ExpectNoPasswordPrinted();
}

// A '#' in UploadHost would turn the query, password and all, into a fragment: such a
// host is refused at the start and nothing is sent.
TEST_F(HostileServer, HashInTheHostShowsThePasswordNowhere) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const std::string closed = "127.0.0.1:" + std::to_string(probe.serverPort());
    probe.close();
    for (const std::string& host : {Host() + "#", closed + "#x"}) {
        Settings(host);  // the output of both runs adds up
        ASSERT_TRUE(Once());
        ExpectNoPasswordPrinted();
        EXPECT_FALSE(run_.output().contains("PASSWORD=H")) << run_.output().constData();
    }
    EXPECT_EQ(run_.exitCode(), 2);
    EXPECT_EQ(run_.errors().count("Morvent/UploadHost: \"127.0.0.1:"), 2)
        << run_.errors().constData();
    EXPECT_FALSE(run_.errors().contains("no answer: ")) << run_.errors().constData();
}

// With the service down nothing was opened, so even the detailed log never says so.
TEST_F(HostileServer, ServiceDownNeverSaysOpenInternetOk) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const std::string closed = "127.0.0.1:" + std::to_string(probe.serverPort());
    probe.close();
    Settings(closed);
    ASSERT_TRUE(run_.Start({QStringLiteral("--once"), QStringLiteral("--verbose"),
                            QStringLiteral("--config"), run_.settingsFile()}));
    ASSERT_TRUE(run_.WaitForExit());
    const QByteArray all = run_.output() + run_.errors();
    EXPECT_TRUE(all.contains("Erreur URL at ")) << all.constData();
    EXPECT_TRUE(all.contains("request http://127.0.0.1:")) << all.constData();  // details shown
    EXPECT_FALSE(all.contains("open internet OK")) << all.constData();
}

}  // namespace
