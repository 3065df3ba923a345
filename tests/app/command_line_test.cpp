// The command line as a table: which action each argument list asks for, and the usage
// errors with what they say.
#include "command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exit_status.h"

namespace {

using command_line::Action;

struct LineCase {
    std::vector<std::string> arguments;
    Action action;
    std::string configPath;
    std::string error;  // a part of the message, for Action::Error
};

class ParseCommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLineTest, GivesTheActionAndTheFile) {
    const LineCase& c = GetParam();
    const command_line::CommandLine line = command_line::ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Error) {
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    } else {
        EXPECT_EQ(line.configPath, c.configPath);
        EXPECT_EQ(line.error, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseCommandLineTest,
    testing::Values(
        LineCase{{}, Action::Window, "", ""},
        LineCase{{"--config", "/etc/m.cfg"}, Action::Window, "/etc/m.cfg", ""},
        LineCase{{"--headless"}, Action::Headless, "", ""},
        LineCase{{"--headless", "--config", "a.cfg"}, Action::Headless, "a.cfg", ""},
        LineCase{{"--config=b.cfg", "--headless"}, Action::Headless, "b.cfg", ""},
        LineCase{{"--once"}, Action::Once, "", ""},
        LineCase{{"--once", "--headless"}, Action::Once, "", ""},
        LineCase{{"--headless", "--once", "--config", "c"}, Action::Once, "c", ""},
        LineCase{{"--configure"}, Action::Configure, "", ""},
        LineCase{{"--configure", "--config", "d.cfg"}, Action::Configure, "d.cfg", ""},
        LineCase{{"--help"}, Action::Help, "", ""},
        LineCase{{"-h", "--headless"}, Action::Help, "", ""},
        LineCase{{"--version"}, Action::Version, "", ""},
        LineCase{{"--headless", "--version"}, Action::Version, "", ""},
        LineCase{{"--version", "--help"}, Action::Help, "", ""},
        LineCase{{"--frobnicate"}, Action::Error, "", "unknown option '--frobnicate'"},
        LineCase{{"--version", "-x"}, Action::Error, "", "unknown option '-x'"},
        LineCase{{"--headless", "extra"}, Action::Error, "", "unexpected argument 'extra'"},
        LineCase{{"--config"}, Action::Error, "", "'--config' needs a file name"},
        LineCase{{"--config="}, Action::Error, "", "'--config' needs a file name"},
        LineCase{{"--configure", "--once"}, Action::Error, "", "cannot be combined"},
        LineCase{{"--headless", "--configure"}, Action::Error, "", "cannot be combined"},
        LineCase{{"--Headless"}, Action::Error, "", "unknown option '--Headless'"},
        LineCase{{"--quiet", "--once"}, Action::Once, "", ""},
        LineCase{{"-v", "--headless"}, Action::Headless, "", ""},
        LineCase{{"--quiet", "--verbose", "--once"}, Action::Error, "", "exclude each other"},
        // Qt's own options go to the window's QApplication, with or without a value.
        LineCase{{"-platform", "offscreen"}, Action::Window, "", ""},
        LineCase{{"-style=Fusion", "--config", "e.cfg"}, Action::Window, "e.cfg", ""},
        LineCase{{"-style", "Fusion", "-reverse"}, Action::Window, "", ""},
        LineCase{{"--display", ":1", "-geometry", "300x200"}, Action::Window, "", ""},
        LineCase{{"-platform"}, Action::Error, "", "option '-platform' needs a value"},
        LineCase{{"-reverse=1"}, Action::Error, "", "unknown option '-reverse=1'"},
        // Qt reads -platform's value only from the next argument.
        LineCase{{"-platform=xcb"}, Action::Error, "", "unknown option '-platform=xcb'"},
        LineCase{{"--stylesheet=a.qss", "-qmljsdebugger=port:1234"}, Action::Window, "", ""},
        LineCase{{"--once", "-platform", "xcb"},
                 Action::Error,
                 "",
                 "'-platform' is for the window only"},
        LineCase{
            {"-style=Fusion", "--headless"}, Action::Error, "", "'-style' is for the window only"},
        LineCase{
            {"--configure", "-reverse"}, Action::Error, "", "'-reverse' is for the window only"},
        LineCase{{"--history", "--config", "f.cfg"}, Action::History, "f.cfg", ""},
        LineCase{{"--history", "--since=7d", "--service", "wow"}, Action::History, "", ""},
        LineCase{{"--since", "2h"}, Action::Error, "", "go with '--history'"},
        LineCase{{"--history", "--once"}, Action::Error, "", "cannot be combined"},
        LineCase{{"--history", "--since", "2w"}, Action::Error, "", "needs a period"},
        LineCase{{"--history", "--since"}, Action::Error, "", "needs a period"},
        LineCase{{"--history", "--service="}, Action::Error, "", "needs a service name"},
        LineCase{{"--dry-run", "--config", "g.cfg"}, Action::DryRun, "g.cfg", ""},
        LineCase{{"--dry-run", "--once"}, Action::Error, "", "'--dry-run' stands alone"},
        LineCase{{"--demo"}, Action::Window, "", ""},
        LineCase{{"--demo", "--headless"}, Action::Headless, "", ""},
        LineCase{{"--demo", "--once"}, Action::Error, "", "'--demo' goes with the window"},
        LineCase{{"--dry-run", "-platform", "xcb"}, Action::Error, "", "is for the window only"}));

TEST(ParseCommandLine, DemoIsAFlagOfTheWindowAndTheService) {
    EXPECT_TRUE(command_line::ParseCommandLine({"--demo", "--headless"}).demo);
    EXPECT_TRUE(command_line::ParseCommandLine({"--demo"}).demo);
    EXPECT_FALSE(command_line::ParseCommandLine({"--headless"}).demo);
}

TEST(ParsePeriod, ReadsWholeNumbersWithTheirUnit) {
    const std::pair<const char*, long long> cases[] = {
        {"24h", 86400}, {"90m", 5400}, {"7d", 604800}, {"30s", 30}, {"3", 10800},
        {"0h", 0},      {"-1h", -1},   {"1.5h", -1},   {"h", -1},   {"", -1},
        {"2hh", -1},    {"99999999999d", 3660LL * 86400}};
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(command_line::ParsePeriod(text), seconds) << text;
}

struct VerbosityCase {
    std::vector<std::string> arguments;
    bool quiet;
    bool verbose;
};

class VerbosityTest : public testing::TestWithParam<VerbosityCase> {};

TEST_P(VerbosityTest, ReadsQuietAndVerbose) {
    const command_line::CommandLine line = command_line::ParseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.quiet, GetParam().quiet);
    EXPECT_EQ(line.verbose, GetParam().verbose);
}

INSTANTIATE_TEST_SUITE_P(Flags, VerbosityTest,
                         testing::Values(VerbosityCase{{"--once"}, false, false},
                                         VerbosityCase{{"--once", "-q"}, true, false},
                                         VerbosityCase{{"--quiet", "--headless"}, true, false},
                                         VerbosityCase{{"--headless", "--verbose"}, false, true},
                                         VerbosityCase{{"-v", "--once"}, false, true}));

TEST(VersionLine, NamesProgramAndVersion) {
    EXPECT_EQ(command_line::VersionLine(), "Morvent 1.02");
}

TEST(HelpText, NamesEveryOption) {
    const std::string help = command_line::HelpText();
    for (const char* option : {"--headless", "--once", "--configure", "--history", "--since",
                               "--dry-run", "--demo",
                               "--service", "--config FILE", "--help", "--version",
                               "Exit status", "CatchUpHours", "HistoryDays"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(HelpText, ListsEveryExitStatusInOrder) {
    const std::string help = command_line::HelpText();
    std::size_t previous = 0;
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  "}) {
        const std::size_t at = help.find(status);
        ASSERT_NE(at, std::string::npos) << status;
        EXPECT_GT(at, previous) << status;
        previous = at;
    }
}

}  // namespace

// Several services in one run: the exit status is the worst of their results.
TEST(ExitStatus, WorseOfTwoResults) {
    using namespace exit_status;
    const struct {
        int a, b, worse;
    } cases[] = {{kAccepted, kAccepted, kAccepted},
                 {kAccepted, kPassingFailure, kPassingFailure},
                 {kPassingFailure, kAccepted, kPassingFailure},
                 {kPassingFailure, kRefused, kRefused},
                 {kRefused, kPassingFailure, kRefused},
                 {kAccepted, kRefused, kRefused},
                 {kRefused, kNoStationData, kRefused},
                 {kNoStationData, kPassingFailure, kPassingFailure},
                 {kPassingFailure, kNoStationData, kPassingFailure},
                 {kAccepted, kNoStationData, kNoStationData},
                 {kNoStationData, kAccepted, kNoStationData},
                 {kRefused, kUsage, kUsage},
                 {kAnotherInstance, kAccepted, kAnotherInstance}};
    for (const auto& c : cases) EXPECT_EQ(Worse(c.a, c.b), c.worse) << c.a << " " << c.b;
}

// The last try's outcome: "try later" only for a failure a retry may mend.
TEST(ExitStatus, ForTheLastOutcome) {
    using namespace exit_status;
    using upload_outcome::Kind;
    const struct {
        Kind kind;
        bool retry;
        int status;
    } cases[] = {{Kind::Accepted, false, kAccepted},    {Kind::Failing, true, kPassingFailure},
                 {Kind::Failing, false, kRefused},      {Kind::Refused, false, kRefused},
                 {Kind::NotSent, false, kRefused}};
    for (const auto& c : cases)
        EXPECT_EQ(ForOutcome(c.kind, c.retry), c.status) << static_cast<int>(c.kind) << c.retry;
}

namespace {

// The manual page as man shows it: "\-" is a dash there.
std::string ManualPage() {
    std::ifstream file(MORVENT_MANUAL_PAGE);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    return text;
}

TEST(ManualPage, NamesEveryOptionAndExitStatusOfTheHelp) {
    const std::string page = ManualPage();
    ASSERT_FALSE(page.empty()) << MORVENT_MANUAL_PAGE;
    for (const char* option :
         {"--headless", "--once", "--configure", "--history", "--since", "--service", "--config",
          "--dry-run", "--demo",
          "--quiet", "--verbose", "--help", "--version", "-platform", "-style", "-display",
          "CatchUpHours", "HistoryDays"})
        EXPECT_NE(page.find(option), std::string::npos) << option;
    for (const char* status :
         {".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n", ".B 4\n", ".B 5\n", ".B 130, 143\n"})
        EXPECT_NE(page.find(status), std::string::npos) << status;
}

}  // namespace
