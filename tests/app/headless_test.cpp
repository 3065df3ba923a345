// morvent --headless and --once as processes without any display, against a real HTTP
// server on 127.0.0.1: the request that arrives, the log lines, the stop by signal, the
// exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <tuple>
#include <vector>

#include "morvent_process.h"
#include "settings_keys.h"
#include "test_http_server.h"

namespace {

using app_test::MorventRun;
using app_test::WaitUntil;

// Unreserved characters only, so the request carries it as it is.
const std::string kPassword = "Hunter2-Garden";
// The expected request targets below spell IGARDEN12 and, in one test, Hunter2-Garden as literals,
// so a change to either constant has to be made there too.
const char* const kStationId = "IGARDEN12";

QString Text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// googletest builds a new fixture object for each test, so the requests recorded by the server and
// the output collected from a run do not carry over from one test to the next.
class HeadlessTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running. The server has to listen this
    // early because WriteCompleteSettings puts its port into the settings file.
    void SetUp() override { ASSERT_TRUE(server_.listen()); }

    // Complete settings that send to the test's server every 10 minutes.
    void WriteCompleteSettings() {
        // Several tests call WriteSettings again with a single key and rely on the other keys
        // written here staying in the file.
        run_.WriteSettings({
            {&settings_keys::ID, kStationId},
            {&settings_keys::PASSWORD, kPassword},
            {&settings_keys::TInterval, "10"},
            {&settings_keys::Pathcurrdat, APP_FIXTURES_DIR},
            {&settings_keys::AutoSending, "1"},
            {&settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server_.port())},
            {&settings_keys::UploadScheme, "http"},
        });
    }
    // The options come first and the settings file last, so every run started through here reads
    // the file of run_ and no other configuration.
    QStringList Arguments(QStringList options) const {
        return options << QStringLiteral("--config") << run_.settingsFile();
    }
    QString ReplyFile() const { return run_.workFolder() + QStringLiteral("/morventlog.txt"); }
    // No part of the password in anything the program printed.
    void ExpectNoPasswordPrinted() const {
        // The second check looks for the first part of the password alone, so a password that is
        // cut or masked halfway through is found as well.
        for (const QByteArray* stream : {&run_.output(), &run_.errors()}) {
            EXPECT_FALSE(stream->contains(kPassword.c_str())) << stream->constData();
            EXPECT_FALSE(stream->contains("Hunter2")) << stream->constData();
        }
    }

    // What a --headless run had mapped after its first answer, read before it is stopped;
    // empty when it did not get that far.
    QByteArray MappedAfterFirstSend() {
        // A function that returns a value cannot use the ASSERT macros, so a failed start gives an
        // empty result here. The callers assert that the result is not empty.
        if (!run_.Start(Arguments({QStringLiteral("--headless")}))) return {};
        // The wait ends with the first logged answer. By then the run has been through a whole
        // send, so libraries loaded on demand for it are in the map too.
        const bool answered =
            WaitUntil([this] { return run_.output().contains("answer: success"); });
        EXPECT_TRUE(answered) << run_.output().constData() << run_.errors().constData();
        // The kernel offers this file only while the process lives, so it has to be read before
        // the signal is sent. A --headless run stays up after its send, which leaves time for
        // that.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(run_.processId()));
        // Without an answer the map is not even opened: a list taken too early could lack a
        // library that the send would have loaded, and the checks for absent libraries would pass
        // for the wrong reason.
        const QByteArray mapped =
            answered && maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        // The stop is sent whether or not an answer came, so a failed wait does not leave the
        // process running.
        run_.Signal(SIGTERM);
        EXPECT_TRUE(run_.WaitForExit());
        return mapped;
    }

    // Members are destroyed in reverse order of declaration, so run_ goes first and the server is
    // still there for as long as run_ exists.
    test_support::TestHttpServer server_;
    MorventRun run_;
};

// Follows one complete cycle from outside: the request as the server received it, the log on
// stdout, the empty stderr and the saved reply file. The interval of 10 minutes leaves room for
// just one send before the stop.
TEST_F(HeadlessTest, SendsOnTheScheduleAndLogsEachStatusWord) {
    WriteCompleteSettings();
    // --verbose: the per-step words as well.
    ASSERT_TRUE(run_.Start(Arguments({QStringLiteral("--headless"), QStringLiteral("--verbose")})));
    // The counter starts as the window's does: the first due tick comes after a few seconds.
    ASSERT_TRUE(WaitUntil([this] { return run_.output().contains("answer: success"); }))
        << run_.output().constData() << run_.errors().constData();
    // The signal is sent only after the answer is logged, so this is a stop between two cycles.
    // StopMidCycleTest covers the stop during a request.
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
    // A process killed by SIGTERM would not count as a normal exit. Together with status 0 this
    // shows that the program handled the signal and ended by itself.
    EXPECT_TRUE(run_.exitedNormally());
    EXPECT_EQ(run_.exitCode(), 0);

    // This has to be an ASSERT, since first() on an empty list is not allowed.
    ASSERT_EQ(server_.requests().size(), 1);
    const QByteArray target = server_.requests().first().target;
    // The time comes from the fixture's station data, not from the clock, so it can be compared as
    // a constant. Percent-encoded, %20 is the space and %3A the colon, which makes it 2013-02-27
    // 08:12:37.
    EXPECT_TRUE(
        target.startsWith("/weatherstation/updateweatherstation.php?ID=IGARDEN12&PASSWORD=" +
                          QByteArray(kPassword.c_str()) + "&dateutc=2013-02-27%2008%3A12%3A37"))
        << target.constData();
    // Only the start and the end of the target are pinned. The weather values between them are
    // left to other tests.
    EXPECT_TRUE(target.endsWith("&softwaretype=Morvent_1.02&action=updateraw"));

    // The output ends in a newline, which would give an empty last piece and fail the stamp check
    // below. Skipping empty parts drops it.
    const QStringList lines = Text(run_.output()).split(u'\n', Qt::SkipEmptyParts);
    // A line such as "2020-01-02T03:04:05Z started" matches: a UTC stamp to the second, one space,
    // then text at once.
    static const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\S"));
    for (const QString& line : lines)
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    // Joining puts a newline between the lines but none after the last one. That is why the
    // expected texts below that end in a newline must not be the final line, and "stopped by
    // SIGTERM" is given without one.
    const QString all = lines.join(u'\n');
    // The request line has to show a mask where the password stands, while the request checked
    // above carried the real one. The leading "Z " ties each text to the end of a time stamp, so
    // it must open the message.
    for (const char* expected :
         {"Z started with ", "Z request http://127.0.0.1:", "&PASSWORD=**************&",
          "Z open internet OK\n", "Z open URL OK\n", "Z Request OK at ", "Z answer: success\n",
          "Z stopped by SIGTERM"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(expected))) << expected << "\n"
                                                                 << all.toStdString();
    // indexOf gives -1 for a text that is absent, which would count as earlier. The loop above has
    // already checked that both are present.
    EXPECT_TRUE(all.indexOf(QStringLiteral("open internet OK")) <
                all.indexOf(QStringLiteral("open URL OK")));
    // With --verbose the additional lines go to stdout as well. Stderr is kept for warnings and
    // failures, and a good run has none.
    EXPECT_EQ(run_.errors(), "");
    ExpectNoPasswordPrinted();

    // The body of the server's answer is saved unchanged, including its newline.
    QFile reply(ReplyFile());
    ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
    EXPECT_EQ(reply.readAll(), "success\n");
}

// The service around the clock carries none of the window's libraries, also after a send,
// nor the MQTT client library while MQTT is not set up.
TEST_F(HeadlessTest, MapsNoWindowLibraries) {
    WriteCompleteSettings();
    const QByteArray mapped = MappedAfterFirstSend();
    ASSERT_FALSE(mapped.isEmpty());
    // This is the control for the loop below: a send needs the network library, so finding it
    // proves that the map was read from the right process and that library names appear in it in
    // this form.
    ASSERT_TRUE(mapped.contains("libQt6Network.so")) << mapped.constData();
    // The names are matched as parts of the map's paths, so version suffixes do not matter, and a
    // short entry such as libGL also covers libraries whose names begin that way.
    for (const char* library :
         {"libQt6Gui.so", "libQt6Widgets.so", "libQt6XcbQpa.so", "libxcb.so", "libGL", "libEGL",
          "libfontconfig.so", "libharfbuzz.so", "morvent-window.so", "libmosquitto.so"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is mapped";
}

// libsodium is loaded only to read back a protected password: a run whose password is
// stored plain (written by hand) never maps it, and one whose password is protected sends
// it readable all the same.
struct SodiumCase {
    const char* name;
    bool protectedPassword;
};

// WithParamInterface adds GetParam() to the existing fixture, so the parameterized tests here keep
// the server, the settings and the helpers of HeadlessTest.
class SodiumMappedTest : public HeadlessTest, public testing::WithParamInterface<SodiumCase> {};

TEST_P(SodiumMappedTest, OnlyForAProtectedPassword) {
    WriteCompleteSettings();
    // The protected case uses the settings as WriteCompleteSettings leaves them. For the plain
    // case the stored value is replaced by hand in the file.
    if (!GetParam().protectedPassword) {
        QFile file(run_.settingsFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // The match stops before a carriage return or newline, so the line ending and the
        // following keys survive the replacement.
        static const QRegularExpression stored(QStringLiteral("PASSWORD=[^\r\n]*"));
        QString edited = Text(text);
        // Without a match the replacement would change nothing, and the plain case would quietly
        // run with the protected password.
        ASSERT_TRUE(edited.contains(stored)) << text.constData();
        edited.replace(stored, QStringLiteral("PASSWORD=") + QString::fromStdString(kPassword));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(edited.toUtf8());
        file.close();
        // The file now holds a readable password, so its mode is set to reading and writing by the
        // owner alone.
        ASSERT_EQ(::chmod(QFile::encodeName(run_.settingsFile()).constData(), 0600), 0);
    }
    const QByteArray mapped = MappedAfterFirstSend();
    ASSERT_FALSE(mapped.isEmpty());
    // One comparison serves both cases: mapped must be true for Protected and false for Plain, so
    // loading the library needlessly fails as surely as not loading it.
    EXPECT_EQ(mapped.contains("libsodium.so"), GetParam().protectedPassword) << mapped.constData();
    // The map alone would not show that the password was read correctly. The server must receive
    // the same readable text in both cases.
    ASSERT_EQ(server_.requests().size(), 1);
    EXPECT_TRUE(server_.requests().first().target.contains(
        "&PASSWORD=" + QByteArray(kPassword.c_str()) + "&"))
        << server_.requests().first().target.constData();
}

INSTANTIATE_TEST_SUITE_P(Passwords, SodiumMappedTest,
                         testing::Values(SodiumCase{"Plain", false}, SodiumCase{"Protected", true}),
                         [](const testing::TestParamInfo<SodiumCase>& info) {
                             // The returned text becomes the last part of the test's name, as in
                             // Passwords/SodiumMappedTest.OnlyForAProtectedPassword/Plain. It must
                             // be unique within the suite and hold only letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

// A bad interval does not stop the service: it warns on stderr, names the file and goes on with 60
// minutes. Missing station settings, in contrast, end the run with status 2.
TEST_F(HeadlessTest, AnUnusableIntervalBecomesSixtyMinutes) {
    WriteCompleteSettings();
    run_.WriteSettings({{&settings_keys::TInterval, "often"}});
    ASSERT_TRUE(run_.Start(Arguments({QStringLiteral("--headless")})));
    ASSERT_TRUE(WaitUntil([this] { return run_.output().contains("started with"); }))
        << run_.errors().constData();
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0);
    const QString all = Text(run_.output());
    // A warning: on stderr.
    EXPECT_TRUE(
        Text(run_.errors())
            .contains(QStringLiteral("Z TInterval missing or unusable in %1; 60 minutes used\n")
                          .arg(run_.settingsFile())))
        << all.toStdString();
    // "AutoSending on" also shows that the other settings are still read when TInterval cannot be
    // used.
    EXPECT_TRUE(all.contains(QStringLiteral("Z started with %1: interval 60 min, AutoSending on\n")
                                 .arg(run_.settingsFile())))
        << all.toStdString();
}

// The parameter is the number of the signal that stops the run.
class StopMidCycleTest : public HeadlessTest, public testing::WithParamInterface<int> {
  protected:
    // Starts the run with the option, and sends it the signal once its request is out.
    void StopInTheMiddleOfARequest(const char* option) {
        // The -v is needed for the wait below: "open internet OK" is a verbose line and would not
        // be printed without it.
        ASSERT_TRUE(run_.Start(Arguments({QString::fromLatin1(option), QStringLiteral("-v")})));
        // Both sides must have reached the request: the server has received it and the program has
        // logged its step. As the tests set a server that never answers, the run is then still
        // waiting for the reply.
        ASSERT_TRUE(WaitUntil([this] {
            return !server_.requests().isEmpty() && run_.output().contains("open internet OK");
        })) << run_.output().constData();
        run_.Signal(GetParam());
        // A failed ASSERT leaves only this helper, and the calling test goes on with its own
        // checks. The limit turns a stop that is held up by the silent server into a failure.
        ASSERT_TRUE(run_.WaitForExit(10000));
        EXPECT_TRUE(run_.exitedNormally());
    }
};

// Stopping the service is a regular end even in the middle of a send, so the status is 0. The
// folder must then hold neither the old answer nor a part of a new one.
TEST_P(StopMidCycleTest, ExitsZeroAndLeavesNoHalfReplyFile) {
    test_support::Answer silent;
    silent.neverAnswer = true;
    server_.setAnswer(silent);
    WriteCompleteSettings();
    // The last cycle's answer, which the new cycle deletes before it sends.
    QFile old(ReplyFile());
    // The file is planted so that an empty folder at the end proves its removal. Without it, the
    // check would also pass for a program that never touches old replies.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("success\n");
    old.close();

    StopInTheMiddleOfARequest("--headless");
    EXPECT_EQ(run_.exitCode(), 0);
    const QString name =
        GetParam() == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
    EXPECT_TRUE(Text(run_.output()).contains(QStringLiteral("Z stopped by ") + name))
        << run_.output().constData();
    // The server sent nothing, so a logged answer could only come from the old file or be made up.
    EXPECT_FALSE(run_.output().contains("answer:"));
    // No reply file at all, and no temporary one beside it.
    EXPECT_EQ(QDir(run_.workFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList());
    ExpectNoPasswordPrinted();
}

// A one-shot run stopped before its result: 128 + the signal, as a shell reports it, never
// 1 ("refused: fix the settings").
TEST_P(StopMidCycleTest, OnceExitsWithTheSignalsStatus) {
    test_support::Answer silent;
    silent.neverAnswer = true;
    server_.setAnswer(silent);
    WriteCompleteSettings();
    StopInTheMiddleOfARequest("--once");
    // SIGTERM is 15 and SIGINT is 2, so the expected statuses are 143 and 130. The helper has
    // checked that the process exited by itself with that value and was not killed.
    EXPECT_EQ(run_.exitCode(), 128 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopMidCycleTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// The three flags say which required keys are written. The text in missing lists the others in the
// program's own order: Pathcurrdat, ID, PASSWORD.
struct IncompleteCase {
    const char* name;
    bool writeFolder, writeId, writePassword;
    const char* missing;
};

using IncompleteParam = std::tuple<IncompleteCase, const char*>;

// Each combination of keys is run with both modes, so the service and the one-shot run must report
// the same gaps in the same way.
class IncompleteSettingsTest : public HeadlessTest,
                               public testing::WithParamInterface<IncompleteParam> {};

TEST_P(IncompleteSettingsTest, EndAtOnceWithStatusTwoNamingFileAndKeys) {
    const auto& [c, mode] = GetParam();
    // The interval and the AutoSending switch are present in every case, so what remains missing
    // is just what the flags leave out.
    std::map<const settings_keys::Key*, std::string> values{{&settings_keys::TInterval, "10"},
                                                            {&settings_keys::AutoSending, "1"}};
    if (c.writeFolder) values[&settings_keys::Pathcurrdat] = APP_FIXTURES_DIR;
    if (c.writeId) values[&settings_keys::ID] = kStationId;
    if (c.writePassword) values[&settings_keys::PASSWORD] = kPassword;
    run_.WriteSettings(values);

    ASSERT_TRUE(run_.Start(Arguments({QString::fromLatin1(mode)})));
    // No signal is sent here. Even --headless has to end by itself, since waiting would not
    // complete the settings.
    ASSERT_TRUE(run_.WaitForExit(10000));
    EXPECT_EQ(run_.exitCode(), 2);
    // The semicolon closes the list of keys. With "missing Pathcurrdat;" expected, a message
    // naming "Pathcurrdat, ID;" does not match, so a key reported too many is noticed.
    const QString expected = QStringLiteral("morvent: incomplete settings in %1: missing %2;")
                                 .arg(run_.settingsFile(), QString::fromLatin1(c.missing));
    const QStringList errorLines = Text(run_.errors()).split(u'\n', Qt::SkipEmptyParts);
    // One line on stderr and nothing on stdout: the program must not log a start before it has
    // checked its settings. This message begins with the program's name, not with a time stamp.
    ASSERT_EQ(errorLines.size(), 1) << run_.errors().constData();
    EXPECT_TRUE(errorLines.first().startsWith(expected)) << errorLines.first().toStdString();
    EXPECT_EQ(run_.output(), "");
    EXPECT_TRUE(server_.requests().isEmpty());
    ExpectNoPasswordPrinted();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, IncompleteSettingsTest,
    testing::Combine(
        testing::Values(IncompleteCase{"nothing", false, false, false, "Pathcurrdat, ID, PASSWORD"},
                        IncompleteCase{"no_folder", false, true, true, "Pathcurrdat"},
                        IncompleteCase{"no_id", true, false, true, "ID"},
                        IncompleteCase{"no_password", true, true, false, "PASSWORD"},
                        IncompleteCase{"only_id", false, true, false, "Pathcurrdat, PASSWORD"}),
        testing::Values("--headless", "--once")),
    [](const testing::TestParamInfo<IncompleteParam>& info) {
        // Gives names such as no_id_once and no_id_headless. The mode is spelled out because the
        // dashes of the option are not allowed in a test name.
        return std::string(std::get<0>(info.param).name) +
               (std::string(std::get<1>(info.param)) == "--once" ? "_once" : "_headless");
    });

// One answer of the server and what the run must make of it. The exit statuses are 0 for accepted,
// 1 for a failure that a repeat would not cure, and 3 for one that may pass later.
struct OnceCase {
    const char* name;
    int status;  // 0: no server listens
    const char* body;
    bool withHeadless;
    int exitCode;
    const char* result;
    int tries;  // requests the server sees
};

class OnceTest : public HeadlessTest, public testing::WithParamInterface<OnceCase> {};

TEST_P(OnceTest, ExitStatusSaysWhetherTheServiceAccepted) {
    const OnceCase& c = GetParam();
    test_support::Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    server_.setAnswer(answer);
    WriteCompleteSettings();
    // AutoSending does not matter for one explicit send.
    run_.WriteSettings({{&settings_keys::AutoSending, "0"}});
    // The server is closed only after the settings are written, because they need its port. The
    // address in the file is then valid, but nothing listens there.
    if (c.status == 0) server_.close();

    QStringList options{QStringLiteral("--once")};
    // With both options given, --once decides: the run ends by itself and its status carries the
    // result.
    if (c.withHeadless) options << QStringLiteral("--headless");
    ASSERT_TRUE(run_.Start(Arguments(options)));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_TRUE(run_.exitedNormally());
    EXPECT_EQ(run_.exitCode(), c.exitCode) << run_.output().constData();
    // A result other than accepted is a failure: on stderr.
    const QByteArray& resultStream = c.exitCode == 0 ? run_.output() : run_.errors();
    EXPECT_TRUE(
        Text(resultStream).contains(QStringLiteral("Z result: ") + QString::fromLatin1(c.result)))
        << resultStream.constData();
    // A closed server records no requests, so the tries are counted in different ways: by the
    // requests received while it listens, and otherwise by the error line that each try leaves on
    // stderr.
    if (c.status != 0) {
        ASSERT_EQ(server_.requests().size(), c.tries);
        EXPECT_TRUE(
            server_.requests().first().target.contains("ID=IGARDEN12&PASSWORD=Hunter2-Garden&"));
        // Only the first line of the body is logged as the answer. For "success\n" that gives
        // "success", without its newline.
        const QString firstLine = Text(QByteArray(c.body)).section(u'\n', 0, 0).trimmed();
        // The answer is logged on stdout even when it is a refusal. Only the result line moves to
        // stderr.
        EXPECT_TRUE(Text(run_.output()).contains(QStringLiteral("Z answer: ") + firstLine + u'\n'))
            << run_.output().constData();
    } else {
        EXPECT_EQ(run_.errors().count("Z Erreur URL at "), c.tries) << run_.errors().constData();
    }
    ExpectNoPasswordPrinted();
}

// The HTTP status alone does not decide: "refused_words" comes with 200 and still ends with 1,
// because the body says that the password or id is wrong. The 500 case and the closed server make
// three tries each, and the others make one.
INSTANTIATE_TEST_SUITE_P(
    Answers, OnceTest,
    testing::Values(OnceCase{"accepted", 200, "success\n", false, 0, "accepted", 1},
                    OnceCase{"accepted_headless", 200, "success\n", true, 0, "accepted", 1},
                    OnceCase{"refused_401", 401, "unauthorized\n", false, 1, "refused", 1},
                    OnceCase{"refused_words", 200,
                             "INVALIDPASSWORDID|Password or key and/or id are incorrect\n", true, 1,
                             "refused", 1},
                    // Not retried either: only the settings can mend a wrong path.
                    OnceCase{"not_found_404", 404, "no such page\n", false, 1, "not accepted", 1},
                    // A passing failure is tried three times in all; the last try decides.
                    OnceCase{"server_error_three_times", 500, "oops\n", false, 3,
                             "not accepted (may pass on a later try)", 3},
                    OnceCase{"no_server", 0, "", true, 3, "not accepted (may pass on a later try)",
                             3}),
    [](const testing::TestParamInfo<OnceCase>& info) { return std::string(info.param.name); });

// The number at the start of each expected line is the syslog priority: 3 error, 4 warning, 6
// information, 7 debug. Priorities 3 and 4 are expected on stderr, 6 and 7 on stdout.
struct JournalCase {
    const char* name;
    int status;
    const char* verbosity;  // "" or an option
    int exitCode;
    std::vector<const char*> out;     // lines on stdout, in order
    std::vector<const char*> errors;  // lines on stderr, in order
};

class JournalTest : public HeadlessTest, public testing::WithParamInterface<JournalCase> {
  protected:
    // Each line of a stream, the request line cut to its start.
    static QStringList Lines(const QByteArray& stream) {
        QStringList lines = Text(stream).split(u'\n', Qt::SkipEmptyParts);
        // The request line holds the server's port, which changes between runs, so only its start
        // is kept. For "<6>Request OK at ..." the text " at " is found at 13, and cutting at 16
        // leaves "<6>Request OK at".
        for (QString& line : lines) {
            if (line.startsWith(QLatin1String("<7>request "))) line = QStringLiteral("<7>request");
            // The date and time after " at " change from run to run.
            if (const qsizetype at = line.indexOf(QLatin1String(" at ")); at >= 0)
                line.truncate(at + 3);
        }
        return lines;
    }
    static QStringList Expected(const std::vector<const char*>& lines) {
        QStringList expected;
        for (const char* line : lines) expected << QString::fromLatin1(line);
        return expected;
    }
};

// Under systemd each line starts with its syslog priority and has no stamp of its own.
TEST_P(JournalTest, LinesCarryTheirPriority) {
    const JournalCase& c = GetParam();
    test_support::Answer answer;
    answer.status = c.status;
    answer.body = c.status == 200 ? "success\n" : "unauthorized\n";
    server_.setAnswer(answer);
    WriteCompleteSettings();
    QStringList options{QStringLiteral("--once")};
    // The option is added only when there is one, since an empty argument would still reach the
    // program as an argument.
    if (c.verbosity[0] != '\0') options << QString::fromLatin1(c.verbosity);
    // This has to come before Start, so that the process takes its output for the journal from the
    // first line on.
    run_.SetJournalStream(true);
    ASSERT_TRUE(run_.Start(Arguments(options)));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), c.exitCode) << run_.errors().constData();
    // The whole lists are compared, so an additional line, a missing one or a different order
    // fails. The order between the two streams is not checked.
    EXPECT_EQ(Lines(run_.output()), Expected(c.out)) << run_.output().constData();
    EXPECT_EQ(Lines(run_.errors()), Expected(c.errors)) << run_.errors().constData();
}

// --verbose adds the lines of priority 7, and --quiet drops those of priority 6. Warnings and
// errors stay even with -q, so a quiet run that fails still says why.
INSTANTIATE_TEST_SUITE_P(
    Runs, JournalTest,
    testing::Values(
        JournalCase{"accepted_verbose",
                    200,
                    "--verbose",
                    0,
                    {"<7>request", "<7>open internet OK", "<7>open URL OK", "<6>Request OK at",
                     "<6>answer: success", "<6>result: accepted"},
                    {}},
        JournalCase{"accepted",
                    200,
                    "",
                    0,
                    {"<6>Request OK at", "<6>answer: success", "<6>result: accepted"},
                    {}},
        JournalCase{"accepted_quiet", 200, "--quiet", 0, {}, {}},
        JournalCase{"refused",
                    401,
                    "",
                    1,
                    {"<6>answer: unauthorized"},
                    {"<4>Erreur HTTP 401 at", "<3>result: refused"}},
        JournalCase{
            "refused_quiet", 401, "-q", 1, {}, {"<4>Erreur HTTP 401 at", "<3>result: refused"}}),
    [](const testing::TestParamInfo<JournalCase>& info) { return std::string(info.param.name); });

// JOURNAL_STREAM inherited by a process whose output goes elsewhere: stamped lines.
TEST_F(HeadlessTest, AForeignJournalStreamKeepsTimeStamps) {
    WriteCompleteSettings();
    // systemd sets this variable to the device and inode number of the journal's stream. The
    // numbers here do not belong to the run's stdout, so the program has to compare them and not
    // just look whether the variable exists.
    run_.SetEnvironment(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("8:123456"));
    ASSERT_TRUE(run_.Start(Arguments({QStringLiteral("--once")})));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0) << run_.errors().constData();
    const QStringList lines = Text(run_.output()).split(u'\n', Qt::SkipEmptyParts);
    // The loop below would pass on an output without lines, so there must be at least one.
    ASSERT_FALSE(lines.isEmpty());
    static const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\S"));
    for (const QString& line : lines)
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
}

// No station data: nothing reaches the server, the log says why, --once ends with 4.
struct NoDataCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // one builds its situation inside the folder it is given.
    QString (*prepare)(const QString& home);  // returns the folder for Pathcurrdat
    const char* reason;                       // a part of the logged reason
};

class NoStationDataTest : public HeadlessTest,
                          public testing::WithParamInterface<std::tuple<NoDataCase, const char*>> {
};

TEST_P(NoStationDataTest, NothingSentAndTheLogSaysWhy) {
    const auto& [c, option] = GetParam();
    WriteCompleteSettings();
    // The folder is prepared first, since its path is the value for Pathcurrdat. It replaces the
    // fixture folder, while the other settings stay complete, so the data is the sole obstacle.
    const QString folder = c.prepare(run_.workFolder());
    run_.WriteSettings({{&settings_keys::Pathcurrdat, folder.toStdString()}});
    const bool once = std::string(option) == "--once";
    ASSERT_TRUE(run_.Start(Arguments({QString::fromLatin1(option)})));
    // The one-shot run ends by itself with status 4. The service must keep running without data,
    // so it is stopped by a signal once it has logged the reason.
    if (once) {
        ASSERT_TRUE(run_.WaitForExit());
        EXPECT_EQ(run_.exitCode(), 4) << run_.output().constData();
    } else {
        // The first due tick comes about four seconds after the start.
        ASSERT_TRUE(WaitUntil([&] { return run_.errors().contains("no station data: "); }))
            << run_.output().constData() << run_.errors().constData();
        run_.Signal(SIGTERM);
        ASSERT_TRUE(run_.WaitForExit());
    }
    // Failures go to standard error.
    const QString out = Text(run_.errors());
    EXPECT_TRUE(out.contains(QStringLiteral("Z No station data at "))) << out.toStdString();
    // The reason is escaped because it can contain dots, as in "currdat.lst". The part before it
    // allows for a path in front of the reason but excludes newlines, so both must be on the same
    // line.
    const QRegularExpression reason(QStringLiteral("Z no station data: [^\\n]*") +
                                    QRegularExpression::escape(QString::fromLatin1(c.reason)));
    EXPECT_TRUE(out.contains(reason)) << out.toStdString();
    EXPECT_EQ(server_.requests().size(), 0);
}

// mkpath also creates missing parent folders and succeeds when the folder is already there.
QString EmptyFolder(const QString& home, const char* name) {
    const QString folder = home + u'/' + QString::fromLatin1(name);
    QDir().mkpath(folder);
    return folder;
}

// The file is closed when this function returns, so the bytes are on their way to disk before a
// caller changes its size. If it could not be opened, the logged reason would be another one and
// the test would fail.
QString WithCurrdat(const QString& home, const QByteArray& bytes) {
    const QString folder = EmptyFolder(home, "station");
    QFile file(folder + QStringLiteral("/currdat.lst"));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return folder;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NoStationDataTest,
    testing::Combine(
        testing::Values(
            NoDataCase{"missing_folder",
                       [](const QString& h) { return h + QStringLiteral("/gone"); },
                       "folder not found: "},
            NoDataCase{"missing_file", [](const QString& h) { return EmptyFolder(h, "station"); },
                       "currdat.lst not found in "},
            NoDataCase{"directory",
                       [](const QString& h) {
                           const QString folder = EmptyFolder(h, "station");
                           // A folder takes the name of the data file, so a check that the name
                           // exists is not enough to accept it.
                           QDir().mkpath(folder + QStringLiteral("/currdat.lst"));
                           return folder;
                       },
                       "is not a regular file"},
            NoDataCase{"fifo",
                       [](const QString& h) {
                           // Opening a FIFO for reading normally blocks until someone writes to
                           // it, and nobody does here. The program must look at the type of the
                           // file first, or the run would hang.
                           const QString folder = EmptyFolder(h, "station");
                           ::mkfifo(QFile::encodeName(folder + QStringLiteral("/currdat.lst")),
                                    0600);
                           return folder;
                       },
                       "is not a regular file"},
            NoDataCase{"oversized",
                       [](const QString& h) {
                           const QString folder =
                               WithCurrdat(h, "[time]\nlast_actualisation=3482476800\n");
                           // The file is extended to 17 MiB, which is 17825792 bytes. Its
                           // beginning is a proper time section, so the size is what must rule it
                           // out.
                           QFile(folder + QStringLiteral("/currdat.lst")).resize(17 * 1024 * 1024);
                           return folder;
                       },
                       "is too large"},
            NoDataCase{"no_time_section",
                       [](const QString& h) { return WithCurrdat(h, "[wind_speed]\nmph=4.5\n"); },
                       "no station time in currdat.lst"}),
        testing::Values("--once", "--headless")),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::string(std::get<1>(info.param)) == "--once" ? "_once" : "_headless");
    });

// An upload host that is more than a host is refused at the start, naming the key; the
// service's own host is not used in its place.
TEST_F(HeadlessTest, AnUploadHostThatIsNoHostIsRefusedAtTheStart) {
    WriteCompleteSettings();
    // The value starts with the real address of the test's server. If it were simply pasted into
    // the URL, the request would arrive there, and the count of zero at the end would show it.
    const std::string host = "127.0.0.1:" + std::to_string(server_.port()) + "/x?a=";
    run_.WriteSettings({{&settings_keys::UploadHost, host}});
    // The same run_ is started twice, which works because the first process has ended before the
    // second start. Both modes must refuse the value with status 2, as they do for incomplete
    // settings.
    for (const char* option : {"--once", "--headless"}) {
        ASSERT_TRUE(run_.Start(Arguments({QString::fromLatin1(option)})));
        ASSERT_TRUE(run_.WaitForExit());
        EXPECT_EQ(run_.exitCode(), 2) << option;
        EXPECT_TRUE(run_.errors().contains("setting refused in "));
        EXPECT_TRUE(run_.errors().contains(QByteArray("Morvent/UploadHost: \"") + host.c_str() +
                                           "\" is not a host name"))
            << run_.errors().constData();
    }
    EXPECT_EQ(server_.requests().size(), 0);
}

// The stale-data guard holds back --once as well: the fixture's station time is years old.
TEST_F(HeadlessTest, OnceSendsNoStaleData) {
    WriteCompleteSettings();
    // The fixture's station time lies in 2013, far beyond 30 minutes. The other tests send that
    // same data, so it is this setting that switches the age limit on.
    run_.WriteSettings({{&settings_keys::MaxAgeMinutes, "30"}});
    ASSERT_TRUE(run_.Start(Arguments({QStringLiteral("--once")})));
    ASSERT_TRUE(run_.WaitForExit());
    // Data that is too old ends with the same status 4 as missing data. The text of the log line
    // tells the two apart.
    EXPECT_EQ(run_.exitCode(), 4) << run_.output().constData();
    EXPECT_TRUE(run_.errors().contains("Z Station data too old at ")) << run_.errors().constData();
    EXPECT_EQ(server_.requests().size(), 0);
}

struct UsageCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* output;  // a part of stdout
    const char* errors;  // a part of stderr
};

// Does not derive from HeadlessTest: these command lines are answered before any settings or
// server would be needed.
class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, AnswersWithoutADisplay) {
    const UsageCase& c = GetParam();
    MorventRun run;
    // The arguments are passed as they stand. Arguments() would append --config and a file, which
    // would spoil the case where --config has no file name.
    ASSERT_TRUE(run.Start(c.arguments));
    ASSERT_TRUE(run.WaitForExit(10000));
    EXPECT_EQ(run.exitCode(), c.exitCode);
    EXPECT_TRUE(run.output().contains(c.output)) << run.output().constData();
    EXPECT_TRUE(run.errors().contains(c.errors)) << run.errors().constData();
}

// An unknown option wins over a valid one: --headless with --louder ends with status 2 and does
// not start the service.
INSTANTIATE_TEST_SUITE_P(
    Lines, UsageTest,
    testing::Values(UsageCase{"version", {QStringLiteral("--version")}, 0, "Morvent 1.02\n", ""},
                    UsageCase{"help", {QStringLiteral("--help")}, 0, "--configure", ""},
                    UsageCase{"unknown",
                              {QStringLiteral("--frobnicate")},
                              2,
                              "",
                              "morvent: unknown option '--frobnicate'\nTry 'morvent --help'"},
                    UsageCase{"unknown_with_headless",
                              {QStringLiteral("--headless"), QStringLiteral("--louder")},
                              2,
                              "",
                              "unknown option '--louder'"},
                    UsageCase{"config_without_file",
                              {QStringLiteral("--once"), QStringLiteral("--config")},
                              2,
                              "",
                              "'--config' needs a file name"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
