#include "command_line.h"

#include <charconv>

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

// The value of an option, joined by "=" or in the next argument; false when missing.
bool OptionValue(const std::vector<std::string>& arguments, std::size_t& i, std::string_view name,
                 std::string* value) {
    const std::string& argument = arguments[i];
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=') {
        *value = argument.substr(name.size() + 1);
    } else {
        if (i + 1 >= arguments.size()) return false;
        *value = arguments[++i];
    }
    return !value->empty();
}

bool IsOption(std::string_view argument, std::string_view name) {
    return argument == name ||
           (argument.starts_with(name) && argument.size() > name.size() &&
            argument[name.size()] == '=');
}

}  // namespace

long long ParsePeriod(std::string_view text) {
    long long number = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc{} || at == text.data() || number < 0) return -1;
    long long unit = 3600;
    if (at != end) {
        if (at + 1 != end) return -1;
        switch (*at) {
            case 's': unit = 1; break;
            case 'm': unit = 60; break;
            case 'h': unit = 3600; break;
            case 'd': unit = 86400; break;
            default: return -1;
        }
    }
    constexpr long long kTenYears = 3660LL * 86400;
    return number > kTenYears / unit ? kTenYears : number * unit;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool headless = false, once = false, configure = false, help = false, version = false;
    bool history = false, historyOption = false, dryRun = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--headless") {
            headless = true;
        } else if (argument == "--once") {
            once = true;
        } else if (argument == "--configure") {
            configure = true;
        } else if (argument == "--demo") {
            line.demo = true;
        } else if (argument == "--dry-run") {
            dryRun = true;
        } else if (argument == "--history") {
            history = true;
        } else if (IsOption(argument, "--since")) {
            std::string period;
            if (!OptionValue(arguments, i, "--since", &period) ||
                (line.historySeconds = ParsePeriod(period)) < 0)
                return Failure("option '--since' needs a period such as 24h, 90m or 7d");
            historyOption = true;
        } else if (IsOption(argument, "--service")) {
            if (!OptionValue(arguments, i, "--service", &line.historyService))
                return Failure("option '--service' needs a service name");
            historyOption = true;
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
    } else if (!line.qtOption.empty() && (configure || headless || once || history || dryRun)) {
        return Failure("option '" + line.qtOption + "' is for the window only");
    } else if (line.quiet && line.verbose) {
        return Failure("'--quiet' and '--verbose' exclude each other");
    } else if (configure && (headless || once)) {
        return Failure("'--configure' cannot be combined with '--headless' or '--once'");
    } else if (dryRun && (configure || headless || once || history || line.demo)) {
        return Failure("'--dry-run' stands alone (with --config)");
    } else if (line.demo && (configure || once || history)) {
        return Failure("'--demo' goes with the window or '--headless' only");
    } else if (dryRun) {
        line.action = Action::DryRun;
    } else if (history && (configure || headless || once)) {
        return Failure("'--history' cannot be combined with '--configure', '--headless' or '--once'");
    } else if (historyOption && !history) {
        return Failure("'--since' and '--service' go with '--history'");
    } else if (history) {
        line.action = Action::History;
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
           "Relays a weather station's currdat.lst readings to eight networks: Weather\n"
           "Underground, PWSweather, the Met Office WOW, Windy, AWEKAS, WeatherCloud, CWOP\n"
           "(APRS-IS) and MQTT (Home Assistant); keeps a history of every reading and try,\n"
           "and catches up after outages. Without options the window opens.\n"
           "\n"
           "  --headless     run without a window (no display needed): read and send on the\n"
           "                 interval, one log line per event; stops on SIGTERM or SIGINT\n"
           "  --once         take one snapshot, send it (a passing failure is tried three\n"
           "                 times, 10 s apart) and print the result; with other services\n"
           "                 set up as well, the exit status is the worst of them\n"
           "  --dry-run      take one snapshot of your station and print the request each\n"
           "                 service would get (password masked); send and store nothing\n"
           "  --demo         try Morvent without a station: a sample station of its own,\n"
           "                 in the window (or with --headless in the log); nothing is sent\n"
           "  --configure    ask on the terminal for the station ID, password, interval and\n"
           "                 the folder of currdat.lst, and save them\n"
           "  --history      print what was sent to each service, one line per try, tab-\n"
           "                 separated: station time (UTC), service, result, live or\n"
           "                 catch-up, the answer\n"
           "  --since PERIOD with --history: how far back (24h by default; 90m, 7d...)\n"
           "  --service NAME with --history: that service only (WU, PWSweather, WOW,\n"
           "                 Windy, AWEKAS, WeatherCloud, CWOP, MQTT)\n"
           "  --config FILE  use FILE as the settings file\n"
           "  -q, --quiet    log warnings and errors only\n"
           "  -v, --verbose  log the details of each step as well\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "The window also takes Qt's own options, such as -platform NAME, -style NAME,\n"
           "-display NAME, -geometry GEOMETRY or -reverse.\n"
           "\n"
           "Without --config an installed program (under any prefix, ~/.local too) uses\n"
           "$XDG_CONFIG_HOME/morvent/morvent.cfg (~/.config/morvent/morvent.cfg) and writes\n"
           "its reply file to $XDG_STATE_HOME/morvent/ (~/.local/state/morvent/); one run\n"
           "from its build or unpacked folder uses morvent.cfg beside itself and the\n"
           "current directory.\n"
           "\n"
           "Every observation read and every try is kept in $XDG_STATE_HOME/morvent/\n"
           "(one morvent-<id>.db per settings file) for Morvent/HistoryDays days (7). A\n"
           "service that accepts again after failures, or after a restart, is sent the\n"
           "observations it missed in the last Morvent/CatchUpHours hours (24; 0 is off).\n"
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
           "  5  another Morvent runs with the same settings file or the same station\n"
           "  130, 143  --once: stopped by SIGINT or SIGTERM before it had a result\n";
}

}  // namespace command_line
