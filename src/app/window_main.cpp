// The window module: the relay and its main window on a QApplication. The program ends
// when the window unloads, not when it hides.
#include <signal.h>

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "clock.h"
#include "demo_station.h"
#include "exit_status.h"
#include "form1.h"
#include "private_folders.h"
#include "relay.h"
#include "run_end.h"
#include "single_instance.h"
#include "station_list.h"
#include "stop_signals.h"
#include "web_loader.h"
#include "window_entry.h"

namespace {

constexpr const char* kName = "Morvent";

// The user's config folder of an installed program may not exist yet; the window writes
// its position there on a first start. Private: the file will hold the password.
void MakeSettingsFolder(const profile_files::Places& places) {
    if (places.settingsFileOverride.empty()) return;
    const std::string folder =
        std::filesystem::path(places.settingsFileOverride).parent_path().string();
    if (!folder.empty()) private_folders::MakePrivateFolders(folder, nullptr);
}

// Qt ends the process (abort) when the display named cannot be opened or no platform
// plugin loads; that is said in one line as the missing desktop it is, with the usage
// status. What Qt says while the application starts is held back until it has started.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
QList<HeldMessage> gHeldMessages;
QtMessageHandler gQtHandler = nullptr;

void HoldWhileStarting(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(window_entry::kNoDesktopMessage, stderr);
        std::_Exit(2);
    }
    gHeldMessages.append({type, text});
}

void ReplayHeldMessages() {
    qInstallMessageHandler(gQtHandler);
    for (const HeldMessage& held : std::as_const(gHeldMessages))
        qt_message_output(held.type, QMessageLogContext(), held.text);
    gHeldMessages.clear();
}

// The relay and its window on app, to the window's unloading; all it made is gone when it
// returns.
int RunRelayWindow(QApplication& app, const window_entry::WindowStart& start) {
    wall_clock::SystemClock clock;
    // A demo: a station of our own in a temporary folder, its own settings, nothing sent.
    std::optional<demo_station::DemoStation> demo;
    profile_files::Places places = *start.places;
    if (start.demo && !demo_station::DemoStation::StartInto(demo, places))
        return exit_status::kRefused;
    MakeSettingsFolder(places);
    relay::Relay relay(places, clock);
    relay.setDryRun(start.demo);
    // The store's words reach the terminal or the journal too, from the start on: a window
    // may be hidden in the tray.
    QObject::connect(&relay, &relay::Relay::storeWarning, &app, [](const QString& text) {
        std::fprintf(stderr, "morvent: %s\n", text.toLocal8Bit().constData());
    });
    Form1 window(relay);
    QObject::connect(&window, &Form1::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // A second window start on this settings file brings this one to the front. Listened
    // for once the window is on the screen: a second start keeps asking for 3 s. One never
    // painted (mapped minimised) listens after a second all the same.
    std::optional<single_instance::FrontRequests> front;
    const auto listenForFront = [&front, &window, &places] {
        if (front) return;
        front.emplace(single_instance::PlacesFor(profile_files::SettingsFilePath(places)));
        QObject::connect(&*front, &single_instance::FrontRequests::frontRequested, &window,
                         &Form1::BringToFront);
    };
    QObject::connect(&window, &Form1::firstPainted, &window, listenForFront, Qt::QueuedConnection);
    QTimer::singleShot(1000, &window, listenForFront);
    // Logout, systemctl, kill, Ctrl+C, a closed terminal and the session's end all unload
    // the window, so its position is stored and the dialogs close, then end with status 0.
    StopSignals stops({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&stops, &StopSignals::stopRequested, &window, &Form1::Unload);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, &Form1::Unload);
    window.Load(Form1::TrayStart::AfterFirstPaint);
    // Said plainly where the status line shows.
    if (start.demo) emit relay.status(QStringLiteral("a sample station, its data new every 5 s"));
    // Held while the window runs: no other settings file uploads these stations meanwhile.
    single_instance::StationLocks stations;
    if (QString held;
        !start.demo && !stations.TryLock(station_list::StationsOf(relay),
                                         profile_files::SettingsFilePath(places), &held)) {
        std::fprintf(stderr, "morvent: %s\n", held.toLocal8Bit().constData());
        listenForFront();  // never painted: the window is not shown
        // Opened on the application's own loop, not run in one of its own, so that a stop
        // signal meanwhile still ends the program as it ends a running window.
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kName), held, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("StationHeld"));
        QObject::connect(&box, &QMessageBox::finished, &app,
                         [] { QCoreApplication::exit(exit_status::kAnotherInstance); });
        box.open();
        return app.exec();
    }
    // The status page, only when [Web] Listen asks for it: its module is loaded then.
    if (const web_loader::Started page = web_loader::StartIfSet(relay, &window);
        !page.problem.empty()) {
        std::fprintf(stderr, "morvent: %s\n", page.problem.c_str());
        QMessageBox::warning(nullptr, QString::fromLatin1(kName), QString::fromStdString(page.problem));
        return exit_status::kUsage;
    }
    window.show();
    return app.exec();
}

int RunWindow(const window_entry::WindowStart& start) {
    run_end::BoundedTeardown teardown;
    gQtHandler = qInstallMessageHandler(HoldWhileStarting);
    QApplication app(*start.argc, start.argv);
    ReplayHeldMessages();
    QApplication::setApplicationName(QString::fromLatin1(kName));
    QApplication::setApplicationVersion(QStringLiteral(MORVENT_VERSION));
    // Hidden in the notification area is not closed.
    QApplication::setQuitOnLastWindowClosed(false);
    return teardown.Arm(RunRelayWindow(app, start));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int morvent_run_window(
    const window_entry::WindowStart& start) {
    // Once the window, the relay and the application are gone.
    return run_end::Finish(RunWindow(start));
}
