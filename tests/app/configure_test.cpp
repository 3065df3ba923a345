// morvent --configure driven through a real pseudo-terminal, as a user at a terminal
// would: the prompts, the password not echoed, the checks of the settings dialog, and
// the settings file written with the password protected.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "password_protection.h"
#include "profile_files.h"
#include "settings_keys.h"
#include "test_files.h"

namespace {

using capture_test::ReadBytes;
using capture_test::TempFolder;

// The program on the slave side of a pseudo-terminal; the test types on the master side.
class TerminalSession {
  public:
    TerminalSession(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
        std::vector<char*> argv, envp;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~TerminalSession() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0 && master_ >= 0; }

    // Reads until text appears after what earlier waits consumed; false on time-out.
    bool WaitFor(const std::string& text, int timeoutMs = 10000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t at = transcript_.find(text, consumed_);
            if (at != std::string::npos) {
                consumed_ = at + text.size();
                return true;
            }
            if (Clock::now() >= deadline || !ReadSome(100)) {
                if (Clock::now() >= deadline) return false;
            }
        }
    }
    void Type(const std::string& keys) {
        const ssize_t written = ::write(master_, keys.data(), keys.size());
        EXPECT_EQ(written, static_cast<ssize_t>(keys.size()));
    }
    // The exit status, or -1 when the program did not end in time.
    int WaitForExit(int timeoutMs = 10000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            ReadSome(50);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                while (ReadSome(50)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }
    // The terminal's echo flag as the program left it.
    bool EchoOn() const {
        termios t{};
        return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }
    const std::string& transcript() const { return transcript_; }
    // What appeared since the last wait consumed its text.
    std::string Rest() const { return transcript_.substr(consumed_); }

  private:
    using Clock = std::chrono::steady_clock;
    // False when nothing more can come (time-out with nothing, or the slave closed).
    bool ReadSome(int timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[1024];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        transcript_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string transcript_;
    std::size_t consumed_ = 0;
};

class ConfigureTest : public testing::Test {
  protected:
    std::string SettingsFile() const { return home_.File("morvent.cfg"); }
    profile_files::Places Places(const std::string& settingsFile) const {
        return profile_files::Places{home_.path(), "morvent", home_.File("data/morvent"),
                                     settingsFile};
    }
    std::vector<std::string> Environment() const {
        return {"HOME=" + home_.path(), "XDG_DATA_HOME=" + home_.File("data"),
                "XDG_CONFIG_HOME=" + home_.File("config"), "PATH=/usr/bin:/bin", "TERM=dumb"};
    }
    std::vector<std::string> Arguments(const std::string& settingsFile) const {
        return {MORVENT_BIN, "--configure", "--config", settingsFile};
    }
    std::string Value(const settings_keys::Key& key) const {
        return profile_files::ReadCfg(Places(SettingsFile()), key);
    }

    // A settings file from an earlier run (ID IOLD1, interval 15, sending on), and more.
    void StoreOldSettings(const std::vector<std::pair<settings_keys::Key, std::string>>& more) {
        std::vector<std::pair<settings_keys::Key, std::string>> values{
            {settings_keys::ID, "IOLD1"},
            {settings_keys::PASSWORD, "old-pass-77"},
            {settings_keys::TInterval, "15"},
            {settings_keys::Pathcurrdat, fixtures_},
            {settings_keys::AutoSending, "1"}};
        values.insert(values.end(), more.begin(), more.end());
        for (const auto& [key, value] : values)
            ASSERT_TRUE(profile_files::WriteCfg(Places(SettingsFile()), key, value));
    }

    using Steps = std::vector<std::pair<std::string, std::string>>;
    // No to every other service, Enter at the history's questions.
    inline static const Steps kNoOtherService{{"PWSweather (y/n) [n]: ", "n"},
                                              {"WOW (y/n) [n]: ", "n"},
                                              {"Windy (y/n) [n]: ", "n"},
                                              {"AWEKAS (y/n) [n]: ", "n"},
                                              {"WeatherCloud (y/n) [n]: ", "n"},
                                              {"CWOP (y/n) [n]: ", "n"},
                                              {"MQTT (home automation) (y/n) [n]: ", "n"},
                                              {"Days of history kept (empty: 7): ", ""},
                                              {"sent again (0: off) (empty: 24): ", ""},
                                              {"HOST:PORT (empty: off): ", ""}};

    // Waits for each prompt in turn and types its answer; then those of then, if any.
    static testing::AssertionResult Answer(TerminalSession& session, Steps steps,
                                           const Steps& then = {}) {
        steps.insert(steps.end(), then.begin(), then.end());
        for (const auto& [prompt, answer] : steps) {
            if (!session.WaitFor(prompt))
                return testing::AssertionFailure() << "no prompt '" << prompt << "' in\n"
                                                   << session.transcript();
            session.Type(answer + "\n");
        }
        return testing::AssertionSuccess();
    }

    TempFolder home_;
    const std::string fixtures_ = APP_FIXTURES_DIR;
};

// Enter at each question of the services asked after WOW: none of them is set up; at the
// history's two, which keep their defaults; and at the status page's address (off).
bool DeclineTheServicesAfterWow(TerminalSession& session) {
    for (const char* other : {"Windy", "AWEKAS", "WeatherCloud", "CWOP", "MQTT (home automation)"}) {
        if (!session.WaitFor(std::string("Also send to ") + other + " (y/n) [n]: ")) return false;
        session.Type("\n");
    }
    for (const char* question : {"Days of history kept (empty: 7): ",
                                 "Hours of missed observations sent again (0: off) (empty: 24): ",
                                 "Status page address, HOST:PORT (empty: off): "}) {
        if (!session.WaitFor(question)) return false;
        session.Type("\n");
    }
    return true;
}

TEST_F(ConfigureTest, AsksChecksAndWritesTheProtectedPassword) {
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.WaitFor("Morvent settings in " + SettingsFile()));
    ASSERT_TRUE(session.WaitFor("Station ID: "));
    session.Type("IPTY7\n");
    ASSERT_TRUE(session.WaitFor("Password (not shown): "));
    session.Type("pty-secret-42\n");
    // Refused as the dialog refuses it, then asked again.
    ASSERT_TRUE(session.WaitFor("Interval in minutes, 0 to 9999: "));
    session.Type("12345\n");
    ASSERT_TRUE(session.WaitFor("The interval must be a number of minutes from 0 to 9999"));
    ASSERT_TRUE(session.WaitFor("Interval in minutes, 0 to 9999: "));
    session.Type("0.5\n");
    ASSERT_TRUE(session.WaitFor("Folder of currdat.lst: "));
    session.Type(home_.File("no-such-folder") + "\n");
    ASSERT_TRUE(session.WaitFor("Not a folder: " + home_.File("no-such-folder")));
    ASSERT_TRUE(session.WaitFor("Folder of currdat.lst: "));
    session.Type(fixtures_ + "/\n");
    ASSERT_TRUE(session.WaitFor("Send automatically on the interval (y/n) [y]: "));
    session.Type("maybe\n");
    ASSERT_TRUE(session.WaitFor("Please answer y or n."));
    session.Type("y\n");
    // The other services: Enter keeps the default, no.
    ASSERT_TRUE(session.WaitFor("Also send to PWSweather (y/n) [n]: "));
    session.Type("\n");
    ASSERT_TRUE(session.WaitFor("Also send to the Met Office WOW (y/n) [n]: "));
    session.Type("\n");
    ASSERT_TRUE(DeclineTheServicesAfterWow(session));
    ASSERT_TRUE(session.WaitFor("Saved to " + SettingsFile() + " (password protected)."));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();

    // What was typed shows, except the password: the terminal did not echo it.
    EXPECT_NE(session.transcript().find("IPTY7"), std::string::npos);
    EXPECT_NE(session.transcript().find("0.5"), std::string::npos);
    EXPECT_EQ(session.transcript().find("pty-secret"), std::string::npos) << session.transcript();
    EXPECT_TRUE(session.EchoOn());

    const std::string file = ReadBytes(SettingsFile());
    EXPECT_NE(file.find("PASSWORD=" + std::string(password_protection::kMarker)), std::string::npos)
        << file;
    EXPECT_EQ(file.find("pty-secret"), std::string::npos) << file;
    EXPECT_EQ(capture_test::ModeOf(SettingsFile()), 0600);
    EXPECT_EQ(Value(settings_keys::ID), "IPTY7");
    EXPECT_EQ(Value(settings_keys::PASSWORD), "pty-secret-42");
    EXPECT_EQ(Value(settings_keys::TInterval), "0.5");
    EXPECT_EQ(Value(settings_keys::Pathcurrdat), fixtures_);
    EXPECT_EQ(Value(settings_keys::AutoSending), "1");
    EXPECT_EQ(file.find("[PWSweather]"), std::string::npos) << file;
    EXPECT_EQ(file.find("[WOW]"), std::string::npos) << file;
}

TEST_F(ConfigureTest, SetsUpPwsweatherAndWowWhenAsked) {
    const profile_files::Places places = Places(SettingsFile());
    ASSERT_TRUE(profile_files::WriteCfg(places, settings_keys::WowSiteId, "old-site"));
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(
        Answer(session, {{"Station ID: ", "IPTY7"},
                         {"Password (not shown): ", "pw-xyz-1"},
                         {"0 to 9999: ", "10"},
                         {"Folder of currdat.lst: ", fixtures_},
                         {"(y/n) [y]: ", "y"},
                         {"Also send to PWSweather (y/n) [n]: ", "yes"},
                         {"PWSweather station ID: ", ""},
                         {"PWSweather station ID cannot be empty.", "PWSNEW"},
                         {"PWSweather password (not shown): ", "pws-secret-5"},
                         {"Interval in minutes for PWSweather (empty: every due tick): ", "abc"},
                         {"The interval must be", "5"},
                         {"Also send to the Met Office WOW (y/n) [n]: ", "Y"},
                         {"WOW site ID [old-site]: ", ""},
                         {"WOW authentication key (not shown): ", "864209"},
                         {"Interval in minutes for the Met Office WOW (empty: 15): ", ""},
                         {"Also send to Windy (y/n) [n]: ", ""},
                         {"Also send to AWEKAS (y/n) [n]: ", ""},
                         {"Also send to WeatherCloud (y/n) [n]: ", ""},
                         {"Also send to CWOP (y/n) [n]: ", ""},
                         {"Also send to MQTT (home automation) (y/n) [n]: ", ""},
                         {"Days of history kept (empty: 7): ", ""},
                         {"sent again (0: off) (empty: 24): ", ""},
                         {"HOST:PORT (empty: off): ", ""}}));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    for (const char* secret : {"pws-secret", "864209"}) {
        EXPECT_EQ(session.transcript().find(secret), std::string::npos) << session.transcript();
        EXPECT_EQ(ReadBytes(SettingsFile()).find(secret), std::string::npos);
    }
    EXPECT_EQ(Value(settings_keys::PwsweatherID), "PWSNEW");
    EXPECT_EQ(Value(settings_keys::PwsweatherPASSWORD), "pws-secret-5");
    EXPECT_EQ(Value(settings_keys::WowSiteId), "old-site");
    EXPECT_EQ(Value(settings_keys::WowAuthenticationKey), "864209");
    EXPECT_EQ(Value(settings_keys::PwsweatherInterval), "5");
    EXPECT_EQ(Value(settings_keys::WowInterval), "15");  // empty: its default
    EXPECT_EQ(Value(settings_keys::ID), "IPTY7");
}

// CWOP's and MQTT's own questions, each answer checked as the send would check it.
TEST_F(ConfigureTest, SetsUpCwopAndMqttWithTheirOwnQuestions) {
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(
        session,
        {{"Station ID: ", "IPTY7"},
         {"Password (not shown): ", "pw-xyz-1"},
         {"0 to 9999: ", "10"},
         {"Folder of currdat.lst: ", fixtures_},
         {"(y/n) [y]: ", "y"},
         {"PWSweather (y/n) [n]: ", "n"},
         {"WOW (y/n) [n]: ", "n"},
         {"Windy (y/n) [n]: ", "n"},
         {"AWEKAS (y/n) [n]: ", "n"},
         {"WeatherCloud (y/n) [n]: ", "n"},
         {"Also send to CWOP (y/n) [n]: ", "y"},
         {"CWOP call sign or CW number: ", "CW1 pass 1"},
         {"Not stored: a call sign or CW number is letters and digits", "cw1234"},
         {"Latitude in degrees (north positive): ", "95"},
         {"Not stored: a latitude is degrees from -90 to 90", "51.4779"},
         {"Longitude in degrees (east positive): ", "-0,0015"},
         {"Interval in minutes for CWOP (empty: 5): ", ""},
         {"Also send to MQTT (home automation) (y/n) [n]: ", "y"},
         {"MQTT broker (host or host:port): ", "127.0.0.1:1883"},
         {"Scheme (mqtts: TLS) (empty: mqtt): ", "mqtts"},
         {"MQTT user (empty: none): ", "ha"},
         {"MQTT password (not shown): ", "mq-secret-9"},
         {"State topic (empty: morvent/weather): ", "home/#"},
         {"Not stored: a topic is levels", ""},
         {"CA certificate file (mqtts) (empty: none): ", ""},
         {"Home Assistant discovery prefix (empty: homeassistant): ", ""},
         {"Interval in minutes for MQTT (home automation) (empty: every due tick): ", "1"},
         {"Days of history kept (empty: 7): ", "0"},
         {"Not stored: the days of history is a whole number from 1 to 3660.", "30"},
         {"sent again (0: off) (empty: 24): ", "0"},
         {"HOST:PORT (empty: off): ", ""}}));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    EXPECT_EQ(session.transcript().find("mq-secret"), std::string::npos) << session.transcript();
    EXPECT_EQ(ReadBytes(SettingsFile()).find("mq-secret"), std::string::npos);
    EXPECT_EQ(Value(settings_keys::CwopEnabled), "1");
    EXPECT_EQ(Value(settings_keys::CwopCallSign), "cw1234");
    EXPECT_EQ(Value(settings_keys::CwopLatitude), "51.4779");
    EXPECT_EQ(Value(settings_keys::CwopLongitude), "-0,0015");
    EXPECT_EQ(Value(settings_keys::CwopInterval), "5");
    EXPECT_EQ(Value(settings_keys::MqttEnabled), "1");
    EXPECT_EQ(Value(settings_keys::MqttBroker), "127.0.0.1:1883");
    EXPECT_EQ(Value(settings_keys::MqttScheme), "mqtts");
    EXPECT_EQ(Value(settings_keys::MqttUser), "ha");
    EXPECT_EQ(Value(settings_keys::MqttPassword), "mq-secret-9");
    EXPECT_EQ(Value(settings_keys::MqttTopic), "morvent/weather");  // empty: its default
    EXPECT_EQ(Value(settings_keys::MqttInterval), "1");
    EXPECT_EQ(Value(settings_keys::HistoryDays), "30");
    EXPECT_EQ(Value(settings_keys::CatchUpHours), "0");
}

// A service that is set up shows it in the default; no switches it off and keeps its
// credentials, yes with Enter keeps them and switches it on again.
TEST_F(ConfigureTest, TheDefaultsShowWhichServicesAreOn) {
    StoreOldSettings(
        {{settings_keys::PwsweatherID, "PWS7"}, {settings_keys::PwsweatherPASSWORD, "pws-pass-3"}});
    for (const bool keepOn : {false, true}) {
        TerminalSession session(Arguments(SettingsFile()), Environment());
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(Answer(session, {{"Station ID [IOLD1]: ", ""},
                                     {"Enter keeps the stored one): ", ""},
                                     {"0 to 9999 [15]: ", ""},
                                     {"Folder of currdat.lst [", ""},
                                     {"(y/n) [y]: ", ""}}));
        ASSERT_TRUE(session.WaitFor(keepOn ? "Also send to PWSweather (y/n) [n]: "
                                           : "Also send to PWSweather (y/n) [y]: "))
            << session.transcript();
        if (keepOn) {
            ASSERT_TRUE(Answer(session, {{"", "y"},
                                         {"PWSweather station ID [PWS7]: ", ""},
                                         {"Enter keeps the stored one): ", ""},
                                         {"Interval in minutes for PWSweather", ""}}));
        } else {
            session.Type("n\n");
        }
        ASSERT_TRUE(session.WaitFor("Also send to the Met Office WOW (y/n) [n]: "));
        session.Type("\n");
        ASSERT_TRUE(DeclineTheServicesAfterWow(session));
        EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
        EXPECT_EQ(Value(settings_keys::PwsweatherEnabled), keepOn ? "1" : "0");
        EXPECT_EQ(Value(settings_keys::PwsweatherID), "PWS7");
        EXPECT_EQ(Value(settings_keys::PwsweatherPASSWORD), "pws-pass-3");
    }
}

TEST_F(ConfigureTest, EnterKeepsWhatIsStored) {
    StoreOldSettings({});

    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.WaitFor("Station ID [IOLD1]: "));
    session.Type("\n");
    ASSERT_TRUE(session.WaitFor("Password (not shown; Enter keeps the stored one): "));
    session.Type("\n");
    ASSERT_TRUE(session.WaitFor("Interval in minutes, 0 to 9999 [15]: "));
    session.Type("\n");
    ASSERT_TRUE(session.WaitFor("Folder of currdat.lst [" + fixtures_ + "]: "));
    session.Type("\n");
    ASSERT_TRUE(session.WaitFor("(y/n) [y]: "));
    session.Type("N\n");
    ASSERT_TRUE(session.WaitFor("Also send to PWSweather (y/n) [n]: "));
    session.Type("\n");
    ASSERT_TRUE(session.WaitFor("Also send to the Met Office WOW (y/n) [n]: "));
    session.Type("\n");
    ASSERT_TRUE(DeclineTheServicesAfterWow(session));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    EXPECT_EQ(session.transcript().find("old-pass"), std::string::npos) << session.transcript();

    EXPECT_EQ(Value(settings_keys::ID), "IOLD1");
    EXPECT_EQ(Value(settings_keys::PASSWORD), "old-pass-77");
    EXPECT_EQ(Value(settings_keys::TInterval), "15");
    EXPECT_EQ(Value(settings_keys::AutoSending), "0");
    EXPECT_EQ(ReadBytes(SettingsFile()).find("old-pass"), std::string::npos);
}

TEST_F(ConfigureTest, AFailedWriteNamesTheFileAndTheReason) {
    // A settings file whose folder would have to be made inside a plain file: no user,
    // root included, can write it.
    capture_test::WriteBytes(home_.File("plain-file"), "x");
    const std::string unwritable = home_.File("plain-file/morvent.cfg");
    TerminalSession session(Arguments(unwritable), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, {{"Station ID: ", "IPTY7"},
                                 {"Password (not shown): ", "pw-xyz-1"},
                                 {"0 to 9999: ", "10"},
                                 {"Folder of currdat.lst: ", fixtures_},
                                 {"(y/n) [y]: ", "y"}},
                       kNoOtherService));
    EXPECT_EQ(session.WaitForExit(), 1) << session.transcript();
    EXPECT_TRUE(session.WaitFor("morvent: settings not saved to " + unwritable +
                                ": cannot create " + home_.File("plain-file") + ": "))
        << session.transcript();
    EXPECT_FALSE(capture_test::Exists(unwritable));
}

TEST_F(ConfigureTest, EndOfInputWritesNothing) {
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.WaitFor("Station ID: "));
    session.Type("IPTY7\n");
    ASSERT_TRUE(session.WaitFor("Password (not shown): "));
    session.Type("\x04");  // Ctrl-D at the start of a line: the end of input
    EXPECT_EQ(session.WaitForExit(), 1) << session.transcript();
    EXPECT_TRUE(session.WaitFor("morvent: the input ended; nothing written to " + SettingsFile()));
    EXPECT_TRUE(session.EchoOn());
    EXPECT_FALSE(capture_test::Exists(SettingsFile()));
}

// A folder that reading would cut is refused by name and asked again; nothing is half
// written meanwhile.
TEST_F(ConfigureTest, AFolderTooLongToReadBackIsAskedAgain) {
    const std::string longFolder = home_.File(std::string(150, 'a') + "/" + std::string(150, 'b'));
    std::filesystem::create_directories(longFolder);
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, {{"Station ID: ", "IPTY7"},
                                 {"Password (not shown): ", "pw-xyz-1"},
                                 {"0 to 9999: ", "10"},
                                 {"Folder of currdat.lst: ", longFolder}}));
    ASSERT_TRUE(session.WaitFor("Not stored: Morvent/Pathcurrdat is " +
                                std::to_string(longFolder.size()) + " bytes long; at most 254"))
        << session.transcript();
    EXPECT_FALSE(capture_test::Exists(SettingsFile()));
    ASSERT_TRUE(session.WaitFor("Folder of currdat.lst: "));
    session.Type(fixtures_ + "\n");
    ASSERT_TRUE(session.WaitFor("(y/n) [y]: "));
    session.Type("y\n");
    ASSERT_TRUE(session.WaitFor("Also send to PWSweather (y/n) [n]: "));
    session.Type("\n");
    ASSERT_TRUE(session.WaitFor("Also send to the Met Office WOW (y/n) [n]: "));
    session.Type("\n");
    ASSERT_TRUE(DeclineTheServicesAfterWow(session));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    EXPECT_EQ(Value(settings_keys::Pathcurrdat), fixtures_);
    EXPECT_EQ(Value(settings_keys::ID), "IPTY7");
}

// A settings file the user made read-only is left alone, and the user is told why.
TEST_F(ConfigureTest, AReadOnlySettingsFileIsRefused) {
    capture_test::WriteBytes(SettingsFile(), "[WUnderground]\nID=IOLD1\n");
    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0444), 0);
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, {{"Station ID [IOLD1]: ", "INEW2"},
                                 {"Password (not shown): ", "pw-xyz-1"},
                                 {"0 to 9999: ", "10"},
                                 {"Folder of currdat.lst: ", fixtures_},
                                 {"(y/n) [y]: ", "y"}},
                       kNoOtherService));
    EXPECT_EQ(session.WaitForExit(), 1) << session.transcript();
    EXPECT_TRUE(session.WaitFor("the file is read-only (chmod u+w " + SettingsFile()))
        << session.transcript();
    EXPECT_EQ(ReadBytes(SettingsFile()), "[WUnderground]\nID=IOLD1\n");
}

// The status page: its address checked, then its login (the password protected) and the
// HTTPS files; beyond this machine without a password it stays off, and says why.
TEST_F(ConfigureTest, AsksForTheStatusPageAndKeepsItsPasswordProtected) {
    StoreOldSettings({});
    struct Case {
        const char* listen;
        const char* user;
        const char* password;
        const char* stored;  // the Listen written
        const char* said;    // in the transcript; "" for nothing in particular
    };
    const Case cases[] = {
        {"127.0.0.1:8088", "-", "", "127.0.0.1:8088", ""},
        {"0.0.0.0:8088", "owner", "Page-Pass-31", "0.0.0.0:8088", ""},
        {"0.0.0.0:8089", "-", "", "", "The status page stays off: [Web] Listen=0.0.0.0"},
    };
    for (const Case& c : cases) {
        TerminalSession session(Arguments(SettingsFile()), Environment());
        ASSERT_TRUE(session.started());
        Steps steps{{"Station ID [IOLD1]: ", ""}, {"Enter keeps the stored one): ", ""},
                    {"[15]: ", ""}, {"]: ", ""}, {"(y/n) [y]: ", ""}};
        Steps noOther = kNoOtherService;
        noOther.back() = {"HOST:PORT (empty: off)", "localhost:80"};  // no address: asked again
        noOther.push_back({"Not stored: [Web] Listen: \"localhost\" is no IP address", c.listen});
        noOther.push_back({"(needed beyond this machine)", c.user});
        noOther.push_back({"Status page password (not shown", c.password});
        noOther.push_back({"(PEM, for HTTPS)", "-"});
        noOther.push_back({"Status page key file (PEM, for HTTPS)", "-"});
        ASSERT_TRUE(Answer(session, steps, noOther)) << c.listen;
        EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
        EXPECT_NE(session.transcript().find(c.said), std::string::npos) << session.transcript();
        EXPECT_EQ(Value(settings_keys::WebListen), c.stored) << c.listen;
        if (*c.password) {
            EXPECT_EQ(ReadBytes(SettingsFile()).find(c.password), std::string::npos);
            EXPECT_EQ(profile_files::ReadCfg(Places(SettingsFile()), settings_keys::WebPassword),
                      c.password);
        }
    }
}

}  // namespace
