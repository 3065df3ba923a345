// Starts Morvent. The command line is read first: --help, --version, --headless, --once
// and --configure are answered without a display (QCoreApplication or no Qt at all) and
// never load Qt Gui or Widgets; with no option the window module is loaded and the relay
// and its main window run as always.
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "command_line.h"
#include "console_log.h"
#include "demo_station.h"
#include "exit_status.h"
#include "headless_run.h"
#include "history_table.h"
#include "process_guard.h"
#include "profile_files.h"
#include "relay.h"
#include "run_end.h"
#include "single_instance.h"
#include "terminal_configure.h"
#include "window_module.h"

namespace {

constexpr const char* kName = "Morvent";

profile_files::Places PlacesFor(const command_line::CommandLine& line) {
    profile_files::Places places = profile_files::PlacesOfRunningProgram();
    if (!line.configPath.empty()) {
        std::error_code ignored;
        const std::filesystem::path named = std::filesystem::absolute(line.configPath, ignored);
        places.settingsFileOverride = named.empty() ? line.configPath : named.string();
    }
    return places;
}

// The console run on the application made by RunWithoutWindow, with the places main found
// (looked up once); all it made is gone when it returns.
int RunRelayWithoutWindow(const command_line::CommandLine& line, profile_files::Places places) {
    wall_clock::SystemClock clock;
    // A demo: a station of our own in a temporary folder, its own settings, nothing sent.
    std::optional<demo_station::DemoStation> demo;
    if (line.demo && !demo_station::DemoStation::StartInto(demo, places))
        return exit_status::kRefused;
    // A dry run stores nothing: not even an empty history store is made.
    if (line.action == command_line::Action::DryRun) places.stateFolder.clear();
    relay::Relay relay(places, clock);
    if (line.demo) relay.setDryRun(true);
    // Tests shorten the delay between the tries of a passing failure.
    if (const char* delay = std::getenv("MORVENT_TEST_RETRY_DELAY_MS"); delay != nullptr)
        relay.setRetryDelay(std::chrono::milliseconds(std::atoi(delay)));
    console_log::ConsoleLog log =
        console_log::ConsoleLog::ForProcess(line.quiet     ? console_log::Verbosity::Quiet
                                            : line.verbose ? console_log::Verbosity::Verbose
                                                           : console_log::Verbosity::Normal);
    const auto mode = line.action == command_line::Action::Once     ? headless_run::Mode::Once
                      : line.action == command_line::Action::DryRun ? headless_run::Mode::DryRun
                                                                    : headless_run::Mode::Service;
    return headless_run::Run(relay, mode, log);
}

int RunWithoutWindow(int argc, char** argv, const command_line::CommandLine& line,
                     const profile_files::Places& places) {
    run_end::BoundedTeardown teardown;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kName));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVENT_VERSION));
    return teardown.Arm(RunRelayWithoutWindow(line, places));
}

// No display to open: neither X11 nor Wayland is named, and Qt is not told of another
// platform (offscreen, a VNC server...) by the environment or by -platform.
bool NoDesktopSession(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return false;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    return true;
}

// A second window start on the same settings file brings the running window to the front
// (status 0); next to a console run it ends like any other second start.
int AnswerSecondStart(int argc, char** argv, const std::string& settingsFile, bool window,
                      const single_instance::InstanceLock& lock) {
    const single_instance::InstancePlaces instance = single_instance::PlacesFor(settingsFile);
    if (window) {
        QCoreApplication app(argc, argv);
        // A window that is still starting listens a moment later (a double click on the
        // menu entry starts two); a console run never does.
        const QDeadlineTimer patience(3000);
        do {
            if (single_instance::AskToComeToFront(instance, 1000)) return 0;
            QThread::msleep(100);
        } while (!patience.hasExpired());
    }
    std::fprintf(stderr, "%s\n",
                 single_instance::AlreadyRunningMessage(settingsFile, lock.holder())
                     .toLocal8Bit()
                     .constData());
    return exit_status::kAnotherInstance;
}

}  // namespace

int main(int argc, char** argv) {
    process_guard::MakeProcessUndumpable();
    const command_line::CommandLine line =
        command_line::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    using command_line::Action;
    switch (line.action) {
        case Action::Error:
            std::fprintf(stderr, "morvent: %s\nTry 'morvent --help' for more information.\n",
                         line.error.c_str());
            return exit_status::kUsage;
        case Action::Help:
            std::fputs(command_line::HelpText().c_str(), stdout);
            return 0;
        case Action::Version:
            std::printf("%s\n", command_line::VersionLine().c_str());
            return 0;
        case Action::Configure:
            return terminal_configure::RunConfigure(PlacesFor(line), STDIN_FILENO, stdout, stderr);
        case Action::History:
            return history_table::PrintHistory(PlacesFor(line), line.historySeconds,
                                               line.historyService, std::time(nullptr), stdout,
                                               stderr);
        case Action::DryRun:
            // Sends nothing: beside a running service as well, so no lock.
            return run_end::Finish(RunWithoutWindow(argc, argv, line, PlacesFor(line)));
        case Action::Headless:
        case Action::Once:
        case Action::Window:
            break;
    }
    const bool window = line.action == Action::Window;
    if (window && NoDesktopSession(argc, argv)) {
        std::fputs(window_entry::kNoDesktopMessage, stderr);
        return exit_status::kUsage;
    }
    const profile_files::Places places = PlacesFor(line);
    // A demo has settings of its own in a temporary folder and sends nothing: no lock.
    if (line.demo && !window) return run_end::Finish(RunWithoutWindow(argc, argv, line, places));
    if (line.demo)
        return window_module::RunWindow(window_entry::WindowStart{&argc, argv, &places, true});
    const std::string settingsFile = profile_files::SettingsFilePath(places);
    // Held until the run ends: one relay per settings file, so nothing is sent twice.
    single_instance::InstanceLock lock(single_instance::PlacesFor(settingsFile));
    if (!lock.TryLock()) return AnswerSecondStart(argc, argv, settingsFile, window, lock);
    if (!window) return run_end::Finish(RunWithoutWindow(argc, argv, line, places));
    return window_module::RunWindow(window_entry::WindowStart{&argc, argv, &places});
}
