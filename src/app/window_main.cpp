// The window module: the relay and its main window on a QApplication. The program ends
// when the window unloads, not when it hides.
#include <QApplication>
#include <filesystem>

#include "clock.h"
#include "form1.h"
#include "relay.h"
#include "window_entry.h"

namespace {

constexpr const char* kName = "Morvent";

// The user's config folder of an installed program may not exist yet; the window writes
// its position there on a first start.
void MakeSettingsFolder(const profile_files::Places& places) {
    if (places.settingsFileOverride.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(
        std::filesystem::path(places.settingsFileOverride).parent_path(), ignored);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int morvent_run_window(
    const window_entry::WindowStart& start) {
    QApplication app(*start.argc, start.argv);
    QApplication::setApplicationName(QString::fromLatin1(kName));
    QApplication::setApplicationVersion(QStringLiteral(MORVENT_VERSION));
    // Hidden in the notification area is not closed.
    QApplication::setQuitOnLastWindowClosed(false);

    wall_clock::SystemClock clock;
    MakeSettingsFolder(*start.places);
    relay::Relay relay(*start.places, clock);
    Form1 window(relay);
    QObject::connect(&window, &Form1::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.Load();
    window.show();
    return app.exec();
}
