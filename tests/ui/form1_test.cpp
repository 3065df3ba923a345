// The main window on the offscreen platform: its layout, Init on the settings files that
// matter, "Read" filling both panels, and the two widths.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <cmath>

#include "form1_harness.h"
#include "form_setting.h"
#include "scheduler.h"

namespace form1_test {

namespace {

QString TextOf(QWidget* widget) {
    if (auto* box = qobject_cast<QLineEdit*>(widget)) return box->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return box->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
    return {};
}

// Room the widget gives its text, worked out the way the style lays it out.
int TextRoom(QWidget* widget) {
    QStyle* style = widget->style();
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(box);
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, box);
        const QMargins margins = box->textMargins();
        return contents.width() - margins.left() - margins.right() - 4;  // 2 px each side
    }
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width();
    }
    if (qobject_cast<QAbstractButton*>(widget)) return widget->width() - 4;
    if (qobject_cast<QGroupBox*>(widget)) return widget->width() - 8;
    return widget->contentsRect().width();
}

struct Geometry {
    const char* name;
    int left, top, width, height;  // twips
    const char* text;
    const char* tip;
};

constexpr Geometry kLayout[] = {
    {"Frame1", 120, 120, 2055, 3255, "WUnderGround format", ""},
    {"Frame2", 2160, 120, 1335, 3255, "Std format", ""},
    {"Text20", 360, 3480, 3135, 285, "Info", "Last request"},
    {"Picture3", 120, 3600, 135, 255, "", ""},
    {"CheckAutoSending", 360, 3750, 1335, 195, "Auto Sending", "Auto Sending with timer"},
    {"Text22", 1680, 3720, 1815, 285, "WU Comback", "Debug -> Dbl Click"},
    {"Picture1", 360, 3960, 3135, 165, "", "Progress"},
    {"Text1", 3720, 240, 4215, 1575, "", "WU sending string"},
    {"Text21", 3720, 1920, 4215, 1575, "", "WU comback message"},
    {"CdeLire", 4320, 3720, 1095, 375, "Read", "Read"},
    {"CommandEnvoi", 5640, 3720, 1095, 375, "Sending", "Starting"},
    {"CommandReduireDebug", 6960, 3720, 375, 375, "X", "Close Debug"},
    {"Picture2", 6600, 0, 3135, 375, "", ""},
    // Inside Frame1.
    {"Label13", 110, 390, 255, 255, "UT", ""},
    {"TextHeureUTC", 320, 360, 1620, 285, "0000-00-00 00:00:00", "Last actualisation currdat.lst"},
    {"Label1", 720, 720, 615, 255, "Win dir °", ""},
    {"Text2", 1440, 720, 495, 285, "000.0", ""},
    {"Label2", 120, 960, 1215, 255, "Win Speed mph", ""},
    {"Text3", 1440, 960, 495, 285, "000", ""},
    {"Label3", 480, 1200, 855, 255, "Humidity %", ""},
    {"Text4", 1440, 1200, 495, 285, "000", ""},
    {"Label4", 720, 1440, 615, 255, "Temp °F", ""},
    {"Text5", 1440, 1440, 495, 285, "000", ""},
    {"Label16", 240, 1680, 1095, 255, "Rain 1h Inch", ""},
    {"Text18", 1440, 1680, 495, 285, "000", ""},
    {"Label5", 240, 1920, 1095, 255, "Rain 24h Inch", ""},
    {"Text6", 1440, 1920, 495, 285, "000", ""},
    {"Label6", 360, 2160, 975, 255, "Baro Inch", ""},
    {"Text7", 1440, 2160, 495, 285, "00.00", ""},
    {"Label7", 240, 2400, 1095, 255, "DewPoint °F", ""},
    {"Text8", 1440, 2400, 495, 285, "000", ""},
    {"Label15", 360, 2640, 975, 255, "Solar P W/m²", ""},
    {"Text15", 1440, 2640, 495, 285, "xxxx", ""},
    {"Label14", 480, 2880, 855, 255, "Visibility nm", ""},
    {"Text16", 1440, 2880, 495, 285, "xxxx", ""},
    // Inside Frame2.
    {"Text14", 120, 720, 615, 285, "XXX", ""},
    {"Text9", 120, 960, 615, 285, "000.0", ""},
    {"Label8", 750, 960, 495, 255, "Km/h", ""},
    {"Text10", 120, 1440, 615, 285, "00", ""},
    {"Label9", 750, 1440, 255, 255, "°C", ""},
    {"Text19", 120, 1680, 615, 285, "000", ""},
    {"Text11", 120, 1920, 615, 285, "000", ""},
    {"Text12", 120, 2160, 615, 285, "0000.0", ""},
    {"Label11", 750, 2160, 375, 255, "hPa", ""},
    {"Text13", 120, 2400, 615, 285, "00", ""},
    {"Label12", 750, 2400, 255, 255, "°C", ""},
    {"Text17", 120, 2880, 615, 285, ">xxxx", ""},
    {"Label17", 750, 2880, 135, 255, "m", ""},
};

QRect TwipsRect(int left, int top, int width, int height) {
    using form1_layout::Pixels;
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

// A station file with one Windows-1252 degree sign and one UTF-8 degree sign.
const std::string kCurrdat =
    "[time]\nlast_actualisation=3482476800\n"
    "[wind_direction]\ndeg=225\nname=SW\n"
    "[wind_speed]\nmph=12.5\nkmh=20.1\n"
    "[outdoor_humidity]\npercent=87\n"
    "[outdoor_temperature]\ndeg_F=54.5\ndeg_C=12,5\xB0\n"
    "[rain_1h]\ninch=0.02\nmm=0.5\n"
    "[rain_24h]\ninch=0.35\nmm=8.9\n"
    "[pressure_relative]\ninHg=29.92\nhpa=1013.2\n"
    "[dewpoint]\ndeg_F=49.8\ndeg_C=9.9\xC2\xB0\n";

}  // namespace

QStringList AllShownTexts(QWidget& window) {
    QStringList texts{window.windowTitle()};
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        texts << TextOf(widget) << widget->toolTip();
    }
    return texts;
}

class Form1Test : public QObject {
    Q_OBJECT
  private slots:
    void layout_data();
    void layout();
    void windowLook();
    void dimmedCaptionsStayReadableInADarkTheme();
    void everyWindowReadsUnderADarkPalette();
    void textsFitTheirBoxes();
    void firstStart();
    void interval_data();
    void interval();
    void restoredPosition_data();
    void restoredPosition();
    void position_data();
    void position();
    void completeFileWithoutPosition();
    void incompleteFileWithoutPositionIsAFirstStart();
    void incompleteSettingsStayUnarmed_data();
    void incompleteSettingsStayUnarmed();
    void autoSending_data();
    void autoSending();
    void readFillsBothPanels();
    void boxesHaveTheirOwnSpokenNames();
    void widths();
};

void Form1Test::layout_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kLayout)); ++i) QTest::newRow(kLayout[i].name) << i;
}

void Form1Test::layout() {
    QFETCH(int, row);
    const Geometry& expected = kLayout[row];
    Harness harness;
    auto* widget = harness.Find<QWidget>(expected.name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(),
             TwipsRect(expected.left, expected.top, expected.width, expected.height));
    QCOMPARE(TextOf(widget), QString::fromUtf8(expected.text));
    QCOMPARE(widget->toolTip(), QString::fromUtf8(expected.tip));
}

namespace {

// WCAG's contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a widget's text is drawn in, against what it is drawn on.
std::pair<QColor, QColor> TextAndGround(const QWidget* widget) {
    const QPalette palette = widget->palette();
    const QPalette::ColorGroup group = widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
        return {palette.color(group, QPalette::Text), palette.color(group, QPalette::Base)};
    if (qobject_cast<const QPushButton*>(widget))
        return {palette.color(group, QPalette::ButtonText), palette.color(group, QPalette::Button)};
    return {palette.color(group, QPalette::WindowText), palette.color(group, QPalette::Window)};
}

}  // namespace

// Under a dark palette every window's text keeps the contrast that reading needs (4.5:1,
// 3:1 for what is disabled), the state colours and the progress strip included.
void Form1Test::everyWindowReadsUnderADarkPalette() {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(40, 40, 40)},
                                       {QPalette::WindowText, QColor(230, 230, 230)},
                                       {QPalette::Base, QColor(28, 28, 28)},
                                       {QPalette::Text, QColor(230, 230, 230)},
                                       {QPalette::Button, QColor(55, 55, 55)},
                                       {QPalette::ButtonText, QColor(230, 230, 230)}})
        dark.setColor(role, colour);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(140, 140, 140));
    QApplication::setPalette(dark);
    {
        Harness harness;
        harness.WriteSettings(CompleteSettings(harness.stationFolder()));
        Form1& form = harness.form();
        form.Load();
        form.show();
        form.ShowWide();
        form.ShowSettingsDialog();
        form.ShowAboutBox();
        form.ShowServicesPanel();
        form.settingsDialog()->findChild<QPushButton*>("CommandServices")->click();
        QStringList unreadable;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                const bool hasText =
                    qobject_cast<QLabel*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                    qobject_cast<QAbstractButton*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
                if (!hasText || !widget->isVisibleTo(window)) continue;
                const auto [text, ground] = TextAndGround(widget);
                const double needed = widget->isEnabled() ? 4.5 : 3.0;
                if (Contrast(text, ground) < needed)
                    unreadable << QStringLiteral("%1/%2 %3 on %4 (%5)")
                                      .arg(window->objectName(), widget->objectName(), text.name(),
                                           ground.name())
                                      .arg(Contrast(text, ground), 0, 'f', 1);
            }
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
        // The progress strip's fill shows against the strip.
        const QColor fill =
            harness.Find<QWidget>("progressFill")->palette().color(QPalette::Window);
        const QColor strip = harness.Find<QWidget>("Picture1")->palette().color(QPalette::Window);
        QVERIFY2(Contrast(fill, strip) >= 3.0, qPrintable(fill.name() + " on " + strip.name()));
    }
    QApplication::setPalette(light);
}

// A dark theme: the captions of the readings the station does not give stay dimmed but
// readable, the grey mirrored against the dark window.
void Form1Test::dimmedCaptionsStayReadableInADarkTheme() {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    {
        Harness harness;
        for (const char* grey : {"Label14", "Label15"})
            QCOMPARE(harness.Find<QLabel>(grey)->palette().color(QPalette::WindowText),
                     QColor(191, 191, 191));
    }
    QApplication::setPalette(light);
}

void Form1Test::windowLook() {
    Harness harness;
    Form1& form = harness.form();
    QCOMPARE(form.windowTitle(), QStringLiteral(" Morvent"));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.minimumHeight(), form.maximumHeight());
    QCOMPARE(form.height(), form.menuBar()->sizeHint().height() + 280);
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.pos(), QPoint(10, 29));

    QStringList menus;
    for (QAction* action : form.menuBar()->actions()) menus << action->text();
    // With mnemonics; the services and history windows and "Send now" beside the designed two.
    QCOMPARE(menus, (QStringList{"&Setting", "&?", "Se&rvices", QString::fromUtf8("&History\u2026"),
                                 "Se&nd"}));
    // All of them in the compact width, none behind the bar's overflow button.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (QAction* action : form.menuBar()->actions())
        QVERIFY2(form.menuBar()->actionGeometry(action).right() < form.width(),
                 qPrintable(action->text()));
    QVERIFY(!harness.Find<QAction>("setting")->menu());

    auto colours = [&](const char* name) {
        const QPalette palette = harness.Find<QLineEdit>(name)->palette();
        return std::pair(palette.color(QPalette::Base), palette.color(QPalette::Text));
    };
    QCOMPARE(colours("TextHeureUTC"), std::pair(QColor(Qt::black), QColor(0, 192, 0)));
    QCOMPARE(colours("Text8"), std::pair(QColor(Qt::black), QColor(0, 192, 0)));
    QCOMPARE(colours("Text13"), std::pair(QColor(Qt::black), QColor(192, 0, 0)));
    for (const char* grey : {"Label14", "Label15"})
        QCOMPARE(harness.Find<QLabel>(grey)->palette().color(QPalette::WindowText),
                 QColor(64, 64, 64));
    for (const char* unused : {"Text15", "Text16", "Text17"})
        QVERIFY(!harness.Find<QLineEdit>(unused)->isEnabled());
    QCOMPARE(harness.Find<QWidget>("Picture3")->palette().color(QPalette::Window),
             QColor(64, 0, 0));
    QVERIFY(!harness.Find<QWidget>("Picture2")->isVisibleTo(&form));
    QCOMPARE(harness.Find<QWidget>("Picture2")->palette().color(QPalette::Window),
             QColor(0, 0, 128));
    QVERIFY(harness.Find<QPushButton>("CommandReduireDebug")->font().bold());
    QCOMPARE(harness.Find<QLabel>("Label13")->font().pixelSize(), 11);
    QCOMPARE(form.findChildren<QLabel*>("Label10").size(), 2);
    for (const char* multiLine : {"Text1", "Text21"}) {
        auto* box = harness.Find<QPlainTextEdit>(multiLine);
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
}

void Form1Test::textsFitTheirBoxes() {
    Harness harness;
    harness.form().show();
    for (QWidget* widget : harness.form().centralWidget()->findChildren<QWidget*>()) {
        const QString text = TextOf(widget);
        if (text.isEmpty() || qobject_cast<QPlainTextEdit*>(widget)) continue;
        const int needed = widget->fontMetrics().horizontalAdvance(text);
        QVERIFY2(needed <= TextRoom(widget),
                 qPrintable(widget->objectName() +
                            QStringLiteral(": %1 px in %2 px").arg(needed).arg(TextRoom(widget))));
        QVERIFY2(widget->fontMetrics().height() <= widget->height(),
                 qPrintable(widget->objectName()));
    }
}

void Form1Test::firstStart() {
    Harness harness;
    harness.form().Load();
    QCOMPARE(harness.Setting("Morvent", "Pos_Top"), std::string("435"));
    QCOMPARE(harness.Setting("Morvent", "Pos_Left"), std::string("150"));
    QVERIFY(harness.form().settingsDialog());
    QVERIFY(harness.form().settingsDialog()->isVisible());
    QVERIFY(!harness.relay().armed());
    QVERIFY(!harness.Find<QCheckBox>("CheckAutoSending")->isEnabled());
    QVERIFY(!harness.Find<QPushButton>("CommandEnvoi")->isEnabled());
    QCOMPARE(harness.relay().schedule().counter(), scheduler::kStartCounter);
    QCOMPARE(harness.relay().settings().TInterval, std::string("60"));
    QVERIFY(harness.form().tray().icon().isVisible());
}

void Form1Test::interval_data() {
    QTest::addColumn<QString>("interval");  // "-" for no TInterval key at all
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("usedInterval");
    QTest::addColumn<bool>("dialogOpens");
    QTest::newRow("missing") << "-" << 3594 << "60" << true;
    QTest::newRow("1") << "1" << 54 << "1" << false;
    QTest::newRow("546") << "546" << 32754 << "546" << false;
    QTest::newRow("9999") << "9999" << 599934 << "9999" << false;
    QTest::newRow("10000") << "10000" << 3594 << "60" << true;
    QTest::newRow("a word") << "often" << 3594 << "60" << true;
}

void Form1Test::interval() {
    QFETCH(QString, interval);
    QFETCH(int, counter);
    QFETCH(QString, usedInterval);
    QFETCH(bool, dialogOpens);
    Harness harness;
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    if (interval == "-")
        settings["Morvent"].erase("TInterval");
    else
        settings["Morvent"]["TInterval"] = interval.toStdString();
    harness.WriteSettings(settings);
    harness.form().Load();

    QCOMPARE(harness.relay().schedule().counter(), counter);
    QCOMPARE(QString::fromStdString(harness.relay().settings().TInterval), usedInterval);
    QCOMPARE(harness.form().settingsDialog() != nullptr, dialogOpens);
    // Folder, ID and password are known, so sending is armed whatever the interval.
    QVERIFY(harness.relay().armed());
    QVERIFY(harness.Find<QCheckBox>("CheckAutoSending")->isEnabled());
    QVERIFY(harness.Find<QPushButton>("CommandEnvoi")->isEnabled());
}

void Form1Test::restoredPosition_data() {
    // Two screens side by side; the left one has a panel of 30 pixels at its top.
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("inside the left screen") << QPoint(100, 200) << QPoint(100, 200);
    QTest::newRow("under the panel") << QPoint(100, 10) << QPoint(100, 30);
    QTest::newRow("across both, mostly right") << QPoint(1200, 100) << QPoint(1280, 100);
    QTest::newRow("inside the right screen") << QPoint(1500, 500) << QPoint(1500, 500);
    QTest::newRow("below the right screen's bottom")
        << QPoint(1500, 1000) << QPoint(1500, 1080 - 300);
    QTest::newRow("right of both") << QPoint(4000, 100) << QPoint(10, 29);
    QTest::newRow("below both") << QPoint(100, 3000) << QPoint(10, 29);
    QTest::newRow("left of both") << QPoint(-400, 100) << QPoint(10, 29);
}

void Form1Test::restoredPosition() {
    QFETCH(QPoint, stored);
    QFETCH(QPoint, placed);
    const QList<QRect> areas = {QRect(0, 30, 1280, 770), QRect(1280, 0, 1920, 1080)};
    QCOMPARE(form1_layout::RestoredPosition(stored, QSize(247, 300), areas, QPoint(10, 29)),
             placed);
}

void Form1Test::position_data() {
    QTest::addColumn<QString>("top");  // "-" for no key
    QTest::addColumn<QString>("left");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("both numbers") << "3000"
                                  << "1500" << QPoint(100, 200);
    // A window partly off the screen is moved inside it (the offscreen screen is 800 x 600).
    QTest::newRow("decimal comma") << "3007,5"
                                   << "-150" << QPoint(0, 201);
    QTest::newRow("past the right edge") << "3000"
                                         << "11000" << QPoint(800 - 247, 200);
    // Off every screen: the designed place.
    QTest::newRow("far right") << "3000"
                               << "30000" << QPoint(10, 29);
    QTest::newRow("far below") << "30000"
                               << "1500" << QPoint(10, 29);
    QTest::newRow("far up left") << "-30000"
                                 << "-30000" << QPoint(10, 29);
    QTest::newRow("top a word") << "high"
                                << "1500" << QPoint(100, 29);
    QTest::newRow("only left") << "-"
                               << "4500" << QPoint(300, 29);
}

void Form1Test::position() {
    QFETCH(QString, top);
    QFETCH(QString, left);
    QFETCH(QPoint, place);
    Harness harness;
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    settings["Morvent"].erase("Pos_Top");
    if (top != "-") settings["Morvent"]["Pos_Top"] = top.toStdString();
    settings["Morvent"]["Pos_Left"] = left.toStdString();
    harness.WriteSettings(settings);
    harness.form().Load();
    QCOMPARE(harness.form().pos(), place);
    // Only both positions missing is a first start: the settings are loaded and armed.
    QVERIFY(harness.relay().armed());
    QCOMPARE(harness.Setting("Morvent", "Pos_Top"), top == "-" ? "" : top.toStdString());
}

void Form1Test::completeFileWithoutPosition() {
    // As --configure writes it: everything but the window position.
    Harness harness;
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    settings["Morvent"].erase("Pos_Top");
    settings["Morvent"].erase("Pos_Left");
    settings["Morvent"]["TInterval"] = "1";
    harness.WriteSettings(settings);
    harness.form().Load();
    QCOMPARE(harness.form().pos(), QPoint(10, 29));
    QCOMPARE(harness.Setting("Morvent", "Pos_Top"), std::string("435"));
    QCOMPARE(harness.Setting("Morvent", "Pos_Left"), std::string("150"));
    QVERIFY(!harness.form().settingsDialog());
    QVERIFY(harness.relay().armed());
    QCOMPARE(harness.relay().schedule().counter(), 54);
    QVERIFY(harness.Find<QCheckBox>("CheckAutoSending")->isEnabled());
    QVERIFY(harness.Find<QPushButton>("CommandEnvoi")->isEnabled());
}

void Form1Test::incompleteFileWithoutPositionIsAFirstStart() {
    Harness harness;
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    settings["Morvent"].erase("Pos_Top");
    settings["Morvent"].erase("Pos_Left");
    settings["WUnderground"].erase("PASSWORD");
    harness.WriteSettings(settings);
    harness.form().Load();
    QCOMPARE(harness.Setting("Morvent", "Pos_Top"), std::string("435"));
    QVERIFY(harness.form().settingsDialog());
    QVERIFY(!harness.relay().armed());
    // What the file does hold is shown in the dialog.
    QCOMPARE(harness.form().settingsDialog()->findChild<QLineEdit*>("TextID")->text(),
             QStringLiteral("ITEST42"));
}

void Form1Test::incompleteSettingsStayUnarmed_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("no ID") << "ID";
    QTest::newRow("no password") << "PASSWORD";
    QTest::newRow("no folder") << "Pathcurrdat";
}

void Form1Test::incompleteSettingsStayUnarmed() {
    QFETCH(QString, missing);
    Harness harness;
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    for (auto& [section, keys] : settings) keys.erase(missing.toStdString());
    harness.WriteSettings(settings);
    harness.form().Load();
    QVERIFY(!harness.relay().armed());
    QVERIFY(!harness.Find<QCheckBox>("CheckAutoSending")->isEnabled());
    QVERIFY(!harness.Find<QPushButton>("CommandEnvoi")->isEnabled());

    // Once complete, a later Init arms; one that finds a value missing again disarms nothing.
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    harness.form().Init();
    QVERIFY(harness.relay().armed());
    harness.WriteSettings(settings);
    harness.form().Init();
    QVERIFY(harness.relay().armed());
    QVERIFY(harness.Find<QCheckBox>("CheckAutoSending")->isEnabled());
    QVERIFY(harness.Find<QPushButton>("CommandEnvoi")->isEnabled());
}

void Form1Test::autoSending_data() {
    QTest::addColumn<QString>("stored");  // "-" for no key
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("storedAfterInit");
    QTest::addColumn<QString>("storedAfterClick");
    QTest::newRow("1") << "1" << true << "1"
                       << "0";
    QTest::newRow("0") << "0" << false << "0"
                       << "1";
    QTest::newRow("missing") << "-" << false << ""
                             << "1";
    QTest::newRow("another number") << "2" << false << "2"
                                    << "1";
    // Numbers that are 1: ticked, and the tick stored as the box writes it.
    QTest::newRow("leading zero") << "01" << true << "1"
                                  << "0";
    QTest::newRow("decimal") << "1.0" << true << "1"
                             << "0";
}

void Form1Test::autoSending() {
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, storedAfterInit);
    QFETCH(QString, storedAfterClick);
    Harness harness;
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    if (stored != "-") settings["Morvent"]["AutoSending"] = stored.toStdString();
    harness.WriteSettings(settings);
    harness.form().Load();
    auto* box = harness.Find<QCheckBox>("CheckAutoSending");
    QCOMPARE(box->isChecked(), ticked);
    QCOMPARE(QString::fromStdString(harness.Setting("Morvent", "AutoSending")), storedAfterInit);

    harness.form().show();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QCOMPARE(box->isChecked(), !ticked);
    QCOMPARE(QString::fromStdString(harness.Setting("Morvent", "AutoSending")), storedAfterClick);
    QCOMPARE(QString::fromStdString(harness.relay().autoSendingText()), storedAfterClick);
}

void Form1Test::readFillsBothPanels() {
    Harness harness;
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    settings["Morvent"]["UploadScheme"] = "http";
    settings["Morvent"]["UploadHost"] = "127.0.0.1:9";
    harness.WriteSettings(settings);
    harness.WriteCurrdat(kCurrdat);
    harness.form().Load();
    harness.form().show();
    QSignalSpy snapshots(&harness.relay(), &relay::Relay::snapshotTaken);
    QTest::mouseClick(harness.Find<QPushButton>("CdeLire"), Qt::LeftButton);
    QCOMPARE(snapshots.size(), 1);
    // The station data's age, by the clock, beside the designed tip: frozen data shows.
    QCOMPARE(harness.Find<QWidget>("TextHeureUTC")->toolTip(),
             QStringLiteral("Last actualisation currdat.lst\nstation time less than a minute old"));
    QCOMPARE(harness.Find<QWidget>("TextHeureUTC")->accessibleDescription(),
             QStringLiteral("station time less than a minute old"));

    const std::pair<const char*, const char*> shown[] = {
        {"TextHeureUTC", "2010-05-10 10:40:00"},
        {"Text2", "225"},
        {"Text3", "12.5"},
        {"Text4", "87"},
        {"Text5", "54.5"},
        {"Text18", "0.02"},
        {"Text6", "0.35"},
        {"Text7", "29.92"},
        {"Text8", "49.8"},
        {"Text14", "SW"},
        {"Text9", "20.1"},
        {"Text10", "12,5°"},
        {"Text19", "0.5"},
        {"Text11", "8.9"},
        {"Text12", "1013.2"},
        {"Text13", "9.9°"},
        // Never written by a snapshot.
        {"Text15", "xxxx"},
        {"Text16", "xxxx"},
        {"Text17", ">xxxx"},
        {"Text20", "Info"},
        {"Text22", "WU Comback"},
    };
    for (const auto& [name, text] : shown)
        QCOMPARE(harness.Find<QLineEdit>(name)->text(), QString::fromUtf8(text));
    QCOMPARE(harness.Find<QPlainTextEdit>("Text21")->toPlainText(), QString());
    QCOMPARE(harness.Find<QPlainTextEdit>("Text1")->toPlainText(),
             QStringLiteral("http://127.0.0.1:9/weatherstation/updateweatherstation.php"
                            "?ID=ITEST42&PASSWORD=**********"
                            "&dateutc=2010-05-10%2010%3A40%3A00&winddir=225&windspeedmph=12.5"
                            "&humidity=87&tempf=54.5&rainin=0.02&dailyrainin=0.35"
                            "&baromin=29.92&dewptf=49.8&softwaretype=Morvent_1.02"
                            "&action=updateraw"));
    // The real password goes into the request only, never onto the screen.
    QVERIFY(QString::fromStdString(harness.relay().sendingString()).contains("Zq9sec%26ret"));
    for (const QString& text : AllShownTexts(harness.form())) {
        QVERIFY2(!text.contains("Zq9sec") && !text.contains("%26ret"), qPrintable(text));
    }
}

void Form1Test::boxesHaveTheirOwnSpokenNames() {
    Harness harness;
    QStringList names;
    QList<QWidget*> boxes;
    for (QLineEdit* box : harness.form().findChildren<QLineEdit*>()) boxes << box;
    for (QPlainTextEdit* box : harness.form().findChildren<QPlainTextEdit*>()) boxes << box;
    QCOMPARE(boxes.size(), 23);  // nineteen values, the status, the short answer, two debug boxes
    for (QWidget* box : boxes) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(box);
        QVERIFY(spoken);
        const QString name = spoken->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(box->objectName()));
        names << name;
    }
    names.removeDuplicates();
    QCOMPARE(names.size(), boxes.size());
    QCOMPARE(QAccessible::queryAccessibleInterface(harness.Find<QLineEdit>("Text2"))
                 ->text(QAccessible::Name),
             QString::fromUtf8("Wind direction °"));
    QCOMPARE(QAccessible::queryAccessibleInterface(harness.Find<QLineEdit>("Text12"))
                 ->text(QAccessible::Name),
             QStringLiteral("Pressure hPa"));
}

void Form1Test::widths() {
    Harness harness;
    harness.form().Load();
    harness.form().show();
    QCOMPARE(harness.form().width(), 247);
    auto* text22 = harness.Find<QLineEdit>("Text22");
    QTest::mouseDClick(text22, Qt::LeftButton, {}, text22->rect().center());
    QCOMPARE(harness.form().width(), 543);
    QVERIFY(harness.Find<QWidget>("Text1")->visibleRegion().isEmpty() == false);
    QTest::mouseClick(harness.Find<QPushButton>("CommandReduireDebug"), Qt::LeftButton);
    QCOMPARE(harness.form().width(), 247);
    QVERIFY(harness.Find<QWidget>("Text1")->visibleRegion().isEmpty());
}

int RunForm1Tests(int argc, char** argv) {
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace form1_test

#include "form1_test.moc"
