// The second yardstick for the window: the smallest program with the same kinds of widgets
// as the main window (a main window with a menu bar, a group box, labels, one-line and
// multi-line text boxes, push buttons, a check box, a framed strip with a fill as its
// progress bar) and a tray icon with a menu. The icon is drawn in code, as the window's
// is, and made and shown once the window is. Given a URL it makes one GET once shown and prints the
// answer, like minimal_window.
// With --as-many it makes as many of each as the main window has, in the window's fonts
// (two group boxes of 18 labels and 19 value boxes in black and colour, two multi-line boxes,
// three buttons, five menu items, one with a shortcut, tips on them): what Qt alone costs
// for that window, without the program behind it.   widgets_window [--as-many] [URL]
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
#include <cstring>
#include <memory>

#include "yardstick_get.h"

namespace {

QFont SansPixels(int pixels, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLineEdit* ValueBox(QWidget* parent, const QRect& geometry, const QColor& colour) {
    auto* box = new QLineEdit(QStringLiteral("000.0"), parent);
    box->setGeometry(geometry);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
    return box;
}

// The progress bar: a sunken strip with a fill.
void ProgressStrip(QWidget* parent, int top) {
    auto* strip = new QFrame(parent);
    strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    strip->setGeometry(24, top, 209, 11);
    auto* fill = new QWidget(strip);
    fill->setAutoFillBackground(true);
    fill->setGeometry(1, 1, 69, 9);
}

// A group box of rows, each a value box, the first ones with a right-aligned label.
void Rows(QWidget* parent, const QRect& geometry, int rows, int labels, const QColor& colour) {
    auto* group = new QGroupBox(QStringLiteral("Group"), parent);
    group->setGeometry(geometry);
    for (int row = 0; row < rows; ++row) {
        const QString caption = QStringLiteral("Label %1").arg(row);
        if (row < labels) {
            auto* label = new QLabel(caption, group);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setGeometry(4, 24 + 16 * row, geometry.width() - 56, 17);
        }
        ValueBox(group, QRect(geometry.width() - 50, 24 + 16 * row, 40, 19), colour)
            ->setToolTip(caption);
    }
}

void AsManyWidgets(QMainWindow& window) {
    window.menuBar()->setFont(SansPixels(11));
    for (const char* item : {"&Setting", "&?", "Se&rvices", "&History\u2026", "Se&nd"})
        window.menuBar()->addAction(QString::fromUtf8(item))->setToolTip(QStringLiteral("Tip"));
    window.menuBar()->actions().last()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    auto* client = new QWidget(&window);
    client->setFont(SansPixels(10));
    window.setCentralWidget(client);
    auto* unit = new QLabel(QStringLiteral("UT"), client);
    unit->setFont(SansPixels(11));
    unit->setGeometry(16, 32, 20, 17);
    Rows(client, QRect(8, 8, 137, 217), 11, 10, QColor(0, 192, 0));
    Rows(client, QRect(144, 8, 89, 217), 8, 7, QColor(192, 0, 0));
    for (int top : {232, 248}) {
        auto* box = new QLineEdit(QStringLiteral("Info"), client);
        box->setReadOnly(true);
        box->setGeometry(24, top, 209, 19);
        box->setToolTip(QStringLiteral("Tip"));
    }
    auto* check = new QCheckBox(QStringLiteral("Check"), client);
    check->setFont(SansPixels(9));
    check->setGeometry(24, 270, 89, 13);
    ProgressStrip(client, 284);
    for (int top : {16, 128}) {
        auto* text = new QPlainTextEdit(client);
        text->setReadOnly(true);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setGeometry(248, top, 281, 105);
    }
    for (int left : {288, 376, 464}) {
        auto* button = new QPushButton(QStringLiteral("Button"), client);
        button->setGeometry(left, 248, 73, 25);
        button->setToolTip(QStringLiteral("Tip"));
    }
    window.setFixedSize(543, window.menuBar()->sizeHint().height() + 300);
}

void OneOfEach(QMainWindow& window) {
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
    ProgressStrip(client, 264);
    auto* text = new QPlainTextEdit(client);
    text->setReadOnly(true);
    text->setGeometry(248, 16, 281, 105);
    (new QPushButton(QStringLiteral("Button"), client))->setGeometry(288, 248, 73, 25);
    window.setFixedSize(543, 300);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool asMany = argc > 1 && std::strcmp(argv[1], "--as-many") == 0;
    QMainWindow window;
    window.setWindowTitle(asMany ? QStringLiteral("Widgets window, as many")
                                 : QStringLiteral("Widgets window"));
    if (asMany)
        AsManyWidgets(window);
    else
        OneOfEach(window);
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
    if (const int url = asMany ? 2 : 1; argc > url) GetOnceAndPrint(manager, &app, argv[url]);
    return app.exec();
}
