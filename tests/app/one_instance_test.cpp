// One Morvent per settings file, and a window start where no desktop can show it: the
// built program as processes, two at a time on one settings file.
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "morvent_process.h"
#include "settings_keys.h"
#include "test_http_server.h"

namespace {

using app_test::MorventRun;
using app_test::WaitUntil;

// Runs the built program as child processes and judges each start by its exit code and its stderr.
// The fixture lets two runs share one settings file, one runtime folder and a local HTTP server,
// so that they meet the same lock and the server can count uploads. Tests there first bring up the
// service with StartService, then start rivals or end the service and start a successor. The
// desktop test needs none of that and compares the whole of stderr with the text below.
const QString kNoDesktop = QStringLiteral(
    "morvent: no desktop session to show the window on; run `morvent --headless` (service) or "
    "`morvent --once`\n");

class OneInstanceTest : public testing::Test {
  protected:
    void SetUp() override {
        // The server has to listen before the settings are written, because its port goes into
        // UploadHost.
        ASSERT_TRUE(server_.listen());
        first_.WriteSettings({
            {&settings_keys::ID, "IONE1"},
            {&settings_keys::PASSWORD, "pw"},
            {&settings_keys::TInterval, "60"},
            {&settings_keys::Pathcurrdat, APP_FIXTURES_DIR},
            {&settings_keys::AutoSending, "1"},
            {&settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server_.port())},
            {&settings_keys::UploadScheme, "http"},
        });
        // Both runs find each other's lock in one runtime folder.
        QDir().mkpath(runtime_.path());
        for (MorventRun* run : {&first_, &second_})
            run->SetEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        // The second run unprotects the password with the first one's key.
        second_.SetEnvironment(QStringLiteral("XDG_DATA_HOME"),
                               QFileInfo(first_.settingsFile()).path() + QStringLiteral("/data"));
    }
    // Names first_'s settings file even when second_ is started with it; that shared path is what
    // makes the two runs compete.
    QStringList On(const QString& option) const {
        return {option, QStringLiteral("--config"), first_.settingsFile()};
    }
    // Waits until the service has reported its start on stdout. Without the wait the next run
    // could get to the lock before the service does, and the test would refuse the wrong one.
    void StartService() {
        ASSERT_TRUE(first_.Start(On(QStringLiteral("--headless"))));
        ASSERT_TRUE(WaitUntil([this] { return first_.output().contains("started with"); }))
            << first_.errors().constData();
    }

    // Members are destroyed from the last to the first, so both runs go before the runtime folder
    // and the server they use.
    test_support::TestHttpServer server_;
    QTemporaryDir runtime_;
    MorventRun first_;
    MorventRun second_;
};

TEST_F(OneInstanceTest, SecondStartsBesideTheServiceAreRefused) {
    StartService();
    // Built while the service runs, since QProcess gives 0 as the process id once the program has
    // ended.
    const QString message = QStringLiteral("Morvent is already running with %1 (process %2)\n")
                                .arg(first_.settingsFile())
                                .arg(first_.processId());
    // The service has no window to bring to the front: a window start is refused as well.
    struct Start {
        QStringList arguments;
        // An empty platform removes QT_QPA_PLATFORM from the run's environment.
        QString platform;
    };
    // The third start has no mode option and so asks for the window. Qt's offscreen platform needs
    // no display, so this run should end at the lock with code 5 and not with the no-desktop line
    // and code 2.
    const Start starts[] = {
        {On(QStringLiteral("--once")), {}},
        {On(QStringLiteral("--headless")), {}},
        {{QStringLiteral("--config"), first_.settingsFile()}, QStringLiteral("offscreen")}};
    // These runs have their own data folder and not first_'s key, so the refusal is expected even
    // where the stored password cannot be read.
    for (const Start& start : starts) {
        MorventRun again;
        again.SetEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        again.SetEnvironment(QStringLiteral("QT_QPA_PLATFORM"), start.platform);
        ASSERT_TRUE(again.Start(start.arguments));
        ASSERT_TRUE(again.WaitForExit(20000));
        EXPECT_EQ(again.exitCode(), 5) << start.arguments.join(' ').toStdString();
        // The message may stand among other lines on stderr, so it is searched for and not
        // compared as a whole.
        EXPECT_TRUE(QString::fromUtf8(again.errors()).contains(message))
            << again.errors().constData();
    }
    // Nothing but the service sent: its one first upload at most.
    first_.Signal(SIGTERM);
    // The requests are counted after the service has ended, when it can send nothing more. The
    // count may be 0 as well as 1, because SIGTERM can come before the first upload.
    ASSERT_TRUE(first_.WaitForExit());
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_LE(server_.requests().size(), 1);
}

// Another name for the same file, or another file for the same station: the service's
// upload stays the only one.
TEST_F(OneInstanceTest, AnotherSettingsFileForTheSameStationIsRefused) {
    StartService();
    const QString alias = QFileInfo(first_.settingsFile()).path() + QStringLiteral("/alias.cfg");
    // A hard link is a second name for the same file that resolving the path cannot reveal, unlike
    // a symbolic link. The copy below is a separate file that shares just the station ID.
    ASSERT_EQ(::link(QFile::encodeName(first_.settingsFile()).constData(),
                     QFile::encodeName(alias).constData()),
              0);
    const QString copy = QFileInfo(first_.settingsFile()).path() + QStringLiteral("/copy.cfg");
    ASSERT_TRUE(QFile::copy(first_.settingsFile(), copy));
    // The file named here is the one the service runs with, not the alias or copy given to the
    // refused run.
    const QString message =
        QStringLiteral("morvent: station IONE1 is already being uploaded by process %1 with %2\n")
            .arg(first_.processId())
            .arg(first_.settingsFile());
    // Two files in two modes make four refused starts against the same service.
    for (const QString& other : {alias, copy}) {
        for (const char* mode : {"--once", "--headless"}) {
            MorventRun again;
            again.SetEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
            // With first_'s key these runs can unprotect the password, so a missing password
            // cannot be what stops them.
            again.SetEnvironment(QStringLiteral("XDG_DATA_HOME"),
                                 QFileInfo(first_.settingsFile()).path() + QStringLiteral("/data"));
            ASSERT_TRUE(again.Start({QString::fromLatin1(mode), QStringLiteral("--config"), other}));
            ASSERT_TRUE(again.WaitForExit(20000));
            EXPECT_EQ(again.exitCode(), 5) << mode << " " << again.errors().constData();
            // The refusal has to be the last thing on stderr; lines before it are allowed.
            EXPECT_TRUE(QString::fromUtf8(again.errors()).endsWith(message))
                << again.errors().constData();
        }
    }
    first_.Signal(SIGTERM);
    ASSERT_TRUE(first_.WaitForExit());
    EXPECT_LE(server_.requests().size(), 1);

    // Another station from another file goes its own way.
    second_.WriteSettings({{&settings_keys::ID, "ITWO2"},
                           {&settings_keys::PASSWORD, "pw"},
                           {&settings_keys::TInterval, "60"},
                           {&settings_keys::Pathcurrdat, APP_FIXTURES_DIR},
                           {&settings_keys::AutoSending, "1"},
                           {&settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server_.port())},
                           {&settings_keys::UploadScheme, "http"}});
    StartService();
    // SetUp pointed second_ at first_'s data folder. Its own settings were just written with its
    // own key, so it has to go back to its own folder to read the password.
    second_.SetEnvironment(QStringLiteral("XDG_DATA_HOME"),
                           QFileInfo(second_.settingsFile()).path() + QStringLiteral("/data"));
    ASSERT_TRUE(second_.Start({QStringLiteral("--once"), QStringLiteral("--config"),
                               second_.settingsFile()}));
    ASSERT_TRUE(second_.WaitForExit());
    // Code 0 while the service for IONE1 runs shows that the refusal depends on the station and
    // not on the shared runtime folder or upload host.
    EXPECT_EQ(second_.exitCode(), 0) << second_.errors().constData();
}

// SIGKILL cannot be handled, so the first run has no chance to remove its lock and the second
// meets one whose holder is gone. Waiting for the exit also reaps the child; until then its
// process id would still exist and the lock could look held.
TEST_F(OneInstanceTest, TheLockOfAKilledRunIsTakenOver) {
    StartService();
    first_.Signal(SIGKILL);
    ASSERT_TRUE(first_.WaitForExit());
    ASSERT_TRUE(second_.Start(On(QStringLiteral("--once"))));
    ASSERT_TRUE(second_.WaitForExit());
    EXPECT_EQ(second_.exitCode(), 0) << second_.errors().constData();
}

// The counterpart with SIGTERM: the service ends in an orderly way. The folder is looked at after
// the second run has ended too, so neither run may leave a lock file behind.
TEST_F(OneInstanceTest, AfterAnEndedRunTheNextOneStarts) {
    StartService();
    first_.Signal(SIGTERM);
    ASSERT_TRUE(first_.WaitForExit());
    ASSERT_TRUE(second_.Start(On(QStringLiteral("--once"))));
    ASSERT_TRUE(second_.WaitForExit());
    EXPECT_EQ(second_.exitCode(), 0) << second_.errors().constData();
    // The lock went with the run that held it.
    EXPECT_EQ(QDir(runtime_.path()).entryList({QStringLiteral("*.lock")}, QDir::Files),
              QStringList());
}

struct DesktopCase {
    const char* name;
    const char* display;  // "" for none
};

class NoDesktopTest : public testing::TestWithParam<DesktopCase> {};

// No settings are written for this run, yet the expected complaint is about the desktop: that
// check has to come before one for missing settings. Comparing all of stderr also rules out extra
// lines from Qt.
TEST_P(NoDesktopTest, TheWindowSaysSoInOneLine) {
    MorventRun run;
    run.SetEnvironment(QStringLiteral("DISPLAY"), QString::fromLatin1(GetParam().display));
    ASSERT_TRUE(run.Start({QStringLiteral("--config"), run.settingsFile()}));
    ASSERT_TRUE(run.WaitForExit(20000));
    EXPECT_TRUE(run.exitedNormally());
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(run.errors()), kNoDesktop);
    EXPECT_TRUE(run.output().isEmpty()) << run.output().constData();
}

// The second case has DISPLAY set but nothing to connect to, so looking at the variable alone
// would not be enough to pass it.
INSTANTIATE_TEST_SUITE_P(Displays, NoDesktopTest,
                         testing::Values(DesktopCase{"none", ""},
                                         // A display that no X server serves.
                                         DesktopCase{"unreachable", ":4093"}),
                         [](const testing::TestParamInfo<DesktopCase>& info) {
                             // The name becomes part of the test's name, where GoogleTest takes
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
