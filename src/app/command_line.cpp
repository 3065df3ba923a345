#include "command_line.h"

namespace command_line {
namespace {

CommandLine Failure(std::string error) {
    CommandLine line;
    line.action = Action::Error;
    line.error = std::move(error);
    return line;
}

constexpr std::string_view kConfigEquals = "--config=";

// Qt's standard options of a window program (QGuiApplication, QApplication and the X11
// platform), as Qt reads them: a value in the next argument, and for a few also joined
// by "="; Qt also takes them with two dashes.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "title",         "name"};
constexpr std::string_view kQtOptionsJoined[] = {"style", "stylesheet", "qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

enum class QtOption { None, Flag, WithValue, Joined };

QtOption ClassifyQtOption(std::string_view argument) {
    if (!argument.starts_with("-")) return QtOption::None;
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    const auto among = [](std::string_view name, const auto& names) {
        for (std::string_view known : names)
            if (name == known) return true;
        return false;
    };
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos)
        return among(argument.substr(0, equals), kQtOptionsJoined) ? QtOption::Joined
                                                                   : QtOption::None;
    if (among(argument, kQtOptionsWithValue)) return QtOption::WithValue;
    if (among(argument, kQtFlags)) return QtOption::Flag;
    return QtOption::None;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool headless = false, once = false, configure = false, help = false, version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--headless") {
            headless = true;
        } else if (argument == "--once") {
            once = true;
        } else if (argument == "--configure") {
            configure = true;
        } else if (argument == "--quiet" || argument == "-q") {
            line.quiet = true;
        } else if (argument == "--verbose" || argument == "-v") {
            line.verbose = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--config" || argument.starts_with(kConfigEquals)) {
            const bool joined = argument != "--config";
            if (!joined && i + 1 >= arguments.size())
                return Failure("option '--config' needs a file name");
            line.configPath = joined ? argument.substr(kConfigEquals.size()) : arguments[++i];
            if (line.configPath.empty()) return Failure("option '--config' needs a file name");
        } else if (const QtOption qt = ClassifyQtOption(argument); qt != QtOption::None) {
            if (qt == QtOption::WithValue && i + 1 >= arguments.size())
                return Failure("option '" + argument + "' needs a value");
            if (line.qtOption.empty()) line.qtOption = argument.substr(0, argument.find('='));
            if (qt == QtOption::WithValue) ++i;
        } else if (argument.starts_with("-")) {
            return Failure("unknown option '" + argument + "'");
        } else {
            return Failure("unexpected argument '" + argument + "'");
        }
    }
    if (help) {
        line.action = Action::Help;
    } else if (version) {
        line.action = Action::Version;
    } else if (!line.qtOption.empty() && (configure || headless || once)) {
        return Failure("option '" + line.qtOption + "' is for the window only");
    } else if (line.quiet && line.verbose) {
        return Failure("'--quiet' and '--verbose' exclude each other");
    } else if (configure && (headless || once)) {
        return Failure("'--configure' cannot be combined with '--headless' or '--once'");
    } else if (configure) {
        line.action = Action::Configure;
    } else if (once) {
        line.action = Action::Once;
    } else if (headless) {
        line.action = Action::Headless;
    }
    return line;
}

std::string VersionLine() { return std::string("Morvent ") + MORVENT_VERSION; }

std::string HelpText() {
    return "Usage: morvent [OPTION]...\n"
           "Relays a weather station's currdat.lst readings to the Weather Underground\n"
           "personal-weather-station service. Without options the window opens.\n"
           "\n"
           "  --headless     run without a window (no display needed): read and send on the\n"
           "                 interval, one log line per event; stops on SIGTERM or SIGINT\n"
           "  --once         take one snapshot, send it (a passing failure is tried three\n"
           "                 times, 10 s apart) and print the result; with PWSweather or\n"
           "                 WOW set up as well, the exit status is the worst of them\n"
           "  --configure    ask on the terminal for the station ID, password, interval and\n"
           "                 the folder of currdat.lst, and save them\n"
           "  --config FILE  use FILE as the settings file\n"
           "  -q, --quiet    log warnings and errors only\n"
           "  -v, --verbose  log the details of each step as well\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "The window also takes Qt's own options, such as -platform NAME, -style NAME,\n"
           "-display NAME, -geometry GEOMETRY or -reverse.\n"
           "\n"
           "Without --config an installed program (under /usr, /usr/local or /opt) uses\n"
           "$XDG_CONFIG_HOME/morvent/morvent.cfg (~/.config/morvent/morvent.cfg) and writes\n"
           "its reply file to $XDG_STATE_HOME/morvent/ (~/.local/state/morvent/); a\n"
           "portable one uses morvent.cfg beside itself and the current directory.\n"
           "\n"
           "Log lines carry a UTC time stamp; errors and warnings go to standard error.\n"
           "Under systemd (JOURNAL_STREAM) they start with their syslog priority instead,\n"
           "so that journalctl -p warning shows the failures only.\n"
           "\n"
           "Exit status:\n"
           "  0  done; for --once: the service accepted the upload\n"
           "  1  --once: refused by the service (fix the settings, do not retry);\n"
           "     --configure: not saved\n"
           "  2  wrong command line or incomplete settings\n"
           "  3  --once: a passing failure (server error, time-out, no connection): try later\n"
           "  4  --once: no station data to send, or none new since the last run\n"
           "  5  another Morvent runs with the same settings file\n"
           "  130, 143  --once: stopped by SIGINT or SIGTERM before it had a result\n";
}

}  // namespace command_line
