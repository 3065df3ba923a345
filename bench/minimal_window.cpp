// The yardstick for the window: the smallest Qt Widgets program with a window, which (given
// a URL) also makes one GET with its own QNetworkAccessManager once shown and prints the
// answer, so its memory after an HTTPS send can be read.   minimal_window [URL]
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>

#include "yardstick_get.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Minimal"));
    label.setWindowTitle(QStringLiteral("Minimal window"));
    label.show();
    QNetworkAccessManager manager;
    if (argc > 1) GetOnceAndPrint(manager, &app, argv[1]);
    return app.exec();
}
