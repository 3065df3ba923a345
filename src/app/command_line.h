// The command line, read before any Qt application object exists, so that --help,
// --version, --headless, --once and --configure never need a display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace command_line {

enum class Action {
    Window,     // no option: the main window, as always
    Headless,   // --headless: the relay without a window until stopped
    Once,       // --once: one snapshot and one send
    Configure,  // --configure: the settings asked on the terminal
    History,    // --history: the tries of the last hours as a table
    DryRun,     // --dry-run: one snapshot, the requests printed, nothing sent
    Help,
    Version,
    Error,  // a usage error; error says which
};

struct CommandLine {
    Action action = Action::Window;
    std::string configPath;  // --config FILE; "" when not given
    bool quiet = false;      // --quiet: the console runs log warnings and errors only
    bool verbose = false;    // --verbose: and the per-step details
    bool demo = false;       // --demo: a sample station of our own, nothing sent (window or
                             // --headless)
    long long historySeconds = 24 * 3600;  // --since PERIOD: how far back --history goes
    std::string historyService;            // --service NAME: one service only; "" = all
    std::string qtOption;    // the first of Qt's own window options given ("-platform"); ""
    std::string error;       // for Action::Error: what is wrong, without the program name
};

// The arguments after the program name. --help wins over --version, both over the modes;
// --once takes --headless as implied; --configure and --history stand alone. Qt's own options
// (-platform NAME, -style=NAME, -display NAME, -reverse...) are left for the window's
// QApplication; with a console run they are a usage error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A period as --since takes it: a whole number with s, m, h or d ("24h", "7d"; a bare
// number is hours), in seconds; -1 when it is none.
long long ParsePeriod(std::string_view text);

// "Morvent 1.02".
std::string VersionLine();

// The text --help prints.
std::string HelpText();

}  // namespace command_line
