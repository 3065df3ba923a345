// The second yardstick for the window: the smallest program with the same kinds of widgets
// as the main window (a main window with a menu bar, a group box, labels, one-line and
// multi-line text boxes, push buttons, a check box, a framed strip with a fill as its
// progress bar) and a tray icon with a menu. The icon is drawn in code, as the window's
// is, and made and shown once the window is. Given a URL it makes one GET once shown and prints the
// answer, like minimal_window.   widgets_window [URL]
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "yardstick_get.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Widgets window"));
    for (const char* item : {"&Setting", "&?", "Se&rvices", "&History"})
        window.menuBar()->addAction(QString::fromLatin1(item));
    auto* client = new QWidget(&window);
    window.setCentralWidget(client);
    auto* group = new QGroupBox(QStringLiteral("Group"), client);
    group->setGeometry(8, 8, 137, 217);
    (new QLabel(QStringLiteral("Label"), group))->setGeometry(8, 24, 60, 17);
    auto* box = new QLineEdit(QStringLiteral("000"), group);
    box->setGeometry(72, 24, 57, 19);
    box->setReadOnly(true);
    (new QCheckBox(QStringLiteral("Check"), client))->setGeometry(24, 250, 89, 13);
    auto* strip = new QFrame(client);
    strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    strip->setGeometry(24, 264, 209, 11);
    auto* fill = new QWidget(strip);
    fill->setAutoFillBackground(true);
    fill->setGeometry(1, 1, 69, 9);
    auto* text = new QPlainTextEdit(client);
    text->setReadOnly(true);
    text->setGeometry(248, 16, 281, 105);
    (new QPushButton(QStringLiteral("Button"), client))->setGeometry(288, 248, 73, 25);
    window.setFixedSize(543, 300);
    window.show();

    QPixmap picture(16, 16);
    picture.fill(QColor(20, 80, 190));
    QMenu menu;
    menu.addAction(QStringLiteral("&Restore"));
    menu.addAction(QStringLiteral("&Exit"));
    std::unique_ptr<QSystemTrayIcon> tray;
    QTimer::singleShot(0, &app, [&] {
        tray = std::make_unique<QSystemTrayIcon>(QIcon(picture));
        tray->setContextMenu(&menu);
        tray->show();
    });

    QNetworkAccessManager manager;
    if (argc > 1) GetOnceAndPrint(manager, &app, argv[1]);
    return app.exec();
}
