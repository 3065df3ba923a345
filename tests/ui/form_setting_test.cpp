// The settings dialog with real widgets, a real settings file in a temporary folder and
// real message boxes answered by clicking their buttons.
#include "form_setting.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "ini_file.h"
#include "password_protection.h"
#include "profile_files.h"
#include "relay.h"
#include "settings_keys.h"

namespace {

class FixedClock : public wall_clock::Clock {
  public:
    wall_clock::TimeOfDay UtcTimeOfDay() override { return {12, 0, 0}; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return {14, 0, 0}; }
    std::int64_t NowUtcSeconds() override { return 1'700'000'000; }
};

std::string Str(const QString& text) { return text.toStdString(); }

// Empties a box the way a user does: select all, then Backspace.
void EmptyByKeys(QWidget* box) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
}

void Retype(QWidget* box, const QString& text) {
    EmptyByKeys(box);
    QTest::keyClicks(box, text);
}

}  // namespace

class FormSettingTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void layoutFollowsTheDesign_data();
    void layoutFollowsTheDesign();
    void firstStartAsksForEverything();
    void knownSettingsEnableOkAtOnce();
    void checkFieldsNeverDisablesOk_data();
    void checkFieldsNeverDisablesOk();
    void focusMovesInTheDesignedOrder();
    void enterAndEscapeDoNothing();
    void cancelAndCloseBoxWriteNothing_data();
    void cancelAndCloseBoxWriteNothing();
    void answerNoWritesNothingButRequestsInit();
    void answerYesWritesTheFourValues();
    void plainPasswordOfAnOlderFileBecomesProtected();
    void typedFolder_data();
    void typedFolder();
    void pastedTextKeepsToOneLine_data();
    void pastedTextKeepsToOneLine();
    void unchangedValuesKeepTheirBytes();
    void editedValuesAreWrittenAsTyped();
    void boxesHaveTheirOwnSpokenNames();
    void pathButtonTakesTheChoosersAnswer_data();
    void pathButtonTakesTheChoosersAnswer();
    void theDesktopChooserIsOpenedNotRun_data();
    void theDesktopChooserIsOpenedNotRun();
    void intervalIsChecked_data();
    void intervalIsChecked();
    void intervalTakesFourCharacters();
    void failedWriteKeepsTheDialog_data();
    void failedWriteKeepsTheDialog();
    void folderTooLongToReadBackIsRefused();
    void servicesAreSetUpInTheirOwnDialog();
    void cwopAndMqttAskWhatTheyNeed();
    void historyDaysAndCatchUpHoursAreSetThere();
    void statusPageIsSetThere();
    void anEmptiedIdOrPasswordIsRefused_data();
    void anEmptiedIdOrPasswordIsRefused();

  private:
    void MakeRelay(const profile_files::Places& places);
    void SetKnownSettings();
    // The settings dialog with known settings, then its "Services..." dialog.
    QDialog* OpenServices();
    FormSetting* OpenDialog();
    template <typename W>
    W* Child(const char* name) {
        return dialog_ ? dialog_->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    QMessageBox* Box(const char* name);
    bool Answer(const char* name, QMessageBox::StandardButton button);
    QString Path() const { return dir_->path(); }
    std::string SettingsFile() const { return profile_files::SettingsFilePath(relay_->places()); }
    std::optional<std::string> FileBytes() const { return ini::ReadFileBytes(SettingsFile()); }
    std::string StoredValue(const settings_keys::Key& key) const {
        return ini::FindValue(FileBytes().value_or(""), key.section, key.name);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    FixedClock clock_;
    std::unique_ptr<relay::Relay> relay_;
    QPointer<FormSetting> dialog_;
    std::unique_ptr<QSignalSpy> initSpy_;
    QStringList chooserStarts_;
    QStringList chooserTitles_;
    QList<QWidget*> chooserOwners_;
    QString chooserAnswer_;
};

void FormSettingTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    MakeRelay({Str(Path()), "morvent", Str(Path() + "/keys"), ""});
    chooserTitles_.clear();
    chooserStarts_.clear();
    chooserOwners_.clear();
    chooserAnswer_.clear();
}

void FormSettingTest::cleanup() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "NoCurrdatYet") window->close();
    initSpy_.reset();
    delete dialog_.data();
    relay_.reset();
    dir_.reset();
}

void FormSettingTest::MakeRelay(const profile_files::Places& places) {
    delete dialog_.data();
    relay_ = std::make_unique<relay::Relay>(places, clock_);
}

void FormSettingTest::SetKnownSettings() {
    // As the running relay knows them: loaded from its settings file, which is then as it
    // was, so that what the dialog writes is all that changes in it.
    const std::optional<std::string> before = FileBytes();
    const std::string folder = Str(Path() + "/station");
    const profile_files::CfgEntry known[] = {{settings_keys::ID, "KSTATION7"},
                                             {settings_keys::PASSWORD, "pa55word"},
                                             {settings_keys::TInterval, "10"},
                                             {settings_keys::Pathcurrdat, folder}};
    QVERIFY(profile_files::WriteCfgAll(relay_->places(), known).ok);
    relay_->LoadSettings();
    QFile file(QFile::decodeName(profile_files::SettingsFilePath(relay_->places()).c_str()));
    if (!before) {
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(before->data(), static_cast<qint64>(before->size())),
                 static_cast<qint64>(before->size()));
    }
}

FormSetting* FormSettingTest::OpenDialog() {
    dialog_ = new FormSetting(*relay_);
    dialog_->setFolderBrowser([this](const QString& title, const QString& start, QWidget* owner,
                                     const folder_chooser::Chosen& chosen) {
        chooserStarts_ << start;
        chooserTitles_ << title;
        chooserOwners_ << owner;
        chosen(chooserAnswer_);
    });
    initSpy_ = std::make_unique<QSignalSpy>(dialog_.data(), &FormSetting::initRequested);
    dialog_->show();
    if (!QTest::qWaitForWindowExposed(dialog_)) qWarning("settings dialog not exposed");
    return dialog_;
}

QMessageBox* FormSettingTest::Box(const char* name) {
    if (!dialog_) return nullptr;
    for (QMessageBox* box : dialog_->findChildren<QMessageBox*>(QString::fromLatin1(name)))
        if (box->isVisible()) return box;
    return nullptr;
}

bool FormSettingTest::Answer(const char* name, QMessageBox::StandardButton button) {
    QMessageBox* box = Box(name);
    if (!box || !box->button(button)) return false;
    box->button(button)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void FormSettingTest::anEmptiedIdOrPasswordIsRefused_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("ID") << "TextID";
    QTest::newRow("password") << "TextPass";
}

// OK stays enabled once on, but an emptied ID or password is never saved (and then sent as
// "ID=&PASSWORD="): OK says so and the dialog stays.
void FormSettingTest::anEmptiedIdOrPasswordIsRefused() {
    QFETCH(QString, box);
    SetKnownSettings();
    OpenDialog();
    EmptyByKeys(dialog_->findChild<QLineEdit*>(box));
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QMessageBox* refused = Box("CredentialsRefused");
    QVERIFY(refused);
    QCOMPARE(refused->text(), QStringLiteral("Enter the station ID and the password the service issued."));
    QVERIFY(!Box("RestartQuestion"));
    QVERIFY(Answer("CredentialsRefused", QMessageBox::Ok));
    QVERIFY(dialog_ && dialog_->isVisible());
    QVERIFY(!FileBytes());
}

// "Services..." opens a dialog of its own: a switch, the credentials as each service names
// them (the secret masked) and its own interval; OK refuses a service switched on without
// its credentials, then saves all in one go and the relay sends to them at once.
QDialog* FormSettingTest::OpenServices() {
    SetKnownSettings();
    OpenDialog();
    Child<QPushButton>("CommandServices")->click();
    return dialog_->findChild<QDialog*>(QStringLiteral("FormServices"));
}

template <typename W>
W* In(QWidget* dialog, const char* name) {
    return dialog->findChild<W*>(QString::fromLatin1(name));
}

void FormSettingTest::servicesAreSetUpInTheirOwnDialog() {
    QDialog* services = OpenServices();
    QVERIFY(services && services->isVisible());
    const auto box = [services](const char* name) { return In<QLineEdit>(services, name); };
    const auto check = [services](const char* name) { return In<QCheckBox>(services, name); };
    QVERIFY(check("PWSweatherEnabled") && !check("PWSweatherEnabled")->isChecked());
    QCOMPARE(box("PWSweatherSecret")->echoMode(), QLineEdit::Password);
    QCOMPARE(box("WOWSecret")->echoMode(), QLineEdit::Password);
    QVERIFY(box("WOWInterval") && box("PWSweatherInterval"));
    QCOMPARE(box("WOWID")->accessibleName(), QStringLiteral("the Met Office WOW WOW site ID"));
    check("PWSweatherEnabled")->setChecked(true);
    QTest::keyClicks(box("PWSweatherID"), QStringLiteral("PWS9"));
    check("WOWEnabled")->setChecked(true);
    QTest::keyClicks(box("WOWID"), QStringLiteral("site-4"));
    services->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
    // PWSweather has no password yet: nothing is written, the dialog stays.
    auto* refused = services->findChild<QMessageBox*>(QStringLiteral("ServicesRefused"));
    QVERIFY(refused && refused->isVisible());
    QVERIFY2(refused->text().contains(QStringLiteral("PWSweather password")),
             qPrintable(refused->text()));
    refused->button(QMessageBox::Ok)->click();
    QVERIFY(!FileBytes() || StoredValue(settings_keys::PwsweatherID).empty());
    box("PWSweatherSecret")->setText(QStringLiteral("p\u00e4ss"));
    QTest::keyClicks(box("WOWSecret"), QStringLiteral("246810"));
    QTest::keyClicks(box("WOWInterval"), QStringLiteral("10"));
    services->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
    QTRY_VERIFY(!services->isVisible());
    QCOMPARE(StoredValue(settings_keys::PwsweatherID), std::string("PWS9"));
    QCOMPARE(StoredValue(settings_keys::PwsweatherEnabled), std::string("1"));
    QVERIFY(StoredValue(settings_keys::PwsweatherPASSWORD).starts_with(password_protection::kMarker));
    QCOMPARE(profile_files::ReadCfg(relay_->places(), settings_keys::PwsweatherPASSWORD),
             std::string("p\xc3\xa4ss"));
    QCOMPARE(StoredValue(settings_keys::WowInterval), std::string("10"));
    QVERIFY(relay_->services()[1]->enabled());
    QVERIFY(relay_->services()[2]->enabled());
    QVERIFY(relay_->healthLine().contains(QStringLiteral("PWSweather: Nothing sent yet")));
}

// CWOP's position and MQTT's broker are asked in the same dialog, checked as a send checks
// them: a latitude off the globe or no broker is refused before anything is written.
void FormSettingTest::cwopAndMqttAskWhatTheyNeed() {
    QDialog* services = OpenServices();
    QVERIFY(services && services->isVisible());
    const auto box = [services](const char* name) { return In<QLineEdit>(services, name); };
    const auto check = [services](const char* name) { return In<QCheckBox>(services, name); };
    const auto ok = [services] {
        services->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
    };
    const auto refusal = [services]() -> QString {
        // The one shown: an earlier one may wait for its deletion.
        for (auto* refused :
             services->findChildren<QMessageBox*>(QStringLiteral("ServicesRefused"))) {
            if (!refused->isVisible()) continue;
            const QString text = refused->text();
            refused->button(QMessageBox::Ok)->click();
            return text;
        }
        return QString();
    };
    for (const char* name : {"CWOPID", "CWOPLatitude", "CWOPLongitude", "CWOPInterval",
                             "MQTTBroker", "MQTTScheme", "MQTTUser", "MQTTSecret", "MQTTID",
                             "MQTTCaFile", "MQTTDiscoveryPrefix", "MQTTInterval"})
        QVERIFY2(box(name), name);
    QCOMPARE(box("MQTTSecret")->echoMode(), QLineEdit::Password);
    QCOMPARE(box("MQTTID")->placeholderText(), QStringLiteral("morvent/weather"));
    QCOMPARE(box("CWOPInterval")->placeholderText(), QStringLiteral("5"));
    QCOMPARE(box("CWOPLatitude")->accessibleName(),
             QStringLiteral("CWOP Latitude in degrees (north positive)"));
    check("CWOPEnabled")->setChecked(true);
    QTest::keyClicks(box("CWOPID"), QStringLiteral("CW1234"));
    QTest::keyClicks(box("CWOPLatitude"), QStringLiteral("95"));
    QTest::keyClicks(box("CWOPLongitude"), QStringLiteral("-0.0015"));
    ok();
    // Shown at once by OK, as a window-modal box.
    QString text = refusal();
    QVERIFY2(text.contains(QStringLiteral("from -90 to 90")), qPrintable(text));
    box("CWOPLatitude")->setText(QStringLiteral("51.4779"));
    check("MQTTEnabled")->setChecked(true);
    ok();
    text = refusal();
    QVERIFY2(text.contains(QStringLiteral("enter the MQTT broker")), qPrintable(text));
    QTest::keyClicks(box("MQTTBroker"), QStringLiteral("127.0.0.1:1883"));
    QTest::keyClicks(box("MQTTSecret"), QStringLiteral("mq-pass"));
    ok();
    QTRY_VERIFY(!services->isVisible());
    QCOMPARE(StoredValue(settings_keys::CwopLatitude), std::string("51.4779"));
    QCOMPARE(StoredValue(settings_keys::MqttBroker), std::string("127.0.0.1:1883"));
    QVERIFY(StoredValue(settings_keys::MqttPassword).starts_with(password_protection::kMarker));
    QCOMPARE(StoredValue(settings_keys::MqttTopic), std::string());  // empty: the default
    QVERIFY(relay_->services()[6]->enabled());
    QVERIFY(relay_->services()[7]->enabled());
    QVERIFY(relay_->healthLine().contains(QStringLiteral("CWOP: Nothing sent yet")));
}

// The history's two settings: empty is the default, a number out of bounds is refused.
void FormSettingTest::historyDaysAndCatchUpHoursAreSetThere() {
    QDialog* services = OpenServices();
    QVERIFY(services);
    QLineEdit* days = In<QLineEdit>(services, "HistoryDays");
    QLineEdit* hours = In<QLineEdit>(services, "CatchUpHours");
    QVERIFY(days && hours);
    QCOMPARE(days->placeholderText(), QStringLiteral("7"));
    QCOMPARE(hours->placeholderText(), QStringLiteral("24"));
    QCOMPARE(hours->accessibleName(),
             QStringLiteral("History Hours of missed observations sent again (0: off)"));
    QTest::keyClicks(days, QStringLiteral("0"));
    QTest::keyClicks(hours, QStringLiteral("0"));
    services->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
    auto* refused = services->findChild<QMessageBox*>(QStringLiteral("ServicesRefused"));
    QVERIFY(refused && refused->isVisible());
    QVERIFY2(refused->text().contains(QStringLiteral("from 1 to 3660")), qPrintable(refused->text()));
    refused->button(QMessageBox::Ok)->click();
    days->setText(QStringLiteral("30"));
    services->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
    QTRY_VERIFY(!services->isVisible());
    QCOMPARE(StoredValue(settings_keys::HistoryDays), std::string("30"));
    QCOMPARE(StoredValue(settings_keys::CatchUpHours), std::string("0"));
}

// The status page: an address that is none is refused, so is one beyond this machine
// without a login; its password is masked and stored protected.
void FormSettingTest::statusPageIsSetThere() {
    QDialog* services = OpenServices();
    QVERIFY(services);
    QLineEdit* listen = In<QLineEdit>(services, "WebListen");
    QLineEdit* user = In<QLineEdit>(services, "WebUser");
    QLineEdit* password = In<QLineEdit>(services, "WebPassword");
    QVERIFY(listen && user && password && In<QLineEdit>(services, "WebCertificate") &&
            In<QLineEdit>(services, "WebKey"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(listen->placeholderText(), QStringLiteral("none"));
    const auto refusedWith = [services](const char* words) {
        services->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
        auto* refused = services->findChild<QMessageBox*>(QStringLiteral("ServicesRefused"));
        if (!refused || !refused->isVisible() || !refused->text().contains(QLatin1String(words)))
            return false;
        refused->button(QMessageBox::Ok)->click();
        delete refused;
        return true;
    };
    QTest::keyClicks(listen, QStringLiteral("my-pi:8080"));
    QVERIFY(refusedWith("is no IP address"));
    listen->setText(QStringLiteral("0.0.0.0:8080"));
    QVERIFY(refusedWith("set [Web] User and Password"));
    QTest::keyClicks(user, QStringLiteral("owner"));
    QTest::keyClicks(password, QStringLiteral("Page-Pass-31"));
    services->findChild<QPushButton*>(QStringLiteral("ServicesOK"))->click();
    QTRY_VERIFY(!services->isVisible());
    QCOMPARE(StoredValue(settings_keys::WebListen), std::string("0.0.0.0:8080"));
    QCOMPARE(StoredValue(settings_keys::WebUser), std::string("owner"));
    QCOMPARE(profile_files::ReadCfg(relay_->places(), settings_keys::WebPassword),
             std::string("Page-Pass-31"));
    QVERIFY(FileBytes().value_or("").find("Page-Pass-31") == std::string::npos);
}

void FormSettingTest::layoutFollowsTheDesign_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    const QString top = QStringLiteral("FormSetting");
    QTest::newRow("Frame1") << "Frame1" << top << QRect(120, 120, 3015, 1335) << "WUnderground";
    QTest::newRow("Label1") << "Label1"
                            << "Frame1" << QRect(600, 400, 255, 255) << "ID";
    QTest::newRow("TextID") << "TextID"
                            << "Frame1" << QRect(960, 360, 1815, 285) << "";
    QTest::newRow("Label2") << "Label2"
                            << "Frame1" << QRect(120, 860, 735, 255) << "PassWord";
    QTest::newRow("TextPass") << "TextPass"
                              << "Frame1" << QRect(960, 840, 1815, 285) << "";
    QTest::newRow("Frame2") << "Frame2" << top << QRect(3240, 120, 2055, 1335) << "Timer";
    QTest::newRow("Label3") << "Label3"
                            << "Frame2" << QRect(240, 480, 615, 255) << "Interval";
    QTest::newRow("Textinterval") << "Textinterval"
                                  << "Frame2" << QRect(840, 480, 495, 285) << "";
    QTest::newRow("Label4") << "Label4"
                            << "Frame2" << QRect(1440, 480, 255, 255) << "mn";
    QTest::newRow("Frame3") << "Frame3" << top << QRect(240, 1560, 5055, 855) << "currdat.lst Path";
    QTest::newRow("TextChemin") << "TextChemin"
                                << "Frame3" << QRect(120, 240, 3975, 495) << "";
    QTest::newRow("CommandPath") << "CommandPath"
                                 << "Frame3" << QRect(4200, 240, 735, 495) << "Path";
    QTest::newRow("CommandOK") << "CommandOK" << top << QRect(1920, 2520, 735, 375) << "OK";
    QTest::newRow("CommandCancel")
        << "CommandCancel" << top << QRect(2880, 2520, 735, 375) << "Cancel";
}

void FormSettingTest::layoutFollowsTheDesign() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    OpenDialog();
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Setting"));
    QCOMPARE(dialog_->size(), QSize(363, 200));
    QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
    QVERIFY(!(dialog_->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(!dialog_->isModal());
    const QPoint offCentre =
        dialog_->geometry().center() - dialog_->screen()->availableGeometry().center();
    // A few pixels of slack for the window frame.
    QVERIFY2(offCentre.manhattanLength() <= 8, "not centred on the screen");

    auto* widget = Child<QWidget>(name.toLatin1().constData());
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    const QRect pixels(qRound(twips.x() / 15.0), qRound(twips.y() / 15.0),
                       qRound(twips.width() / 15.0), qRound(twips.height() / 15.0));
    QCOMPARE(widget->geometry(), pixels);
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) QCOMPARE(frame->title(), caption);
    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), caption);
    if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), caption);
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(box->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(box->maxLength(), name == "Textinterval" ? 4 : 32767);
    }
}

void FormSettingTest::firstStartAsksForEverything() {
    OpenDialog();  // a fresh relay: TInterval "60", everything else empty
    QCOMPARE(Child<QLineEdit>("TextID")->text(), QString());
    QCOMPARE(Child<QLineEdit>("TextPass")->text(), QString());
    QCOMPARE(Child<QLineEdit>("Textinterval")->text(), QStringLiteral("60"));
    QCOMPARE(Child<QPlainTextEdit>("TextChemin")->toPlainText(), QString());
    QPushButton* ok = Child<QPushButton>("CommandOK");
    QVERIFY(!ok->isEnabled());
    QCOMPARE(dialog_->focusWidget(), Child<QWidget>("TextPass"));

    QTest::keyClicks(Child<QLineEdit>("TextID"), "KID");
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(Child<QLineEdit>("TextPass"), "pw");
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(Child<QPlainTextEdit>("TextChemin"), "/somewhere");
    QVERIFY(ok->isEnabled());
}

void FormSettingTest::knownSettingsEnableOkAtOnce() {
    SetKnownSettings();
    OpenDialog();
    QCOMPARE(Child<QLineEdit>("TextID")->text(), QStringLiteral("KSTATION7"));
    QLineEdit* pass = Child<QLineEdit>("TextPass");
    QCOMPARE(pass->text(), QStringLiteral("pa55word"));
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    QCOMPARE(pass->displayText(), QStringLiteral("********"));
    QCOMPARE(Child<QLineEdit>("Textinterval")->text(), QStringLiteral("10"));
    QCOMPARE(Child<QPlainTextEdit>("TextChemin")->toPlainText(), Path() + "/station");
    QVERIFY(Child<QPushButton>("CommandOK")->isEnabled());
    QCOMPARE(dialog_->focusWidget(), Child<QWidget>("CommandOK"));
}

void FormSettingTest::checkFieldsNeverDisablesOk_data() {
    QTest::addColumn<QString>("box");
    for (const char* box : {"TextID", "TextPass", "Textinterval", "TextChemin"})
        QTest::newRow(box) << QString::fromLatin1(box);
}

void FormSettingTest::checkFieldsNeverDisablesOk() {
    QFETCH(QString, box);
    SetKnownSettings();
    OpenDialog();
    QWidget* widget = Child<QWidget>(box.toLatin1().constData());
    EmptyByKeys(widget);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) QCOMPARE(line->text(), QString());
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        QCOMPARE(text->toPlainText(), QString());
    QVERIFY(Child<QPushButton>("CommandOK")->isEnabled());
}

void FormSettingTest::focusMovesInTheDesignedOrder() {
    SetKnownSettings();
    OpenDialog();
    QVERIFY(QTest::qWaitForWindowActive(dialog_));
    // The services button last, after the designed order.
    const char* order[] = {"CommandOK",   "TextPass",        "TextID",   "CommandCancel",
                           "Textinterval", "TextChemin",     "CommandPath",
                           "CommandServices", "CommandOK"};
    QCOMPARE(QApplication::focusWidget(), Child<QWidget>(order[0]));
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(order[i]));
    }
}

void FormSettingTest::enterAndEscapeDoNothing() {
    SetKnownSettings();
    OpenDialog();
    for (const char* name : {"CommandOK", "TextID", "CommandCancel", "TextChemin"}) {
        QWidget* widget = Child<QWidget>(name);
        QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClick(widget, Qt::Key_Escape);
    }
    QTest::keyClick(dialog_, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog_);
    QVERIFY(dialog_->isVisible());
    QVERIFY(!Box("RestartQuestion"));
    QCOMPARE(initSpy_->count(), 0);
}

void FormSettingTest::cancelAndCloseBoxWriteNothing_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void FormSettingTest::cancelAndCloseBoxWriteNothing() {
    QFETCH(bool, byCloseBox);
    SetKnownSettings();
    OpenDialog();
    Retype(Child<QLineEdit>("TextID"), "CHANGED");
    if (byCloseBox)
        dialog_->close();
    else
        QTest::mouseClick(Child<QPushButton>("CommandCancel"), Qt::LeftButton);
    QCOMPARE(initSpy_->count(), 0);
    QTRY_VERIFY(dialog_.isNull());
    QVERIFY(!FileBytes());
    QCOMPARE(relay_->settings().ID, std::string("KSTATION7"));
}

void FormSettingTest::answerNoWritesNothingButRequestsInit() {
    QVERIFY(profile_files::WriteCfg(relay_->places(), settings_keys::ID, "OLDID"));
    const std::optional<std::string> before = FileBytes();
    SetKnownSettings();
    OpenDialog();
    Retype(Child<QLineEdit>("TextID"), "NEWID");
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QMessageBox* question = Box("RestartQuestion");
    QVERIFY(question);
    QCOMPARE(question->text(), QStringLiteral("Restart timer with the new parameters ?"));
    QCOMPARE(question->windowTitle(), QStringLiteral("Morvent 1.02"));
    QCOMPARE(question->icon(), QMessageBox::Question);
    QCOMPARE(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::Yes));
    QVERIFY(Answer("RestartQuestion", QMessageBox::No));
    QCOMPARE(initSpy_->count(), 1);
    QCOMPARE(FileBytes(), before);
    QTRY_VERIFY(dialog_.isNull());
}

void FormSettingTest::answerYesWritesTheFourValues() {
    chooserAnswer_ = Path() + "/weather data";
    OpenDialog();
    QTest::keyClicks(Child<QLineEdit>("TextID"), "KNEW42");
    QTest::keyClicks(Child<QLineEdit>("TextPass"), "s3cr3t!");
    Retype(Child<QLineEdit>("Textinterval"), "5");
    QTest::mouseClick(Child<QPushButton>("CommandPath"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));

    QCOMPARE(initSpy_->count(), 1);
    QCOMPARE(StoredValue(settings_keys::ID), std::string("KNEW42"));
    QCOMPARE(StoredValue(settings_keys::TInterval), std::string("5"));
    QCOMPARE(StoredValue(settings_keys::Pathcurrdat), Str(chooserAnswer_));
    const std::string stored = StoredValue(settings_keys::PASSWORD);
    QVERIFY(stored.starts_with(password_protection::kMarker));
    QVERIFY(FileBytes()->find("s3cr3t!") == std::string::npos);
    QCOMPARE(profile_files::ReadCfg(relay_->places(), settings_keys::PASSWORD),
             std::string("s3cr3t!"));
    QTRY_VERIFY(dialog_.isNull());
}

void FormSettingTest::plainPasswordOfAnOlderFileBecomesProtected() {
    const std::string file = SettingsFile();
    QVERIFY(ini::WriteProfileString(file, "WUnderground", "ID", "KOLD1"));
    QVERIFY(ini::WriteProfileString(file, "WUnderground", "PASSWORD", "plainOld"));
    QVERIFY(ini::WriteProfileString(file, "Morvent", "TInterval", "15"));
    QVERIFY(ini::WriteProfileString(file, "Morvent", "Pathcurrdat", Str(Path())));
    relay_->LoadSettings();
    OpenDialog();
    QCOMPARE(Child<QLineEdit>("TextPass")->text(), QStringLiteral("plainOld"));
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));

    QVERIFY(StoredValue(settings_keys::PASSWORD).starts_with(password_protection::kMarker));
    QVERIFY(FileBytes()->find("plainOld") == std::string::npos);
    QCOMPARE(profile_files::ReadCfg(relay_->places(), settings_keys::PASSWORD),
             std::string("plainOld"));
    QCOMPARE(StoredValue(settings_keys::ID), std::string("KOLD1"));
    QCOMPARE(StoredValue(settings_keys::TInterval), std::string("15"));
}

void FormSettingTest::typedFolder_data() {
    QTest::addColumn<QString>("typed");  // below the test folder; "-" for an empty box
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("holdsCurrdat");
    QTest::newRow("an existing folder") << "/typed" << true << true;
    QTest::newRow("one without currdat.lst yet") << "/typed" << true << false;
    QTest::newRow("pasted with a line break") << "/typed\n" << true << true;
    QTest::newRow("a folder that does not exist") << "/nowhere" << false << false;
    QTest::newRow("a file, not a folder") << "/typed/currdat.lst" << false << true;
    QTest::newRow("empty") << "-" << false << false;
}

void FormSettingTest::typedFolder() {
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(bool, holdsCurrdat);
    QVERIFY(QDir().mkpath(Path() + "/typed"));
    if (holdsCurrdat) {
        QFile currdat(Path() + "/typed/currdat.lst");
        QVERIFY(currdat.open(QIODevice::WriteOnly));
    }
    SetKnownSettings();
    OpenDialog();
    auto* folderBox = Child<QPlainTextEdit>("TextChemin");
    EmptyByKeys(folderBox);
    if (typed.contains('\n')) {
        QGuiApplication::clipboard()->setText(Path() + typed);
        QTest::keyClick(folderBox, Qt::Key_V, Qt::ControlModifier);
    } else if (typed != "-") {
        QTest::keyClicks(folderBox, Path() + typed);
    }
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    if (!taken) {
        QVERIFY(Box("FolderRefused"));
        QVERIFY(!Box("RestartQuestion"));
        QVERIFY(Answer("FolderRefused", QMessageBox::Ok));
        QVERIFY(dialog_ && dialog_->isVisible());
        QCOMPARE(relay_->settings().Pathcurrdat, Str(Path() + "/station"));
        QVERIFY(!FileBytes());
        return;
    }
    // Taken as if chosen with Path: saved on Yes, and in use only from then on.
    QCOMPARE(relay_->settings().Pathcurrdat, Str(Path() + "/station"));
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));
    QCOMPARE(StoredValue(settings_keys::Pathcurrdat), Str(Path() + "/typed"));
    QWidget* note = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "NoCurrdatYet" && window->isVisible() &&
            qobject_cast<QMessageBox*>(window)->text().contains(Path() + "/typed"))
            note = window;
    QCOMPARE(note != nullptr, !holdsCurrdat);
    if (note) {
        QCOMPARE(note->windowModality(), Qt::NonModal);
        note->close();
    }
}

void FormSettingTest::pastedTextKeepsToOneLine_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("password with a line break") << "TextPass"
                                                << "s3cret\n"
                                                << "s3cret";
    QTest::newRow("password with CR LF and blanks") << "TextPass"
                                                    << "  s3 cret \r\n"
                                                    << "s3 cret";
    QTest::newRow("ID over two lines") << "TextID"
                                       << "KST\nATION7\n"
                                       << "KSTATION7";
    QTest::newRow("interval") << "Textinterval"
                              << "15\n"
                              << "15";
}

void FormSettingTest::pastedTextKeepsToOneLine() {
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    OpenDialog();
    auto* line = Child<QLineEdit>(box.toLatin1().constData());
    EmptyByKeys(line);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(line->text(), shown);
    // Typing is left alone: a blank typed at the end stays.
    QTest::keyClick(line, Qt::Key_Space);
    QCOMPARE(line->text(), shown + " ");
}

void FormSettingTest::unchangedValuesKeepTheirBytes() {
    // An older file in Windows-1252: "é" is the one byte E9.
    const std::string file = SettingsFile();
    QVERIFY(ini::WriteProfileString(file, "WUnderground", "ID", "KCAF\xE9"));
    QVERIFY(ini::WriteProfileString(file, "WUnderground", "PASSWORD", "caf\xE9pw"));
    QVERIFY(ini::WriteProfileString(file, "Morvent", "TInterval", "0.125"));
    QVERIFY(ini::WriteProfileString(file, "Morvent", "Pathcurrdat", Str(Path())));
    relay_->LoadSettings();
    OpenDialog();
    QCOMPARE(Child<QLineEdit>("TextID")->text(), QString::fromUtf8("KCAF\u00e9"));
    // Shown whole, though longer than one can type.
    QCOMPARE(Child<QLineEdit>("Textinterval")->text(), QStringLiteral("0.125"));
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));
    QCOMPARE(StoredValue(settings_keys::ID), std::string("KCAF\xE9"));
    QCOMPARE(StoredValue(settings_keys::TInterval), std::string("0.125"));
    QCOMPARE(profile_files::ReadCfg(relay_->places(), settings_keys::PASSWORD),
             std::string("caf\xE9pw"));
}

void FormSettingTest::editedValuesAreWrittenAsTyped() {
    const std::string file = SettingsFile();
    QVERIFY(ini::WriteProfileString(file, "WUnderground", "ID", "KCAF\xE9"));
    QVERIFY(ini::WriteProfileString(file, "WUnderground", "PASSWORD", "pw"));
    QVERIFY(ini::WriteProfileString(file, "Morvent", "TInterval", "0.125"));
    QVERIFY(ini::WriteProfileString(file, "Morvent", "Pathcurrdat", Str(Path())));
    relay_->LoadSettings();
    OpenDialog();
    QTest::keyClicks(Child<QLineEdit>("TextID"), "2");
    // A new interval is held to what one may type: four characters.
    Retype(Child<QLineEdit>("Textinterval"), "0.375");
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("IntervalRefused", QMessageBox::Ok));
    Retype(Child<QLineEdit>("Textinterval"), "0.12");
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));
    QCOMPARE(StoredValue(settings_keys::ID), std::string("KCAF\xC3\xA9"
                                                         "2"));
    QCOMPARE(StoredValue(settings_keys::TInterval), std::string("0.12"));
}

void FormSettingTest::boxesHaveTheirOwnSpokenNames() {
    OpenDialog();
    const std::pair<const char*, const char*> names[] = {
        {"TextID", "Station ID"},
        {"TextPass", "Password"},
        {"Textinterval", "Interval in minutes"},
        {"TextChemin", "currdat.lst folder"},
    };
    for (const auto& [box, name] : names) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(Child<QWidget>(box));
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), QString::fromLatin1(name));
    }
}

void FormSettingTest::pathButtonTakesTheChoosersAnswer_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancelled") << QString();
    QTest::newRow("a folder") << QStringLiteral("/data/station files");
    QTest::newRow("the root") << QStringLiteral("/");
}

void FormSettingTest::pathButtonTakesTheChoosersAnswer() {
    QFETCH(QString, answer);
    SetKnownSettings();
    chooserAnswer_ = answer;
    OpenDialog();
    QTest::mouseClick(Child<QPushButton>("CommandPath"), Qt::LeftButton);
    QCOMPARE(chooserTitles_, QStringList{QStringLiteral("Selection")});
    // It opens in the folder the settings name.
    QCOMPARE(chooserStarts_, QStringList{Path() + "/station"});
    QCOMPARE(chooserOwners_.value(0), static_cast<QWidget*>(dialog_.data()));
    // A cancelled chooser leaves the box as it was; the folder in use changes only once
    // the dialog's values are saved.
    const QString chosen = answer.isEmpty() ? Path() + "/station" : answer;
    QCOMPARE(relay_->settings().Pathcurrdat, Str(Path() + "/station"));
    QCOMPARE(Child<QPlainTextEdit>("TextChemin")->toPlainText(), chosen);

    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));
    QCOMPARE(StoredValue(settings_keys::Pathcurrdat), Str(chosen));
    QVERIFY(FileBytes()->find("Pathcurrdat=") != std::string::npos);
}

void FormSettingTest::theDesktopChooserIsOpenedNotRun_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Cancel, pressed as a screen reader presses it") << QString();
    QTest::newRow("Choose, likewise") << "chosen";
}

// The real chooser: "Path" returns at once (no event loop of its own runs inside the
// dialog), and its buttons, pressed through the accessibility interface as a screen reader
// does, answer it; the dialog closed while the chooser is up takes it along, nothing is
// deleted before the loop is back.
void FormSettingTest::theDesktopChooserIsOpenedNotRun() {
    QFETCH(QString, answer);
    SetKnownSettings();
    QVERIFY(QDir(Path()).mkpath("chosen"));
    dialog_ = new FormSetting(*relay_);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_));
    bool returned = false;
    QTimer::singleShot(0, this, [&] { returned = true; });
    QTest::mouseClick(Child<QPushButton>("CommandPath"), Qt::LeftButton);
    QVERIFY2(!returned, "Path ran an event loop of its own");
    auto* chooser = dialog_->findChild<QFileDialog*>("FolderChooser");
    QVERIFY(chooser && chooser->isVisible());
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Selection"));
    QCOMPARE(chooser->windowModality(), Qt::WindowModal);
    const QRect room = chooser->screen()->availableGeometry();
    QVERIFY(chooser->width() <= room.width() && chooser->height() <= room.height());

    if (!answer.isEmpty()) chooser->selectFile(Path() + "/" + answer);
    const auto buttons = chooser->findChildren<QDialogButtonBox*>();
    QVERIFY(!buttons.isEmpty());
    QPushButton* press = buttons.front()->button(answer.isEmpty() ? QDialogButtonBox::Cancel
                                                                  : QDialogButtonBox::Open);
    QVERIFY(press);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(press);
    QVERIFY(spoken && spoken->actionInterface());
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!chooser->isVisible());
    const QString shown = answer.isEmpty() ? Path() + "/station" : Path() + "/" + answer;
    QCOMPARE(Child<QPlainTextEdit>("TextChemin")->toPlainText(), shown);
    QVERIFY(dialog_ && dialog_->isVisible());

    // Up again, and the dialog closed under it: it goes, with the chooser, from the loop.
    QTest::mouseClick(Child<QPushButton>("CommandPath"), Qt::LeftButton);
    QPointer<QFileDialog> again = dialog_->findChild<QFileDialog*>("FolderChooser");
    QCOMPARE(again.data(), chooser);  // one chooser, opened again
    QVERIFY(again->isVisible());
    dialog_->close();
    QVERIFY(again);  // not deleted in the middle of the close
    QTRY_VERIFY(!dialog_);
    QVERIFY(!again);
}

void FormSettingTest::intervalIsChecked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("whole minutes") << "10" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("half a minute") << "0.5" << true;
    QTest::newRow("largest") << "9999" << true;
    QTest::newRow("exponent") << "1e3" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("leading blank") << " 5" << false;
    QTest::newRow("decimal comma") << "1,5" << false;
    QTest::newRow("point without digits") << "5." << false;
}

void FormSettingTest::intervalIsChecked() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    SetKnownSettings();
    OpenDialog();
    QLineEdit* interval = Child<QLineEdit>("Textinterval");
    Retype(interval, typed);
    QCOMPARE(interval->text(), typed);
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);

    if (accepted) {
        QVERIFY(!Box("IntervalRefused"));
        QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));
        QCOMPARE(StoredValue(settings_keys::TInterval), Str(typed));
        QCOMPARE(initSpy_->count(), 1);
        return;
    }
    QMessageBox* warning = Box("IntervalRefused");
    QVERIFY(warning);
    QVERIFY(warning->text().contains("9999"));
    QVERIFY(!Box("RestartQuestion"));
    QVERIFY(Answer("IntervalRefused", QMessageBox::Ok));
    QVERIFY(dialog_);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(interval->text(), typed);
    QCOMPARE(Child<QLineEdit>("TextID")->text(), QStringLiteral("KSTATION7"));
    QCOMPARE(initSpy_->count(), 0);
    QVERIFY(!FileBytes());
}

void FormSettingTest::intervalTakesFourCharacters() {
    OpenDialog();
    QLineEdit* interval = Child<QLineEdit>("Textinterval");
    Retype(interval, "10000");
    QCOMPARE(interval->text(), QStringLiteral("1000"));
}

void FormSettingTest::failedWriteKeepsTheDialog_data() {
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("keyFolder");
    QTest::addColumn<bool>("settingsFileIsAFolder");
    QTest::newRow("program folder below a plain file") << "/plain/sub"
                                                       << "/keys" << false;
    QTest::newRow("settings file is a folder") << ""
                                               << "/keys" << true;
    QTest::newRow("key folder below a plain file") << ""
                                                   << "/plain/keys" << false;
}

void FormSettingTest::failedWriteKeepsTheDialog() {
    QFETCH(QString, programFolder);
    QFETCH(QString, keyFolder);
    QFETCH(bool, settingsFileIsAFolder);
    // A file where a folder is needed stops even root, unlike permission bits.
    QFile plain(Path() + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    MakeRelay({Str(Path() + programFolder), "morvent", Str(Path() + keyFolder), ""});
    if (settingsFileIsAFolder) QVERIFY(QDir().mkpath(QString::fromStdString(SettingsFile())));
    OpenDialog();
    QTest::keyClicks(Child<QLineEdit>("TextID"), "KTYPED");
    QTest::keyClicks(Child<QLineEdit>("TextPass"), "typedpw");
    QTest::keyClicks(Child<QPlainTextEdit>("TextChemin"), Path());
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));

    QMessageBox* warning = Box("WriteFailed");
    QVERIFY(warning);
    QCOMPARE(warning->icon(), QMessageBox::Warning);
    QVERIFY2(warning->text().contains(QString::fromStdString(SettingsFile())),
             qPrintable(warning->text()));
    QVERIFY2(warning->text().contains("cannot"), qPrintable(warning->text()));
    QCOMPARE(initSpy_->count(), 0);
    QVERIFY(Answer("WriteFailed", QMessageBox::Ok));
    QVERIFY(dialog_);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(Child<QLineEdit>("TextID")->text(), QStringLiteral("KTYPED"));
    QCOMPARE(Child<QLineEdit>("TextPass")->text(), QStringLiteral("typedpw"));
    QCOMPARE(Child<QLineEdit>("Textinterval")->text(), QStringLiteral("60"));
    QCOMPARE(Child<QPlainTextEdit>("TextChemin")->toPlainText(), Path());
    // Nothing half-written: no value reached a settings file anywhere.
    QVERIFY(!FileBytes());
}

// A 300-byte folder would read back cut: OK refuses it by name and writes nothing.
void FormSettingTest::folderTooLongToReadBackIsRefused() {
    const QString folder = Path() + u'/' + QString(150, u'a') + u'/' + QString(150, u'b');
    QVERIFY(QDir().mkpath(folder));
    OpenDialog();
    QTest::keyClicks(Child<QLineEdit>("TextID"), "KTYPED");
    QTest::keyClicks(Child<QLineEdit>("TextPass"), "typedpw");
    QTest::keyClicks(Child<QPlainTextEdit>("TextChemin"), folder);
    QTest::mouseClick(Child<QPushButton>("CommandOK"), Qt::LeftButton);
    QVERIFY(Answer("RestartQuestion", QMessageBox::Yes));

    QMessageBox* warning = Box("WriteFailed");
    QVERIFY(warning);
    QVERIFY2(
        warning->text().contains(QStringLiteral("Morvent/Pathcurrdat is %1 bytes long; at most 254")
                                     .arg(folder.toUtf8().size())),
        qPrintable(warning->text()));
    QVERIFY(Answer("WriteFailed", QMessageBox::Ok));
    QCOMPARE(initSpy_->count(), 0);
    QVERIFY(!FileBytes());  // neither the ID nor the password went in without the folder
}

QTEST_MAIN(FormSettingTest)
#include "form_setting_test.moc"
