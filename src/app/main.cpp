// Starts Morvent. The command line is read first: --help, --version, --headless, --once
// and --configure are answered without a display (QCoreApplication or no Qt at all); with
// no option the relay and its main window run as always, and the program ends when the
// window unloads, not when it hides.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "clock.h"
#include "command_line.h"
#include "console_log.h"
#include "form1.h"
#include "headless_run.h"
#include "profile_files.h"
#include "relay.h"
#include "terminal_configure.h"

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

// The user's config folder of an installed program may not exist yet; the window writes
// its position there on a first start.
void MakeSettingsFolder(const profile_files::Places& places) {
    if (places.settingsFileOverride.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(
        std::filesystem::path(places.settingsFileOverride).parent_path(), ignored);
}

int RunWithoutWindow(int argc, char** argv, const command_line::CommandLine& line) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kName));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVENT_VERSION));
    wall_clock::SystemClock clock;
    relay::Relay relay(PlacesFor(line), clock);
    console_log::ConsoleLog events(stdout);
    console_log::ConsoleLog errors(stderr);
    const auto mode = line.action == command_line::Action::Once ? headless_run::Mode::Once
                                                                : headless_run::Mode::Service;
    return headless_run::Run(relay, mode, events, errors);
}

int RunWindow(int argc, char** argv, const command_line::CommandLine& line) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kName));
    QApplication::setApplicationVersion(QStringLiteral(MORVENT_VERSION));
    // Hidden in the notification area is not closed.
    QApplication::setQuitOnLastWindowClosed(false);

    wall_clock::SystemClock clock;
    const profile_files::Places places = PlacesFor(line);
    MakeSettingsFolder(places);
    relay::Relay relay(places, clock);
    Form1 window(relay);
    QObject::connect(&window, &Form1::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.Load();
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const command_line::CommandLine line =
        command_line::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    using command_line::Action;
    switch (line.action) {
        case Action::Error:
            std::fprintf(stderr, "morvent: %s\nTry 'morvent --help' for more information.\n",
                         line.error.c_str());
            return command_line::kUsageExitStatus;
        case Action::Help:
            std::fputs(command_line::HelpText().c_str(), stdout);
            return 0;
        case Action::Version:
            std::printf("%s\n", command_line::VersionLine().c_str());
            return 0;
        case Action::Configure:
            return terminal_configure::RunConfigure(PlacesFor(line), STDIN_FILENO, stdout, stderr);
        case Action::Headless:
        case Action::Once:
            return RunWithoutWindow(argc, argv, line);
        case Action::Window:
            break;
    }
    return RunWindow(argc, argv, line);
}
