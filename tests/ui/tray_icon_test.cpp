// The tray icon and its menu, minimising, unloading, and the upload layer's signals reaching
// the window: a real window over a real relay, a real HTTP server on 127.0.0.1.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "about.h"
#include "form1_harness.h"
#include "form_history.h"
#include "form_setting.h"
#include "icons.h"
#include "test_http_server.h"
#include "window_place.h"

namespace form1_test {
// MinimisedShown: minimised while no tray was there, so still mapped (an icon in the task bar).
enum class Start { Visible, Hidden, MinimisedHidden, MinimisedShown };
}  // namespace form1_test
Q_DECLARE_METATYPE(form1_test::Start)

namespace form1_test {

namespace {

void Prepare(Form1& form, Start start) {
    form.show();
    if (start == Start::MinimisedHidden || start == Start::MinimisedShown)
        form.setWindowState(Qt::WindowMinimized);
    if (start == Start::Hidden || start == Start::MinimisedHidden) form.hide();
    QCoreApplication::processEvents();
}

QWidget* ProgressFill(Harness& harness) { return harness.Find<QWidget>("progressFill"); }

bool SamePicture(const QIcon& shown, const QIcon& expected) {
    return shown.pixmap(16, 16).toImage() == expected.pixmap(16, 16).toImage();
}

// Complete settings that send to the local server, and station data to send.
void SendTo(Harness& harness, const test_support::TestHttpServer& server) {
    harness.WriteCurrdat("[time]\r\nlast_actualisation=\"3482476800\"\r\n");
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    settings["Morvent"]["UploadScheme"] = "http";
    settings["Morvent"]["UploadHost"] = "127.0.0.1:" + std::to_string(server.port());
    harness.WriteSettings(settings);
}

const QByteArray kWrongPassword = "INVALIDPASSWORDID|Password or key and/or id are incorrect";

}  // namespace

class TrayIconTest : public QObject {
    Q_OBJECT
  private slots:
    void iconAndMenu();
    void iconAfterTheFirstPaint();
    void noIconAfterAnUnloadBeforeItCame();
    void activation_data();
    void activation();
    void hideAndRestoreFromTheMenu();
    void pointerMovesOverTheWindowDoNothing();
    void minimising_data();
    void minimising();
    void exitFromTheMenuUnloads();
    void closeBoxUnloads();
    void menuBarOpensEachWindowOnce();
    void minimisedDialogsComeBack();
    void sendingBeforeAnySnapshot();
    void answerReachesTheReplyBoxes();
    void sendNowFromTheWindow_data();
    void sendNowFromTheWindow();
    void theDemoSaysItIsOne();
    void windowsOpenNearTheMainOneAndWhereTheyWere();
    void brokenAnswerShowsTheWindow();
    void heartbeat();
    void healthInTipAndIcons_data();
    void healthInTipAndIcons();
    void alertMarkGoesOnAcceptance();
    void noStationDataInStatusAndTip();
    void oneTipLinePerService();
    void aHostRefusedForOneServiceIsSaidWhileTheOthersSend();
    void trayMenuSendsAndTheServicesWindowShowsEachService();
};

void TrayIconTest::iconAndMenu() {
    Harness harness;
    tray_icon::TrayIcon& tray = harness.form().tray();
    QCOMPARE(tray.icon().toolTip(),
             QStringLiteral("Morvent\nNo red mark: no service needs you\nNothing sent yet"));
    QVERIFY(!tray.icon().icon().isNull());
    QVERIFY(!tray.icon().icon().pixmap(16, 16).isNull());
    QCOMPARE(tray.icon().contextMenu(), &tray.mPopupSys());
    QStringList items;
    for (QAction* action : tray.mPopupSys().actions())
        items << action->objectName() + "=" + (action->isSeparator() ? "-" : action->text());
    QCOMPARE(items, (QStringList{"mPopRestore=&Restore", "mPopCache=&Hide", "sendSeparator=-",
                                 "mPopSend=&Send now", QString::fromUtf8("mPopSettings=Se&ttings\u2026"),
                                 QString::fromUtf8("mPopHistory=Histor&y\u2026"), "x=-",
                                 "mPopExit=&Exit"}));
    // Each item has its own mnemonic, so that one key press chooses it.
    QStringList keys;
    for (QAction* action : tray.mPopupSys().actions()) {
        const QString text = action->text();
        if (const qsizetype at = text.indexOf(u'&'); at >= 0) keys << text.mid(at + 1, 1).toLower();
    }
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    harness.form().Load();
    QVERIFY(tray.icon().isVisible());
}

void TrayIconTest::iconAfterTheFirstPaint() {
    Harness harness;
    Form1& form = harness.form();
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    form.Load(Form1::TrayStart::AfterFirstPaint);
    QCoreApplication::processEvents();
    QVERIFY(!form.tray().icon().isVisible());
    form.show();
    QTRY_VERIFY(form.tray().icon().isVisible());
    QCOMPARE(form.tray().icon().toolTip(),
             QStringLiteral("Morvent\nNo red mark: no service needs you\nNothing sent yet"));
    QCOMPARE(form.tray().icon().contextMenu(), &form.tray().mPopupSys());
    QVERIFY(SamePicture(form.tray().icon().icon(), MorventIcon()));
}

void TrayIconTest::noIconAfterAnUnloadBeforeItCame() {
    Harness harness;
    Form1& form = harness.form();
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    form.Load(Form1::TrayStart::AfterFirstPaint);
    form.show();
    form.Unload();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!form.tray().icon().isVisible());
}

void TrayIconTest::activation_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("click on a shown window") << Start::Visible << QSystemTrayIcon::Trigger << false;
    QTest::newRow("click on a hidden window") << Start::Hidden << QSystemTrayIcon::Trigger << true;
    QTest::newRow("click on a minimised one")
        << Start::MinimisedHidden << QSystemTrayIcon::Trigger << true;
    QTest::newRow("click on one minimised before the tray came")
        << Start::MinimisedShown << QSystemTrayIcon::Trigger << true;
    QTest::newRow("double click, hidden") << Start::Hidden << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("double click, shown") << Start::Visible << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("middle click") << Start::Hidden << QSystemTrayIcon::MiddleClick << false;
}

void TrayIconTest::activation() {
    QFETCH(Start, start);
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, visibleAfter);
    Harness harness;
    Form1& form = harness.form();
    Prepare(form, start);
    if (start == Start::MinimisedShown) QVERIFY(form.isVisible() && form.isMinimized());
    emit form.tray().icon().activated(reason);
    QCOMPARE(form.isVisible(), visibleAfter);
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        QVERIFY(!form.isMinimized());
}

void TrayIconTest::hideAndRestoreFromTheMenu() {
    Harness harness;
    Form1& form = harness.form();
    Prepare(form, Start::Visible);
    QMenu& menu = form.tray().mPopupSys();
    menu.findChild<QAction*>("mPopCache")->trigger();
    QVERIFY(!form.isVisible());
    QVERIFY(!form.isMinimized());
    menu.findChild<QAction*>("mPopRestore")->trigger();
    QVERIFY(form.isVisible());

    Prepare(form, Start::MinimisedHidden);
    menu.findChild<QAction*>("mPopRestore")->trigger();
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
}

void TrayIconTest::pointerMovesOverTheWindowDoNothing() {
    Harness harness;
    Form1& form = harness.form();
    form.Load();
    form.ShowWide();
    form.show();
    for (int x : {514, 515, 517}) {
        for (QWidget* target : {static_cast<QWidget*>(&form), form.centralWidget()}) {
            const QPointF at(x, 100);
            QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
        }
    }
    QCoreApplication::processEvents();
    QVERIFY(form.isVisible());
    QVERIFY(!form.tray().mPopupSys().isVisible());
}

void TrayIconTest::minimising_data() {
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("hides");
    QTest::newRow("minimised, tray") << true << true << true;
    QTest::newRow("minimised, no tray") << true << false << false;
    QTest::newRow("normal, tray") << false << true << false;
    QTest::newRow("normal, no tray") << false << false << false;
}

void TrayIconTest::minimising() {
    QFETCH(bool, minimised);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, hides);
    QCOMPARE(form1_layout::HidesWhenMinimised(minimised, trayAvailable), hides);

    // The real window follows the rule with whatever this platform offers.
    Harness harness;
    Form1& form = harness.form();
    form.show();
    form.setWindowState(minimised ? Qt::WindowMinimized : Qt::WindowNoState);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const bool expectHidden = minimised && QSystemTrayIcon::isSystemTrayAvailable();
    QCOMPARE(form.isVisible(), !expectHidden);
}

void TrayIconTest::exitFromTheMenuUnloads() {
    Harness harness;
    Form1& form = harness.form();
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    form.Load();
    form.show();
    form.ShowSettingsDialog();
    form.ShowAboutBox();
    QPointer<FormSetting> dialog = form.settingsDialog();
    QPointer<About> about = form.aboutBox();
    form.move(300, 150);
    QSignalSpy unloaded(&form, &Form1::unloaded);

    form.tray().mPopupSys().findChild<QAction*>("mPopExit")->trigger();
    QCOMPARE(unloaded.size(), 1);
    QCOMPARE(harness.Setting("Morvent", "Pos_Top"), std::string("2250"));
    QCOMPARE(harness.Setting("Morvent", "Pos_Left"), std::string("4500"));
    QVERIFY(!form.tray().icon().isVisible());
    QVERIFY(!form.isVisible());
    // Hidden, not deleted: the stop may have come under a nested loop inside one of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog && !dialog->isVisible());
    QVERIFY(about && !about->isVisible());
    form.close();  // a close afterwards does not unload twice
    QCOMPARE(unloaded.size(), 1);
}

void TrayIconTest::closeBoxUnloads() {
    Harness harness;
    Form1& form = harness.form();
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    form.Load();
    form.show();
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.move(45, 60);
    QVERIFY(form.close());
    QCOMPARE(unloaded.size(), 1);
    QCOMPARE(harness.Setting("Morvent", "Pos_Top"), std::string("900"));
    QCOMPARE(harness.Setting("Morvent", "Pos_Left"), std::string("675"));
    QVERIFY(!form.tray().icon().isVisible());
}

void TrayIconTest::menuBarOpensEachWindowOnce() {
    Harness harness;
    Form1& form = harness.form();
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    form.Load();
    form.show();
    QVERIFY(!form.settingsDialog());
    harness.Find<QAction>("setting")->trigger();
    QPointer<FormSetting> dialog = form.settingsDialog();
    QVERIFY(dialog && dialog->isVisible());
    harness.Find<QAction>("setting")->trigger();
    QCOMPARE(form.settingsDialog(), dialog.data());

    // The dialog's OK runs Init again: here it finds a one-minute interval.
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    settings["Morvent"]["TInterval"] = "1";
    harness.WriteSettings(settings);
    emit dialog->initRequested();
    QCOMPARE(harness.relay().schedule().counter(), 54);

    harness.Find<QAction>("info")->trigger();
    QPointer<About> about = form.aboutBox();
    QVERIFY(about && about->isVisible());
    harness.Find<QAction>("info")->trigger();
    QCOMPARE(form.aboutBox(), about.data());
    about->close();
    QTRY_VERIFY(!form.aboutBox());

    // The history window, from the menu bar and from the tray menu: one window.
    QVERIFY(!form.findChild<FormHistory*>());
    harness.Find<QAction>("history")->trigger();
    QPointer<FormHistory> history = form.findChild<FormHistory*>();
    QVERIFY(history && history->isVisible());
    QCOMPARE(history->objectName(), QStringLiteral("FormHistory"));
    QCOMPARE(history->windowTitle(), QStringLiteral("History"));
    form.tray().mPopupSys().findChild<QAction*>("mPopHistory")->trigger();
    QCOMPARE(form.findChildren<FormHistory*>().size(), 1);
    QVERIFY(history->isVisible());
    history->close();
    QTRY_VERIFY(!history);
    form.tray().mPopupSys().findChild<QAction*>("mPopHistory")->trigger();
    QTRY_VERIFY(form.findChild<FormHistory*>() && form.findChild<FormHistory*>()->isVisible());
}

void TrayIconTest::minimisedDialogsComeBack() {
    Harness harness;
    Form1& form = harness.form();
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    form.Load();
    form.show();
    harness.Find<QAction>("setting")->trigger();
    harness.Find<QAction>("info")->trigger();
    QPointer<FormSetting> dialog = form.settingsDialog();
    QPointer<About> about = form.aboutBox();

    // Minimised, as a window manager minimises them with the main window.
    for (QWidget* shown :
         {static_cast<QWidget*>(dialog.data()), static_cast<QWidget*>(about.data())})
        shown->setWindowState(Qt::WindowMinimized);
    harness.Find<QAction>("setting")->trigger();
    QVERIFY(!dialog->isMinimized() && dialog->isVisible());
    harness.Find<QAction>("info")->trigger();
    QVERIFY(!about->isMinimized() && about->isVisible());

    // The main window hidden in the tray with both dialogs minimised: Restore brings all back.
    dialog->setWindowState(Qt::WindowMinimized);
    about->setWindowState(Qt::WindowMinimized);
    form.hide();
    form.tray().mPopupSys().findChild<QAction*>("mPopRestore")->trigger();
    QVERIFY(form.isVisible());
    QVERIFY(!dialog->isMinimized() && dialog->isVisible());
    QVERIFY(!about->isMinimized() && about->isVisible());
}

void TrayIconTest::sendingBeforeAnySnapshot() {
    Harness harness;
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    harness.form().Load();
    harness.form().show();
    QTest::mouseClick(harness.Find<QPushButton>("CommandEnvoi"), Qt::LeftButton);
    QTRY_VERIFY(harness.Find<QLineEdit>("Text20")->text().startsWith("Erreur URL at "));
    QCOMPARE(harness.Find<QPlainTextEdit>("Text21")->toPlainText(), QStringLiteral("-------"));
    QCOMPARE(harness.Find<QLineEdit>("Text22")->text(), QStringLiteral("-------"));
    QTRY_VERIFY(!ProgressFill(harness)->isVisible());
}

void TrayIconTest::sendNowFromTheWindow_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("the menu bar") << false;
    QTest::newRow("Ctrl+Return") << true;
}

// A desktop without a tray checks its set-up at once from the window: "Send" in the menu
// bar, or its key, reads the station and sends, as the tray's "Send now" does.
void TrayIconTest::sendNowFromTheWindow() {
    QFETCH(bool, byKeyboard);
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    test_support::Answer answer;
    answer.body = "success";
    server.setAnswer(answer);
    Harness harness;
    SendTo(harness, server);
    Form1& form = harness.form();
    form.Load(Form1::TrayStart::AfterFirstPaint);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QAction* send = harness.Find<QAction>("sendNow");
    QVERIFY(send && send->isEnabled());
    QCOMPARE(send->text(), QStringLiteral("Se&nd"));
    QVERIFY(send->toolTip().contains(send->shortcut().toString(QKeySequence::NativeText)));
    // The warning about the hand-written settings file answered first: the key goes to
    // the window, not to a box that blocks it.
    if (auto* box = form.findChild<QMessageBox*>(QStringLiteral("PlainSecretReadable")))
        box->button(QMessageBox::Ok)->click();
    if (byKeyboard)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    else
        send->trigger();
    QTRY_COMPARE(server.requests().size(), 1);
    const QByteArray sent = server.requests()[0].target;
    QVERIFY2(sent.contains("ID=ITEST42&") && sent.contains("&dateutc=2"), sent.constData());
    QTRY_COMPARE(harness.Find<QLineEdit>("Text22")->text(), QStringLiteral("success"));
}

// --demo never passes for a real station: the title, every status line and the tray tip
// say it is the demo and that nothing is sent, and nothing reaches the server.
void TrayIconTest::theDemoSaysItIsOne() {
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    Harness harness(true);
    SendTo(harness, server);
    Form1& form = harness.form();
    form.Load();
    QCOMPARE(form.windowTitle(), QStringLiteral(" Morvent demo, nothing sent"));
    QVERIFY2(form.tray().icon().toolTip().startsWith(
                 "Morvent demo: a sample station, nothing is sent\n"),
             qPrintable(form.tray().icon().toolTip()));
    form.SendNow();
    auto* status = harness.Find<QLineEdit>("Text20");
    QTRY_VERIFY(status->text() != QStringLiteral("Info"));
    QVERIFY2(status->text().startsWith("Demo") && status->text().contains("nothing sent"),
             qPrintable(status->text()));
    // Any other status line gets the words in front, as the demo's first one does.
    emit harness.relay().status(QStringLiteral("a sample station"));
    QCOMPARE(status->text(), QStringLiteral("Demo, nothing sent: a sample station"));
    QVERIFY(server.requests().isEmpty());

    Harness real;
    QCOMPARE(real.form().windowTitle(), QStringLiteral(" Morvent"));
    QVERIFY(!real.form().tray().icon().toolTip().contains("demo"));
}

// The services window opens centred on the main window, inside the screen; moved and
// closed, it opens again where it was, after a restart too (the settings file keeps it).
void TrayIconTest::windowsOpenNearTheMainOneAndWhereTheyWere() {
    Harness harness;
    harness.WriteSettings(CompleteSettings(harness.stationFolder()));
    Form1& form = harness.form();
    form.Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    harness.Find<QAction>("services")->trigger();
    auto* panel = form.findChild<QDialog*>(QStringLiteral("ServicesPanel"));
    QVERIFY(panel && panel->isVisible());
    QVERIFY(screen.contains(QRect(panel->pos(), panel->size())));
    QRect centred(QPoint(0, 0), panel->size());
    centred.moveCenter(form.frameGeometry().center());
    if (screen.contains(centred)) QCOMPARE(panel->pos(), centred.topLeft());

    panel->move(screen.left() + 40, screen.top() + 60);
    panel->close();
    QTRY_VERIFY(!form.findChild<QDialog*>(QStringLiteral("ServicesPanel")));
    const std::string stored = harness.Setting("Windows", "Services");
    QCOMPARE(window_place::ParsePlace(stored)->topLeft(),
             QPoint(screen.left() + 40, screen.top() + 60));
    harness.Find<QAction>("services")->trigger();
    panel = form.findChild<QDialog*>(QStringLiteral("ServicesPanel"));
    QVERIFY(panel);
    QCOMPARE(panel->pos(), QPoint(screen.left() + 40, screen.top() + 60));
}

void TrayIconTest::answerReachesTheReplyBoxes() {
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    test_support::Answer answer;
    answer.body = "success\r\nsecond line";
    server.setAnswer(answer);

    Harness harness;
    SendTo(harness, server);
    harness.form().Load();
    harness.form().show();

    QList<int> fills;  // the strip's filled width at each step, in pixels
    connect(&harness.relay(), &relay::Relay::progress, this,
            [&] { fills << ProgressFill(harness)->width(); });
    QTest::mouseClick(harness.Find<QPushButton>("CdeLire"), Qt::LeftButton);
    QTest::mouseClick(harness.Find<QPushButton>("CommandEnvoi"), Qt::LeftButton);

    QTRY_COMPARE(harness.Find<QLineEdit>("Text22")->text(), QStringLiteral("success"));
    QCOMPARE(harness.Find<QPlainTextEdit>("Text21")->toPlainText(),
             QStringLiteral("success\nsecond line"));
    QVERIFY(harness.Find<QLineEdit>("Text20")->text().startsWith("Request OK at "));
    const int inner = harness.Find<QFrame>("Picture1")->contentsRect().width();
    QCOMPARE(fills, (QList<int>{inner / 3, inner * 2 / 3, inner}));
    QVERIFY(ProgressFill(harness)->isVisible());
    QTRY_VERIFY(!ProgressFill(harness)->isVisible());
    QCOMPARE(server.requests().size(), 1);
}

void TrayIconTest::brokenAnswerShowsTheWindow() {
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    test_support::Answer answer;
    answer.body = QByteArray(4000, 'a');
    answer.closeAfterBytes = 100;
    server.setAnswer(answer);

    Harness harness;
    SendTo(harness, server);
    harness.form().Load();
    harness.relay().Lire();
    harness.form().hide();
    harness.Find<QPushButton>("CommandEnvoi")->click();
    QTRY_COMPARE(harness.Find<QLineEdit>("Text20")->text(), QStringLiteral("File Error"));
    QVERIFY(harness.form().isVisible());
}

void TrayIconTest::heartbeat() {
    Harness harness;
    auto colour = [&] {
        return harness.Find<QWidget>("Picture3")->palette().color(QPalette::Window);
    };
    QCOMPARE(colour(), QColor(64, 0, 0));
    harness.form().show();
    harness.relay().Tick();
    QCOMPARE(colour(), QColor(255, 0, 0));
    harness.relay().Tick();
    QCOMPARE(colour(), QColor(64, 0, 0));
    // Hidden in the tray, nothing is repainted; shown again, the next tick catches up.
    harness.form().hide();
    harness.relay().Tick();
    QCOMPARE(colour(), QColor(64, 0, 0));
    harness.form().show();
    harness.relay().Tick();
    QCOMPARE(colour(), QColor::fromRgb(harness.relay().heartbeatColour()));
}

void TrayIconTest::healthInTipAndIcons_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("alert");
    const QString refusedTip =
        "Morvent\nRed mark: a service's last try was not accepted\nRefused at 12:00: " +
        QString::fromLatin1(kWrongPassword) + "; next try at 13:00";
    QTest::newRow("accepted")
        << 200 << QByteArray("success\n")
        << QStringLiteral(
               "Morvent\nNo red mark: no service needs you\nLast upload accepted at 12:00")
        << false;
    QTest::newRow("refused by status") << 401 << kWrongPassword << refusedTip << true;
    QTest::newRow("refused in words") << 200 << kWrongPassword << refusedTip << true;
    QTest::newRow("failing") << 503 << QByteArray("busy")
                             << QStringLiteral(
                                    "Morvent\nRed mark: a service's last try was not "
                                    "accepted\nFailing since 12:00: HTTP 503")
                             << true;
}

void TrayIconTest::healthInTipAndIcons() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, tip);
    QFETCH(bool, alert);
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    test_support::Answer answer;
    answer.status = status;
    answer.body = body;
    server.setAnswer(answer);

    Harness harness;
    SendTo(harness, server);
    harness.relay().setRetryDelay(std::chrono::minutes(10));  // one try is enough here
    Form1& form = harness.form();
    form.Load();
    form.show();
    QSystemTrayIcon& icon = form.tray().icon();
    QCOMPARE(icon.toolTip(),
             QStringLiteral("Morvent\nNo red mark: no service needs you\nNothing sent yet"));
    QVERIFY(SamePicture(icon.icon(), MorventIcon()));
    QVERIFY(SamePicture(form.windowIcon(), MorventIcon()));

    QTest::mouseClick(harness.Find<QPushButton>("CdeLire"), Qt::LeftButton);
    QTest::mouseClick(harness.Find<QPushButton>("CommandEnvoi"), Qt::LeftButton);
    QTRY_COMPARE(icon.toolTip(), tip);
    QCOMPARE(SamePicture(icon.icon(), MorventAlertIcon()), alert);
    QCOMPARE(SamePicture(icon.icon(), MorventIcon()), !alert);
    QCOMPARE(SamePicture(form.windowIcon(), MorventAlertIcon()), alert);
    QCOMPARE(server.requests().size(), 1);
}

void TrayIconTest::alertMarkGoesOnAcceptance() {
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    test_support::Answer refused;
    refused.status = 401;
    refused.body = kWrongPassword;
    server.queueAnswer(refused);  // then "success", the server's default answer

    Harness harness;
    SendTo(harness, server);
    Form1& form = harness.form();
    form.Load();
    QSignalSpy notices(&harness.relay(), &relay::Relay::notify);
    QSystemTrayIcon& icon = form.tray().icon();
    harness.relay().Lire();
    harness.Find<QPushButton>("CommandEnvoi")->click();
    QTRY_VERIFY(
        icon.toolTip().startsWith("Morvent\nRed mark: a service's last try was not "
                                  "accepted\nRefused at 12:00: INVALIDPASSWORDID"));
    QVERIFY(SamePicture(form.windowIcon(), MorventAlertIcon()));
    QCOMPARE(notices.size(), 1);

    harness.Find<QPushButton>("CommandEnvoi")->click();
    QTRY_COMPARE(icon.toolTip(),
                 QStringLiteral(
                     "Morvent\nNo red mark: no service needs you\nLast upload accepted at 12:00"));
    QVERIFY(SamePicture(icon.icon(), MorventIcon()));
    QVERIFY(SamePicture(form.windowIcon(), MorventIcon()));
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices[1].at(0).toString(), QStringLiteral("Morvent: uploads accepted again"));
}

// "Sending" without station data: nothing reaches the server, the status line and the tip
// say so and why, the icon carries the alert mark.
void TrayIconTest::noStationDataInStatusAndTip() {
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    Harness harness;
    SendTo(harness, server);
    QFile::remove(harness.stationFolder() + "/currdat.lst");
    Form1& form = harness.form();
    form.Load();
    harness.relay().Lire();
    harness.Find<QPushButton>("CommandEnvoi")->click();
    QVERIFY(harness.Find<QLineEdit>("Text20")->text().startsWith("No station data at "));
    QCOMPARE(form.tray().icon().toolTip(),
             "Morvent\nRed mark: a service's last try was not accepted\nFailing since 12:00: "
             "currdat.lst not found in " +
                 harness.stationFolder());
    QVERIFY(SamePicture(form.windowIcon(), MorventAlertIcon()));
    QCOMPARE(server.requests().size(), 0);
}

// A 200 answer with these words.
test_support::Answer Saying(const QByteArray& body) {
    test_support::Answer answer;
    answer.body = body;
    return answer;
}

// Settings that send to three local servers, PWSweather's host with pwsHostTail after it.
SettingsContent ThreeServices(Harness& harness, const test_support::TestHttpServer& wu,
                              const test_support::TestHttpServer& pws,
                              const test_support::TestHttpServer& wow,
                              const std::string& pwsHostTail) {
    SettingsContent settings = CompleteSettings(harness.stationFolder());
    settings["Morvent"]["UploadScheme"] = "http";
    settings["Morvent"]["UploadHost"] = "127.0.0.1:" + std::to_string(wu.port());
    settings["PWSweather"] = {{"ID", "PWS7"},
                              {"PASSWORD", "pw"},
                              {"UploadScheme", "http"},
                              {"UploadHost", "127.0.0.1:" + std::to_string(pws.port()) + pwsHostTail}};
    settings["WOW"] = {{"siteid", "site"},
                       {"siteAuthenticationKey", "123456"},
                       {"UploadScheme", "http"},
                       {"UploadHost", "127.0.0.1:" + std::to_string(wow.port())}};
    return settings;
}

void TrayIconTest::oneTipLinePerService() {
    test_support::TestHttpServer wu, pws, wow;
    QVERIFY(wu.listen() && pws.listen() && wow.listen());
    test_support::Answer logged;
    logged.body = "<html>Data Logged and posted</html>";
    pws.setAnswer(logged);
    test_support::Answer badKey;
    badKey.status = 403;
    badKey.body = "";
    wow.setAnswer(badKey);

    Harness harness;
    SendTo(harness, wu);
    harness.WriteSettings(ThreeServices(harness, wu, pws, wow, ""));
    Form1& form = harness.form();
    form.Load();
    QSignalSpy notices(&harness.relay(), &relay::Relay::notify);
    QSystemTrayIcon& icon = form.tray().icon();
    QCOMPARE(icon.toolTip(),
             QStringLiteral("Morvent\nNo red mark: no service needs you\nWU: Nothing sent yet\n"
                            "PWSweather: Nothing sent yet\nWOW: Nothing sent yet"));
    harness.relay().Lire();
    harness.Find<QPushButton>("CommandEnvoi")->click();
    QTRY_COMPARE(icon.toolTip(), QStringLiteral("Morvent\nRed mark: a service's last try was not "
                                                "accepted\nWU: Last upload accepted at 12:00\n"
                                                "PWSweather: Last upload accepted at 12:00\n"
                                                "WOW: Refused at 12:00: HTTP 403; next try at 13:00"));
    QVERIFY(SamePicture(icon.icon(), MorventAlertIcon()));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].at(0).toString(), QStringLiteral("Morvent: WOW uploads failing"));
    // The window's boxes and status line stay Weather Underground's.
    QCOMPARE(harness.Find<QLineEdit>("Text22")->text(), QStringLiteral("success"));
    QCOMPARE(wu.requests().size(), 1);
    QCOMPARE(pws.requests().size(), 1);
    QCOMPARE(wow.requests().size(), 1);
}

// "Send now" in the tray menu sends as "Sending" does; "Settings..." brings the dialog up;
// the services window shows one line per service that is on and the chosen one's answer.
void TrayIconTest::trayMenuSendsAndTheServicesWindowShowsEachService() {
    test_support::TestHttpServer wu, pws, wow;
    QVERIFY(wu.listen() && pws.listen() && wow.listen());
    pws.setAnswer(Saying("Error: invalid station ID"));
    wow.setAnswer(Saying("{}"));
    Harness harness;
    SendTo(harness, wu);
    harness.WriteSettings(ThreeServices(harness, wu, pws, wow, ""));
    Form1& form = harness.form();
    form.Load();
    harness.relay().Lire();
    form.tray().mPopupSys().findChild<QAction*>("mPopSend")->trigger();
    QTRY_COMPARE(wow.requests().size(), 1);
    QTRY_COMPARE(pws.requests().size(), 1);
    QTRY_COMPARE(wu.requests().size(), 1);
    QTRY_VERIFY(form.tray().icon().toolTip().contains("WOW: Last upload accepted"));
    QTRY_VERIFY(form.tray().icon().toolTip().contains("WU: Last upload accepted"));
    QTRY_VERIFY(form.tray().icon().toolTip().contains("PWSweather: Refused"));

    harness.Find<QAction>("services")->trigger();
    auto* panel = form.findChild<QDialog*>(QStringLiteral("ServicesPanel"));
    QVERIFY(panel && panel->isVisible());
    auto* lines = panel->findChild<QListWidget*>(QStringLiteral("ServiceLines"));
    QVERIFY(lines);
    QStringList shown;
    for (int row = 0; row < lines->count(); ++row) shown << lines->item(row)->text();
    QCOMPARE(shown,
             (QStringList{"WU: Last upload accepted at 12:00",
                          "PWSweather: Refused at 12:00: Error: invalid station ID; next try at 13:00 (check the "
                          "PWSweather station ID and the PWSweather password)",
                          "WOW: Last upload accepted at 12:00"}));
    QCOMPARE(lines->item(1)->toolTip(), QStringLiteral("refused since 12:00"));
    // The refusal's long line wraps inside the list, in full: no part of it out of sight.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    const QRect refusal = lines->visualItemRect(lines->item(1));
    const int lineHeight = lines->fontMetrics().height();
    QVERIFY2(refusal.height() >= 2 * lineHeight, qPrintable(QString::number(refusal.height())));
    QVERIFY(refusal.right() <= lines->viewport()->width());
    QCOMPARE(lines->visualItemRect(lines->item(0)).height() < 2 * lineHeight, true);
    QVERIFY(!lines->horizontalScrollBar()->isVisible());
    lines->setCurrentRow(1);
    QCOMPARE(panel->findChild<QPlainTextEdit*>(QStringLiteral("LastAnswer"))->toPlainText(),
             QStringLiteral("Error: invalid station ID"));
    lines->setCurrentRow(2);
    QCOMPARE(panel->findChild<QPlainTextEdit*>(QStringLiteral("LastAnswer"))->toPlainText(),
             QStringLiteral("{}"));

    form.tray().mPopupSys().findChild<QAction*>("mPopSettings")->trigger();
    QTRY_VERIFY(form.settingsDialog() && form.settingsDialog()->isVisible());
}

// The window names the refused key at start; that service gets nothing, the others send.
void TrayIconTest::aHostRefusedForOneServiceIsSaidWhileTheOthersSend() {
    test_support::TestHttpServer wu, pws, wow;
    QVERIFY(wu.listen() && pws.listen() && wow.listen());
    wow.setAnswer(Saying("{}"));
    Harness harness;
    SendTo(harness, wu);
    harness.WriteSettings(ThreeServices(harness, wu, pws, wow, "/x?a="));
    Form1& form = harness.form();
    form.Load();
    QMessageBox* box = form.findChild<QMessageBox*>(QStringLiteral("SettingRefused"));
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("PWSweather/UploadHost: ")),
             qPrintable(box->text()));
    box->close();
    harness.relay().Lire();
    harness.Find<QPushButton>("CommandEnvoi")->click();
    QSystemTrayIcon& icon = form.tray().icon();
    QTRY_VERIFY(icon.toolTip().contains(QStringLiteral("WOW: Last upload accepted at 12:00")));
    QTRY_VERIFY(icon.toolTip().contains(QStringLiteral("WU: Last upload accepted at 12:00")));
    QVERIFY2(icon.toolTip().contains(
                 QStringLiteral("PWSweather: Failing since 12:00: PWSweather/UploadHost: ")),
             qPrintable(icon.toolTip()));
    QCOMPARE(wu.requests().size(), 1);
    QCOMPARE(wow.requests().size(), 1);
    QCOMPARE(pws.requests().size(), 0);
    // The window's status line stays Weather Underground's.
    QVERIFY(harness.Find<QLineEdit>("Text20")->text().startsWith("Request OK at "));
}

int RunTrayIconTests(int argc, char** argv) {
    TrayIconTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace form1_test

#include "tray_icon_test.moc"
