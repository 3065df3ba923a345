#include "form_setting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <iterator>
#include <utility>

#include "display_text.h"
#include "form_services.h"
#include "icons.h"
#include "one_line_box.h"
#include "password_protection.h"
#include "profile_files.h"
#include "scheduler.h"
#include "services/upload_services.h"
#include "settings_keys.h"
#include "twips_layout.h"
#include "window_place.h"

namespace {

const QString kProgramTitle = QStringLiteral("Morvent 1.02");

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& caption,
                         const QRect& geometry) {
    auto* button = twips_layout::Place<QPushButton>(parent, name, geometry);
    button->setText(caption);
    // Neither Enter nor Escape presses a button of this dialog.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A window-modal box of our own, found by its objectName; it deletes itself once answered.
QMessageBox* OpenMessage(QWidget* owner, const char* name, QMessageBox::Icon icon,
                         const QString& text, QMessageBox::StandardButtons buttons,
                         QMessageBox::StandardButton defaultButton) {
    auto* box = new QMessageBox(icon, kProgramTitle, text, buttons, owner);
    box->setObjectName(QString::fromLatin1(name));
    box->setDefaultButton(defaultButton);
    QObject::connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    box->open();
    return box;
}

QString ForDisplay(const std::string& bytes) {
    return QString::fromStdString(display_text::ToDisplayUtf8(bytes));
}

// A box's value as bytes: the loaded bytes while it shows them unchanged, so a value in
// another encoding (Windows-1252 from an older file) goes back to the file as it came.
std::string BoxBytes(const QLineEdit* box, const std::string& loaded) {
    return box->text() == ForDisplay(loaded) ? loaded : box->text().toStdString();
}

// The folder box's text without the line breaks a paste leaves around it.
QString FolderText(const QPlainTextEdit* box) {
    QString text = box->toPlainText();
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
    while (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r')))
        text.remove(0, 1);
    return text;
}

}  // namespace

FormSetting::FormSetting(relay::Relay& relay, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      relay_(relay),
      browser_(&folder_chooser::BrowseFolder) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FormSetting"));
    setWindowTitle(QStringLiteral("Setting"));
    setWindowIcon(MorventIcon());
    setFont(twips_layout::DialogFont());
    setFixedSize(twips_layout::Twips(0, 0, 5445, 3000).size());

    BuildControls();
    Load();
}

void FormSetting::setFolderBrowser(FolderBrowser browser) { browser_ = std::move(browser); }

void FormSetting::BuildControls() {
    Frame1 =
        twips_layout::Place<QGroupBox>(this, "Frame1", twips_layout::Twips(120, 120, 3015, 1335));
    Frame1->setTitle(QStringLiteral("WUnderground"));
    Label1 = twips_layout::Place<QLabel>(Frame1, "Label1", twips_layout::Twips(600, 400, 255, 255));
    Label1->setText(QStringLiteral("ID"));
    TextID = twips_layout::Place<one_line_box::OneLineBox>(
        Frame1, "TextID", twips_layout::Twips(960, 360, 1815, 285));
    Label2 = twips_layout::Place<QLabel>(Frame1, "Label2", twips_layout::Twips(120, 860, 735, 255));
    Label2->setText(QStringLiteral("PassWord"));
    TextPass = twips_layout::Place<one_line_box::OneLineBox>(
        Frame1, "TextPass", twips_layout::Twips(960, 840, 1815, 285));
    TextPass->setEchoMode(QLineEdit::Password);
    // An asterisk for each character, whatever the style's own mask is.
    TextPass->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    Frame2 =
        twips_layout::Place<QGroupBox>(this, "Frame2", twips_layout::Twips(3240, 120, 2055, 1335));
    Frame2->setTitle(QStringLiteral("Timer"));
    Label3 = twips_layout::Place<QLabel>(Frame2, "Label3", twips_layout::Twips(240, 480, 615, 255));
    Label3->setText(QStringLiteral("Interval"));
    Textinterval = twips_layout::Place<one_line_box::OneLineBox>(
        Frame2, "Textinterval", twips_layout::Twips(840, 480, 495, 285));
    Textinterval->setMaxLength(4);
    Label4 =
        twips_layout::Place<QLabel>(Frame2, "Label4", twips_layout::Twips(1440, 480, 255, 255));
    Label4->setText(QStringLiteral("mn"));
    for (QLineEdit* box : {TextID, TextPass, Textinterval}) box->setAlignment(Qt::AlignCenter);
    // Without names of their own, readers announce the frame's title for both of its boxes.
    TextID->setAccessibleName(QStringLiteral("Station ID"));
    TextPass->setAccessibleName(QStringLiteral("Password"));
    Textinterval->setAccessibleName(QStringLiteral("Interval in minutes"));

    Frame3 =
        twips_layout::Place<QGroupBox>(this, "Frame3", twips_layout::Twips(240, 1560, 5055, 855));
    Frame3->setTitle(QStringLiteral("currdat.lst Path"));
    TextChemin = twips_layout::Place<QPlainTextEdit>(Frame3, "TextChemin",
                                                     twips_layout::Twips(120, 240, 3975, 495));
    TextChemin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextChemin->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextChemin->setTabChangesFocus(true);
    TextChemin->setAccessibleName(QStringLiteral("currdat.lst folder"));
    CommandPath = PlaceButton(Frame3, "CommandPath", QStringLiteral("Path"),
                              twips_layout::Twips(4200, 240, 735, 495));

    CommandOK = PlaceButton(this, "CommandOK", QStringLiteral("OK"),
                            twips_layout::Twips(1920, 2520, 735, 375));
    CommandOK->setEnabled(false);
    CommandCancel = PlaceButton(this, "CommandCancel", QStringLiteral("Cancel"),
                                twips_layout::Twips(2880, 2520, 735, 375));
    // Beside the designed buttons: the services other than Weather Underground.
    CommandServices = PlaceButton(this, "CommandServices", QStringLiteral("Se&rvices\u2026"),
                                  twips_layout::Twips(240, 2520, 1455, 375));
    CommandServices->setToolTip(
        QStringLiteral("The other services (PWSweather, WOW, Windy, AWEKAS, WeatherCloud, CWOP, "
                       "MQTT) and Weather Underground's rapid updates"));

    QWidget* order[] = {CommandOK,    TextPass,   TextID,      CommandCancel,
                        Textinterval, TextChemin, CommandPath, CommandServices};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    for (QLineEdit* box : {TextID, TextPass, Textinterval})
        connect(box, &QLineEdit::textChanged, this, &FormSetting::CheckFields);
    connect(TextChemin, &QPlainTextEdit::textChanged, this, &FormSetting::CheckFields);
    connect(CommandPath, &QPushButton::clicked, this, &FormSetting::CommandPathClick);
    connect(CommandOK, &QPushButton::clicked, this, &FormSetting::CommandOKClick);
    connect(CommandCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(CommandServices, &QPushButton::clicked, this, [this] {
        if (!servicesDialog_) {
            servicesDialog_ = new FormServices(relay_, this);
            window_place::Remember(servicesDialog_, settings_keys::ServicesSetupPlace,
                                   relay_.places());
        }
        servicesDialog_->show();
        servicesDialog_->raise();
        servicesDialog_->activateWindow();
    });
}

void FormSetting::Load() {
    const profile_files::Settings& settings = relay_.settings();
    loadedID_ = settings.ID;
    loadedPassword_ = settings.PASSWORD;
    loadedInterval_ = settings.TInterval;
    TextID->setText(ForDisplay(settings.ID));
    TextPass->setText(ForDisplay(settings.PASSWORD));
    // The stored interval shown whole, even when longer than what the box lets one type.
    const QString interval = ForDisplay(settings.TInterval);
    Textinterval->setMaxLength(
        std::max(Textinterval->maxLength(), static_cast<int>(interval.size())));
    Textinterval->setText(interval);
    chosenFolder_ = settings.Pathcurrdat;
    TextChemin->setPlainText(QFile::decodeName(chosenFolder_.c_str()));
}

void FormSetting::CheckFields() {
    // Only ever enables: once on, OK stays on even if a box is emptied again.
    if (!TextID->text().isEmpty() && !TextPass->text().isEmpty() &&
        !Textinterval->text().isEmpty() && !TextChemin->toPlainText().isEmpty())
        CommandOK->setEnabled(true);
}

void FormSetting::CommandPathClick() {
    // The chooser is opened, not run: this returns at once, and the folder comes later.
    folder_chooser::ChooseCurrdatFolder(
        chosenFolder_, browser_, this, [this](const std::string& folder) {
            chosenFolder_ = folder;
            TextChemin->setPlainText(QFile::decodeName(chosenFolder_.c_str()));
        });
}

void FormSetting::CommandOKClick() {
    // An emptied ID or password would be saved and then sent as "ID=&PASSWORD=".
    if (TextID->text().isEmpty() || TextPass->text().isEmpty()) {
        OpenMessage(this, "CredentialsRefused", QMessageBox::Warning,
                    tr("Enter the station ID and the password the service issued."),
                    QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const std::string interval = BoxBytes(Textinterval, loadedInterval_);
    // An unchanged stored interval that the timer can use stands, whatever its length.
    const bool keptInterval =
        interval == loadedInterval_ && scheduler::ParseInterval(interval).has_value();
    // Weather Underground's row holds the interval's rule; it is required, so an empty one
    // is refused by the same words.
    const upload_services::Question& rule = *upload_services::QuestionOf(
        upload_services::Describe(upload_services::Service::WUnderground),
        settings_keys::TInterval);
    const std::string why = interval.empty()
                                ? upload_services::KeyName(*rule.key) + ": " + rule.check(interval)
                                : upload_services::Check(rule, interval);
    if (!keptInterval && !why.empty()) {
        OpenMessage(this, "IntervalRefused", QMessageBox::Warning,
                    QString::fromStdString(why) + u'.', QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (!TakeTypedFolder()) return;
    QMessageBox* box = OpenMessage(this, "RestartQuestion", QMessageBox::Question,
                                   QStringLiteral("Restart timer with the new parameters ?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    connect(box, &QMessageBox::finished, this, [this, box] {
        RestartAnswered(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
    });
}

void FormSetting::RestartAnswered(bool yes) {
    if (yes) {
        const ini::WriteStatus status = SaveSettings();
        if (!status) {
            // Closing now would lose what was typed; the user can fix the cause and retry.
            const QString file =
                QFile::decodeName(profile_files::SettingsFilePath(relay_.places()).c_str());
            OpenMessage(this, "WriteFailed", QMessageBox::Warning,
                        tr("The settings could not be saved to %1.\n\n%2")
                            .arg(file, QString::fromStdString(status.error)),
                        QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
        TellWhenNoCurrdatYet();
    }
    emit initRequested();
    close();
}

bool FormSetting::TakeTypedFolder() {
    const QString typed = FolderText(TextChemin);
    if (typed.isEmpty()) {
        OpenMessage(this, "FolderRefused", QMessageBox::Warning,
                    tr("Choose the folder that holds currdat.lst, with \"Path\" or by typing it."),
                    QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    std::string& folder = chosenFolder_;
    if (typed == QFile::decodeName(folder.c_str())) return true;
    if (!QFileInfo(typed).isDir()) {
        OpenMessage(this, "FolderRefused", QMessageBox::Warning,
                    tr("The folder %1 does not exist.").arg(typed), QMessageBox::Ok,
                    QMessageBox::Ok);
        return false;
    }
    folder = QFile::encodeName(typed).toStdString();
    TextChemin->setPlainText(typed);
    return true;
}

void FormSetting::TellWhenNoCurrdatYet() {
    const QString folder = QFile::decodeName(chosenFolder_.c_str());
    if (QFileInfo(QDir(folder).filePath(QStringLiteral("currdat.lst"))).isFile()) return;
    // Outlives the dialog, which closes now; it blocks nothing.
    auto* box = new QMessageBox(QMessageBox::Information, kProgramTitle,
                                tr("There is no currdat.lst in %1 yet. Morvent reads it "
                                   "there as soon as the station software writes it.")
                                    .arg(folder),
                                QMessageBox::Ok, parentWidget());
    box->setObjectName(QStringLiteral("NoCurrdatYet"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

ini::WriteStatus FormSetting::SaveSettings() {
    IDw = BoxBytes(TextID, loadedID_);
    Passwordw = BoxBytes(TextPass, loadedPassword_);
    Tintervalw = BoxBytes(Textinterval, loadedInterval_);
    // The folder chosen with Path, or typed and taken at OK. All four go in one
    // replacement of the file: all stand, or the file is as it was.
    const profile_files::CfgEntry writes[] = {
        {settings_keys::ID, IDw},
        {settings_keys::PASSWORD, Passwordw},
        {settings_keys::TInterval, Tintervalw},
        {settings_keys::Pathcurrdat, chosenFolder_},
    };
    return profile_files::WriteCfgAll(relay_.places(), writes);
}

void FormSetting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (CommandOK->isEnabled())
        CommandOK->setFocus();
    else
        TextPass->setFocus();
}

void FormSetting::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
