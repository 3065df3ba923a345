// Starts Morvent: the relay with the program's own places and the machine's clock, and the
// main window that shows it. The program ends when the window unloads, not when it hides.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "form1.h"
#include "profile_files.h"
#include "relay.h"

namespace {

constexpr const char* kName = "Morvent";
constexpr const char* kVersion = "1.02";

// Options that need no window are answered before any display is opened.
bool AskedForVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AskedForVersion(argc, argv)) {
        std::printf("%s %s\n", kName, kVersion);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kName));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // Hidden in the notification area is not closed.
    QApplication::setQuitOnLastWindowClosed(false);

    Module1::SystemClock clock;
    relay::Relay relay(lire_currdat::PlacesOfRunningProgram(), clock);
    Form1 window(relay);
    QObject::connect(&window, &Form1::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.Load();
    window.show();
    return app.exec();
}
