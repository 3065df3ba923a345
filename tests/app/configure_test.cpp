// morvent --configure driven through a real pseudo-terminal, as a user at a terminal
// would: the prompts, the password not echoed, the checks of the services' rows, and the
// settings file written with the password protected. The order of the questions comes from
// the rows (configure_script): each test says only what it types other than Enter.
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

#include "configure_script.h"
#include "password_protection.h"
#include "profile_files.h"
#include "services/upload_services.h"
#include "settings_keys.h"
#include "test_files.h"

namespace {

using capture_test::ReadBytes;
using capture_test::TempFolder;
using configure_script::Script;
using upload_services::Service;
namespace keys = settings_keys;

// The program on the slave side of a pseudo-terminal; the test types on the master side.
class TerminalSession {
  public:
    // The pointer arrays borrow the characters of both arguments instead of copying them. The
    // callers here pass temporaries, which live until the constructor returns, and the forked
    // child works on its own copy of that memory. The const_cast only meets the signature of
    // execve.
    TerminalSession(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
        std::vector<char*> argv, envp;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        // execve finds the end of each array by a null pointer, so both need one after their last
        // entry.
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        // The child gets the slave side as its controlling terminal and as standard input, output
        // and error; the parent gets the master side in master_. The null arguments ask for no
        // device name and leave the terminal modes and window size at their defaults. On failure
        // pid_ is -1 and started() returns false.
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        // Only the child enters this branch, and it must not come back into the test code. If
        // execve fails, _exit ends it at once without running the exit handlers copied from the
        // test process, and WaitForExit then reports 127.
        if (pid_ == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~TerminalSession() {
        // A program already reaped by WaitForExit is left out, as its process number may since
        // belong to another process. One still waiting at a prompt is killed first, since
        // otherwise the blocking waitpid might not return.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // Tests assert this before anything else, because the other methods use pid_ and master_
    // without checking them.
    bool started() const { return pid_ > 0 && master_ >= 0; }

    // Reads until text appears after what earlier waits consumed; false on time-out.
    bool WaitFor(const std::string& text, int timeoutMs = 10000) {
        // The limit covers the whole wait, not each read. The steady clock keeps it right when the
        // system time is changed.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The search starts where the last match ended, so a question asked twice has to
            // appear twice to be matched twice. Text that arrived together with an earlier prompt
            // is still found, because it stays in transcript_. An empty text matches at once and
            // consumes nothing.
            const std::size_t at = transcript_.find(text, consumed_);
            if (at != std::string::npos) {
                consumed_ = at + text.size();
                return true;
            }
            // ReadSome also returns false after 100 ms of mere silence, so false alone does not
            // end the wait; only the deadline does. When it did read something, the loop searches
            // once more before the deadline is looked at again.
            if (Clock::now() >= deadline || !ReadSome(100)) {
                if (Clock::now() >= deadline) return false;
            }
        }
    }
    // The keys pass through the terminal's own line handling, as typed ones do: "\n" completes a
    // line, and control characters such as Ctrl-D act by their meaning. While echo is on, the keys
    // also come back on the master side and end up in transcript_.
    void Type(const std::string& keys) {
        const ssize_t written = ::write(master_, keys.data(), keys.size());
        EXPECT_EQ(written, static_cast<ssize_t>(keys.size()));
    }
    // The exit status, or -1 when the program did not end in time.
    int WaitForExit(int timeoutMs = 10000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            // Output has to be read while waiting: the terminal buffers only a limited amount, and
            // a program blocked in writing would never end.
            ReadSome(50);
            int status = 0;
            // WNOHANG makes this a question and not a wait, so the loop can go on reading. A match
            // also reaps the process, which exited_ records for the destructor.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // The program's last lines may still sit in the terminal after it has ended. They
                // are read until nothing more comes, so the transcript is complete and a WaitFor
                // after WaitForExit can still find the closing message.
                while (ReadSome(50)) {
                }
                // A program ended by a signal has no exit status and gives -1, the same as a
                // time-out.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }
    // The terminal's echo flag as the program left it.
    bool EchoOn() const {
        // The master side answers for the settings the two sides share, so this can be asked after
        // the program has exited. A failed query counts as echo off.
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
        // Zero is a time-out and a negative result an error; both mean that nothing was read. A
        // closed slave side also wakes poll, and the read below then fails.
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[1024];
        // One call takes at most 1024 bytes, and a prompt may arrive split over two calls. That is
        // why the bytes are collected in transcript_ and searched there, not in the buffer.
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        transcript_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    // Set only once waitpid has reaped the program; from then on pid_ must not be signalled or
    // waited for.
    bool exited_ = false;
    std::string transcript_;
    // Index into transcript_ just past the last text matched. The transcript only grows, so the
    // index stays valid.
    std::size_t consumed_ = 0;
};

class ConfigureTest : public testing::Test {
  protected:
    std::string SettingsFile() const { return home_.File("morvent.cfg"); }
    // These paths have to agree with Environment(): the home folder is the same, and the data
    // folder is XDG_DATA_HOME with "morvent" below it.
    profile_files::Places Places(const std::string& settingsFile) const {
        return profile_files::Places{home_.path(), "morvent", home_.File("data/morvent"),
                                     settingsFile};
    }
    // This is the program's whole environment. Nothing is inherited from the test run, so the
    // settings of whoever runs the tests play no part.
    std::vector<std::string> Environment() const {
        return {"HOME=" + home_.path(), "XDG_DATA_HOME=" + home_.File("data"),
                "XDG_CONFIG_HOME=" + home_.File("config"), "PATH=/usr/bin:/bin", "TERM=dumb"};
    }
    // The first entry is also the file that execve starts, and execve does not search PATH, so
    // MORVENT_BIN has to be a path to the program.
    std::vector<std::string> Arguments(const std::string& settingsFile) const {
        return {MORVENT_BIN, "--configure", "--config", settingsFile};
    }
    // A password comes back in plain text although the file holds it protected. Whether it is
    // protected in the file has to be checked on the raw bytes, with ReadBytes.
    std::string Value(const settings_keys::Key& key) const {
        return profile_files::ReadCfg(Places(SettingsFile()), key);
    }

    // A settings file from an earlier run (ID IOLD1, interval 15, sending on), and more.
    void StoreOldSettings(const std::vector<std::pair<settings_keys::Key, std::string>>& more) {
        std::vector<std::pair<settings_keys::Key, std::string>> values{
            {keys::ID, "IOLD1"},
            {keys::PASSWORD, "old-pass-77"},
            {keys::TInterval, "15"},
            {keys::Pathcurrdat, fixtures_},
            {keys::AutoSending, "1"}};
        values.insert(values.end(), more.begin(), more.end());
        for (const auto& [key, value] : values)
            ASSERT_TRUE(profile_files::WriteCfg(Places(SettingsFile()), key, value));
    }

    // What a first start needs: the window's own service's questions answered.
    Script FirstStart() const {
        Script script;
        script.Answer(keys::ID, "IPTY7")
            .Answer(keys::PASSWORD, "pw-xyz-1")
            .Answer(keys::TInterval, "10")
            .Answer(keys::Pathcurrdat, fixtures_)
            .Sending("y");
        return script;
    }

    // Waits for each prompt in turn and types its line.
    static testing::AssertionResult Answer(TerminalSession& session,
                                           const std::vector<configure_script::Step>& steps) {
        for (const configure_script::Step& step : steps) {
            if (!session.WaitFor(step.prompt))
                return testing::AssertionFailure() << "no prompt '" << step.prompt << "' in\n"
                                                   << session.transcript();
            session.Type(step.line + "\n");
        }
        return testing::AssertionSuccess();
    }
    static testing::AssertionResult Answer(TerminalSession& session, const Script& script) {
        return Answer(session, script.Steps());
    }

    // The whole prompt, as the user reads it, somewhere in what the program wrote.
    static testing::AssertionResult Shown(const TerminalSession& session, const std::string& text) {
        if (session.transcript().find(text) != std::string::npos)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no '" << text << "' in\n" << session.transcript();
    }

    TempFolder home_;
    const std::string fixtures_ = APP_FIXTURES_DIR;
};

// The script follows the rows: the window's own service's questions, the switch, one
// "Also send to" per other service, the history's questions and the status page's address,
// in that order.
TEST(ConfigureScript, FollowsTheRows) {
    const std::vector<configure_script::Step> steps = Script().Steps();
    const upload_services::Description& main = upload_services::kServices.front();
    std::size_t at = 0;
    for (std::size_t i = 0; i < upload_services::QuestionCount(main); ++i)
        EXPECT_EQ(steps.at(at++).prompt, main.questions[i].words);
    EXPECT_EQ(steps.at(at++).prompt, "Send automatically on the interval (y/n)");
    for (const upload_services::Description& service : upload_services::kServices) {
        if (!service.alwaysOn) {
            EXPECT_EQ(steps.at(at++).prompt,
                      std::string("Also send to ") + service.title + " (y/n)");
        }
    }
    for (const upload_services::Question& question : upload_services::kStoreQuestions)
        EXPECT_EQ(steps.at(at++).prompt, question.words);
    // The status page's address; left empty, its other questions are not asked.
    EXPECT_EQ(steps.at(at++).prompt, web_questions::kWebQuestions.front().words);
    EXPECT_EQ(at, steps.size());
    // A yes asks the service's questions, its own interval named with it; a refused line is
    // followed by the words of its refusal and the next line.
    const std::vector<configure_script::Step> cwop =
        Script()
            .Service(Service::Cwop, "y")
            .Answers(keys::CwopLatitude, {{"95", "from -90 to 90"}, {"51.5", ""}})
            .Steps();
    const auto find = [&cwop](const std::string& prompt) {
        for (std::size_t i = 0; i < cwop.size(); ++i)
            if (cwop[i].prompt == prompt) return i;
        return cwop.size();
    };
    const std::size_t latitude = find("Latitude in degrees (north positive)");
    ASSERT_LT(latitude + 1, cwop.size());
    EXPECT_EQ(cwop[latitude].line, "95");
    EXPECT_EQ(cwop[latitude + 1].prompt, "from -90 to 90");
    EXPECT_EQ(cwop[latitude + 1].line, "51.5");
    EXPECT_LT(find("Interval in minutes for CWOP"), cwop.size());
}

TEST_F(ConfigureTest, AsksChecksAndWritesTheProtectedPassword) {
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.WaitFor("Morvent settings in " + SettingsFile()));
    // Refused with the words of the row's rule, then asked again; so are a folder that is
    // none and an answer that is neither yes nor no. The other services: Enter keeps the
    // default, no.
    ASSERT_TRUE(Answer(
        session,
        Script()
            .Answer(keys::ID, "IPTY7")
            .Answer(keys::PASSWORD, "pty-secret-42")
            .Answers(keys::TInterval,
                     {{"12345", "Not stored: Morvent/TInterval: the interval must be a number of "
                                "minutes from 0 to 9999"},
                      {"0.5", ""}})
            .Answers(keys::Pathcurrdat, {{home_.File("no-such-folder"),
                                          "Not a folder: " + home_.File("no-such-folder")},
                                         {fixtures_ + "/", ""}})
            .Sending({{"maybe", "Please answer y or n."}, {"y", ""}})));
    ASSERT_TRUE(session.WaitFor("Saved to " + SettingsFile() + " (password protected)."));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    for (const char* prompt : {"Station ID: ", "Password (not shown): ", "Interval in minutes: ",
                               "Folder of currdat.lst: ",
                               "Send automatically on the interval (y/n) [y]: ",
                               "Also send to PWSweather (y/n) [n]: ",
                               "Also send to the Met Office WOW (y/n) [n]: "})
        EXPECT_TRUE(Shown(session, prompt));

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
    EXPECT_EQ(Value(keys::ID), "IPTY7");
    EXPECT_EQ(Value(keys::PASSWORD), "pty-secret-42");
    EXPECT_EQ(Value(keys::TInterval), "0.5");
    EXPECT_EQ(Value(keys::Pathcurrdat), fixtures_);
    EXPECT_EQ(Value(keys::AutoSending), "1");
    EXPECT_EQ(file.find("[PWSweather]"), std::string::npos) << file;
    EXPECT_EQ(file.find("[WOW]"), std::string::npos) << file;
}

TEST_F(ConfigureTest, SetsUpPwsweatherAndWowWhenAsked) {
    const profile_files::Places places = Places(SettingsFile());
    ASSERT_TRUE(profile_files::WriteCfg(places, keys::WowSiteId, "old-site"));
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(
        session,
        FirstStart()
            .Service(Service::PWSweather, "yes")
            .Answers(keys::PwsweatherID,
                     {{"", "PWSweather station ID cannot be empty."}, {"PWSNEW", ""}})
            .Answer(keys::PwsweatherPASSWORD, "pws-secret-5")
            .Answers(keys::PwsweatherInterval, {{"abc", "the interval must be"}, {"5", ""}})
            .Service(Service::WOW, "Y")
            .Answer(keys::WowAuthenticationKey, "864209")));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    for (const char* prompt :
         {"PWSweather station ID: ", "PWSweather password (not shown): ",
          "Interval in minutes for PWSweather (empty: every due tick): ",
          "WOW site ID [old-site]: ", "WOW authentication key (not shown): ",
          "Interval in minutes for the Met Office WOW (empty: 15): ",
          "Days of history kept (empty: 7): ",
          "Hours of missed observations sent again (0: off) (empty: 24): "})
        EXPECT_TRUE(Shown(session, prompt));
    for (const char* secret : {"pws-secret", "864209"}) {
        EXPECT_EQ(session.transcript().find(secret), std::string::npos) << session.transcript();
        EXPECT_EQ(ReadBytes(SettingsFile()).find(secret), std::string::npos);
    }
    EXPECT_EQ(Value(keys::PwsweatherID), "PWSNEW");
    EXPECT_EQ(Value(keys::PwsweatherPASSWORD), "pws-secret-5");
    EXPECT_EQ(Value(keys::WowSiteId), "old-site");
    EXPECT_EQ(Value(keys::WowAuthenticationKey), "864209");
    EXPECT_EQ(Value(keys::PwsweatherInterval), "5");
    EXPECT_EQ(Value(keys::WowInterval), "15");  // empty: its default
    EXPECT_EQ(Value(keys::ID), "IPTY7");
}

// CWOP's and MQTT's own questions, each answer checked as the send would check it.
TEST_F(ConfigureTest, SetsUpCwopAndMqttWithTheirOwnQuestions) {
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(
        session,
        FirstStart()
            .Service(Service::Cwop, "y")
            .Answers(keys::CwopCallSign,
                     {{"CW1 pass 1",
                       "Not stored: CWOP/ID: a call sign is a CWOP number"},
                      {"cw1234", ""}})
            .Answers(keys::CwopLatitude,
                     {{"95", "Not stored: CWOP/Latitude: a latitude is degrees from -90 to 90"},
                      {"51.4779", ""}})
            .Answer(keys::CwopLongitude, "-0,0015")
            .Service(Service::Mqtt, "y")
            .Answer(keys::MqttBroker, "127.0.0.1:1883")
            .Answer(keys::MqttScheme, "mqtts")
            .Answer(keys::MqttUser, "ha")
            .Answer(keys::MqttPassword, "mq-secret-9")
            .Answers(keys::MqttTopic, {{"home/#", "Not stored: MQTT/Topic: a topic is levels"},
                                       {"", ""}})
            .Answer(keys::MqttInterval, "1")
            .Answers(keys::HistoryDays,
                     {{"0", "Not stored: Morvent/HistoryDays: the days of history is a whole "
                            "number from 1 to 3660."},
                      {"30", ""}})
            .Answer(keys::CatchUpHours, "0")));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    for (const char* prompt :
         {"CWOP call sign or CW number: ", "Latitude in degrees (north positive): ",
          "Longitude in degrees (east positive): ", "Interval in minutes for CWOP (empty: 5): ",
          "MQTT broker (host or host:port): ", "Scheme (mqtts: TLS) (empty: mqtt): ",
          "MQTT user (empty: none): ", "MQTT password (not shown): ",
          "State topic (empty: morvent/weather): ", "CA certificate file (mqtts) (empty: none): ",
          "Home Assistant discovery prefix (empty: homeassistant): ",
          "Interval in minutes for MQTT (home automation) (empty: every due tick): "})
        EXPECT_TRUE(Shown(session, prompt));
    EXPECT_EQ(session.transcript().find("mq-secret"), std::string::npos) << session.transcript();
    EXPECT_EQ(ReadBytes(SettingsFile()).find("mq-secret"), std::string::npos);
    EXPECT_EQ(Value(keys::CwopEnabled), "1");
    EXPECT_EQ(Value(keys::CwopCallSign), "cw1234");
    EXPECT_EQ(Value(keys::CwopLatitude), "51.4779");
    EXPECT_EQ(Value(keys::CwopLongitude), "-0,0015");
    EXPECT_EQ(Value(keys::CwopInterval), "5");
    EXPECT_EQ(Value(keys::MqttEnabled), "1");
    EXPECT_EQ(Value(keys::MqttBroker), "127.0.0.1:1883");
    EXPECT_EQ(Value(keys::MqttScheme), "mqtts");
    EXPECT_EQ(Value(keys::MqttUser), "ha");
    EXPECT_EQ(Value(keys::MqttPassword), "mq-secret-9");
    EXPECT_EQ(Value(keys::MqttTopic), "morvent/weather");  // empty: its default
    EXPECT_EQ(Value(keys::MqttInterval), "1");
    EXPECT_EQ(Value(keys::HistoryDays), "30");
    EXPECT_EQ(Value(keys::CatchUpHours), "0");
}

// A service that is set up shows it in the default; no switches it off and keeps its
// credentials, yes with Enter keeps them and switches it on again.
TEST_F(ConfigureTest, TheDefaultsShowWhichServicesAreOn) {
    StoreOldSettings({{keys::PwsweatherID, "PWS7"}, {keys::PwsweatherPASSWORD, "pws-pass-3"}});
    for (const bool keepOn : {false, true}) {
        TerminalSession session(Arguments(SettingsFile()), Environment());
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(Answer(session, Script().Service(Service::PWSweather, keepOn ? "y" : "n")));
        EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
        for (const char* prompt : {"Station ID [IOLD1]: ",
                                   "Password (not shown; Enter keeps the stored one): ",
                                   "Interval in minutes [15]: "})
            EXPECT_TRUE(Shown(session, prompt));
        EXPECT_TRUE(Shown(session, keepOn ? "Also send to PWSweather (y/n) [n]: "
                                          : "Also send to PWSweather (y/n) [y]: "));
        if (keepOn) {
            EXPECT_TRUE(Shown(session, "PWSweather station ID [PWS7]: "));
            EXPECT_TRUE(
                Shown(session, "PWSweather password (not shown; Enter keeps the stored one): "));
        }
        EXPECT_EQ(Value(keys::PwsweatherEnabled), keepOn ? "1" : "0");
        EXPECT_EQ(Value(keys::PwsweatherID), "PWS7");
        EXPECT_EQ(Value(keys::PwsweatherPASSWORD), "pws-pass-3");
    }
}

TEST_F(ConfigureTest, EnterKeepsWhatIsStored) {
    StoreOldSettings({});

    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, Script().Sending("N")));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    for (const std::string& prompt :
         {std::string("Station ID [IOLD1]: "),
          std::string("Password (not shown; Enter keeps the stored one): "),
          std::string("Interval in minutes [15]: "),
          "Folder of currdat.lst [" + fixtures_ + "]: ", std::string("(y/n) [y]: ")})
        EXPECT_TRUE(Shown(session, prompt));
    EXPECT_EQ(session.transcript().find("old-pass"), std::string::npos) << session.transcript();

    EXPECT_EQ(Value(keys::ID), "IOLD1");
    EXPECT_EQ(Value(keys::PASSWORD), "old-pass-77");
    EXPECT_EQ(Value(keys::TInterval), "15");
    EXPECT_EQ(Value(keys::AutoSending), "0");
    EXPECT_EQ(ReadBytes(SettingsFile()).find("old-pass"), std::string::npos);
}

TEST_F(ConfigureTest, AFailedWriteNamesTheFileAndTheReason) {
    // A settings file whose folder would have to be made inside a plain file: no user,
    // root included, can write it.
    capture_test::WriteBytes(home_.File("plain-file"), "x");
    const std::string unwritable = home_.File("plain-file/morvent.cfg");
    TerminalSession session(Arguments(unwritable), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, FirstStart()));
    EXPECT_EQ(session.WaitForExit(), 1) << session.transcript();
    EXPECT_TRUE(session.WaitFor("morvent: settings not saved to " + unwritable +
                                ": cannot create " + home_.File("plain-file") + ": "))
        << session.transcript();
    EXPECT_FALSE(capture_test::Exists(unwritable));
}

TEST_F(ConfigureTest, EndOfInputWritesNothing) {
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, Script().Answer(keys::ID, "IPTY7").EndAfter(keys::ID)));
    // At the next question, Ctrl-D at the start of a line: the end of input.
    ASSERT_TRUE(session.WaitFor(upload_services::kServices.front().questions[1].words));
    session.Type("\x04");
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
    const std::string refusal = "Not stored: Morvent/Pathcurrdat is " +
                                std::to_string(longFolder.size()) + " bytes long; at most 254";
    const std::vector<configure_script::Step> steps =
        FirstStart().Answers(keys::Pathcurrdat, {{longFolder, refusal}, {fixtures_, ""}}).Steps();
    std::size_t refused = 0;
    while (refused < steps.size() && steps[refused].prompt != refusal) ++refused;
    ASSERT_LT(refused, steps.size());
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, {steps.begin(), steps.begin() + refused}));
    ASSERT_TRUE(session.WaitFor(refusal)) << session.transcript();
    EXPECT_FALSE(capture_test::Exists(SettingsFile()));
    session.Type(steps[refused].line + "\n");
    ASSERT_TRUE(Answer(session, {steps.begin() + refused + 1, steps.end()}));
    EXPECT_EQ(session.WaitForExit(), 0) << session.transcript();
    EXPECT_EQ(Value(keys::Pathcurrdat), fixtures_);
    EXPECT_EQ(Value(keys::ID), "IPTY7");
}

// A settings file the user made read-only is left alone, and the user is told why.
TEST_F(ConfigureTest, AReadOnlySettingsFileIsRefused) {
    capture_test::WriteBytes(SettingsFile(), "[WUnderground]\nID=IOLD1\n");
    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0444), 0);
    TerminalSession session(Arguments(SettingsFile()), Environment());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(Answer(session, FirstStart().Answer(keys::ID, "INEW2")));
    EXPECT_EQ(session.WaitForExit(), 1) << session.transcript();
    EXPECT_TRUE(Shown(session, "Station ID [IOLD1]: "));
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
        // An address that is no address is asked again.
        const Script script =
            Script()
                .Answers(keys::WebListen,
                         {{"localhost:80", "Not stored: [Web] Listen: \"localhost\" is no IP address"},
                          {c.listen, ""}})
                .Answer(keys::WebUser, c.user)
                .Answer(keys::WebPassword, c.password)
                .Answer(keys::WebCertificate, "-")
                .Answer(keys::WebKey, "-");
        ASSERT_TRUE(Answer(session, script)) << c.listen;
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
