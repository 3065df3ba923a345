#include "form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "about.h"
#include "display_text.h"
#include "form_setting.h"
#include "history_loader.h"
#include "icons.h"
#include "profile_files.h"
#include "scheduler.h"
#include "services_panel.h"
#include "settings_keys.h"
#include "window_place.h"

namespace form1_layout {

std::optional<int> PositionPixels(std::string_view twipsText) {
    std::string text(twipsText);
    for (char& c : text)
        if (c == ',') c = '.';
    double twips = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, twips);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(twips) ||
        std::fabs(twips) > 1e8)
        return std::nullopt;
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

std::string PositionText(int pixels) { return std::to_string(pixels * kTwipsPerPixel); }

QPoint RestoredPosition(QPoint stored, QSize frameSize, const QList<QRect>& availableAreas,
                        QPoint designed) {
    const QRect window(stored, frameSize);
    QRect best;
    long long bestOverlap = 0;
    for (const QRect& area : availableAreas) {
        const QRect overlap = area.intersected(window);
        const long long size = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = area;
        }
    }
    if (bestOverlap == 0) return designed;
    // Inside the area; a window larger than the area keeps its top left corner on it.
    const int left =
        std::max(best.left(), std::min(stored.x(), best.right() + 1 - frameSize.width()));
    const int top =
        std::max(best.top(), std::min(stored.y(), best.bottom() + 1 - frameSize.height()));
    return {left, top};
}

bool HidesWhenMinimised(bool minimised, bool trayAvailable) { return minimised && trayAvailable; }

}  // namespace form1_layout

namespace {

QString ShownText(const std::string& bytes) {
    return QString::fromStdString(display_text::ToDisplayUtf8(bytes));
}

void SetBoxText(QLineEdit* box, const std::string& bytes) {
    box->setText(ShownText(bytes));
    box->setCursorPosition(0);  // show the start of a text longer than the box
}

}  // namespace

Form1::Form1(relay::Relay& relay, QWidget* parent)
    : QMainWindow(parent), relay_(relay), tray_(*this) {
    using namespace form1_layout;
    setObjectName(QStringLiteral("Form1"));
    // A demo never passes for a real station: its title, status line and tray tip say so.
    demo_ = relay_.dryRun();
    setWindowTitle(demo_ ? QStringLiteral(" Morvent demo, nothing sent")
                         : QStringLiteral(" Morvent"));
    if (demo_) tray_.SetTitle(QStringLiteral("Morvent demo: a sample station, nothing is sent"));
    setWindowIcon(MorventIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    BuildWindowControls(client);
    BuildMenus();
    ConnectRelay();

    // The designed client area lies below the menu bar.
    setFixedSize(Pixels(kWideWidthTwips),
                 menuBar()->sizeHint().height() + Pixels(kClientHeightTwips));
    move(Pixels(kDesignedLeftTwips), Pixels(kDesignedTopTwips));
}

Form1::~Form1() = default;

void Form1::ConnectRelay() {
    connect(&relay_, &relay::Relay::snapshotTaken, this, &Form1::ShowSnapshot);
    connect(&relay_, &relay::Relay::status, this, &Form1::ShowStatus);
    connect(&relay_, &relay::Relay::progress, this, &Form1::ShowProgress);
    connect(&relay_, &relay::Relay::progressErased, this,
            [this] { ShowProgress(upload_transport::ProgressStep::None); });
    connect(&relay_, &relay::Relay::heartbeat, this, &Form1::ShowHeartbeat);
    connect(&relay_, &relay::Relay::replyShown, this, &Form1::ShowReply);
    connect(&relay_, &relay::Relay::showWindowRequested, this, [this] {
        if (!isVisible()) show();
    });
    connect(&relay_, &relay::Relay::healthChanged, this, &Form1::ShowHealth);
    connect(&relay_, &relay::Relay::notify, &tray_, &tray_icon::TrayIcon::ShowMessage);
    // Said once: the status line is soon overwritten, the notice stays in the desktop's list.
    connect(&relay_, &relay::Relay::storeWarning, this, [this](const QString& text) {
        ShowStatus(text);
        tray_.ShowMessage(QStringLiteral("Morvent: history store"), text);
    });
    connect(&relay_, &relay::Relay::valueLeftOut, this, &Form1::ShowStatus);
    connect(&tray_, &tray_icon::TrayIcon::exitRequested, this, &Form1::Unload);
    // "Send now" from the tray: what the station has now, read and sent.
    connect(&tray_, &tray_icon::TrayIcon::sendRequested, this, &Form1::SendNow);
    connect(&tray_, &tray_icon::TrayIcon::settingsRequested, this, &Form1::ShowSettingsDialog);
    connect(&tray_, &tray_icon::TrayIcon::historyRequested, this, &Form1::ShowHistoryWindow);
    ShowHealth(relay_.healthLine(), relay_.healthAlert());
}

void Form1::Load(TrayStart tray) {
    if (tray == TrayStart::Now)
        tray_.Add();
    else
        trayAfterPaint_ = true;
    ShowCompact();
    Init();
}

void Form1::Init() {
    using namespace form1_layout;
    const relay::InitResult loaded = relay_.LoadSettings();
    PosTopText = loaded.posTop;
    PosLeftText = loaded.posLeft;
    if (!loaded.unreadable.empty()) {
        // Nothing to start with, and nothing written over the file the user has to mend.
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QString::fromStdString(loaded.unreadable), QMessageBox::Ok,
                                    this);
        box->setObjectName(QStringLiteral("SettingsUnreadable"));
        connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        box->open();
        return;
    }
    if (PosTopText.empty() && PosLeftText.empty()) {
        // The window stays at its designed place; that place is stored.
        PosTopText = PositionText(y());
        PosLeftText = PositionText(x());
        StorePosition(PosTopText, PosLeftText);
        // A first start: nothing to send with yet. A file written by --configure or by
        // hand has all it needs and is used at once.
        if (!loaded.complete) {
            ShowSettingsDialog();
            return;
        }
    } else {
        MoveToStoredPosition();
    }

    if (loaded.openSettingsDialog) ShowSettingsDialog();
    if (!loaded.settingsProblem.empty()) {
        // Nothing is sent to that service while it stands; the others go on.
        auto* box = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            tr("A setting in %1 is refused; nothing is sent to that service until it is "
               "mended.\n\n%2")
                .arg(QFile::decodeName(profile_files::SettingsFilePath(relay_.places()).c_str()),
                     QString::fromStdString(loaded.settingsProblem)),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("SettingRefused"));
        connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        box->open();
    }
    if (!loaded.warning.empty()) {
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QString::fromStdString(loaded.warning), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("PlainSecretReadable"));
        connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        box->open();
    }
    const bool ticked = loaded.autoSendingState == 1;
    if (CheckAutoSending->isChecked() != ticked) {
        CheckAutoSending->setChecked(ticked);
        CheckAutoSendingClick(ticked);  // a changed state is stored, as a click would
    }
    if (loaded.complete) {
        relay_.Arm();
        CheckAutoSending->setEnabled(true);
        CommandEnvoi->setEnabled(true);
    }
}

void Form1::StorePosition(const std::string& top, const std::string& left) {
    // Both in one replacement of the settings file.
    const profile_files::CfgEntry position[] = {{settings_keys::PosTop, top},
                                                {settings_keys::PosLeft, left}};
    profile_files::WriteCfgAll(relay_.places(), position);
}

void Form1::MoveToStoredPosition() {
    using namespace form1_layout;
    const QPoint designed(Pixels(kDesignedLeftTwips), Pixels(kDesignedTopTwips));
    const QPoint stored(PositionPixels(PosLeftText).value_or(designed.x()),
                        PositionPixels(PosTopText).value_or(designed.y()));
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    // Where the desktop does not let programs place windows this is a no-op.
    move(RestoredPosition(stored, frameGeometry().size(), areas, designed));
}

void Form1::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    StorePosition(form1_layout::PositionText(y()), form1_layout::PositionText(x()));
    // Every other window hidden, none closed: a close deletes a dialog, and a stop can come
    // while a nested event loop runs inside one (a text box's context menu, a box of Qt's
    // own in the chooser). Hiding ends such a loop; the windows are deleted with this one,
    // after the application's loop has returned and no loop of theirs is left.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible()) window->hide();
    tray_.Remove();
    hide();
    emit unloaded();
}

void Form1::SendNow() {
    relay_.Lire([this] { relay_.Envoi(); });
}

void Form1::ShowWide() {
    using namespace form1_layout;
    const int designed = Pixels(kWideWidthTwips);
    const QRect area = screen() ? screen()->availableGeometry() : QRect();
    const int frame = frameGeometry().width() - width();
    // A screen narrower than the wide layout (1024 pixels at scale 2) takes it whole: the
    // request and answer boxes give up the difference.
    const int wide = area.isEmpty() ? designed : std::min(designed, area.width() - frame);
    setFixedWidth(wide);
    for (QPlainTextEdit* box : {Text1, Text21})
        box->setFixedWidth(Pixels(kWideBoxWidthTwips) - (designed - wide));
    if (!area.isEmpty())
        move(RestoredPosition(pos(), frameGeometry().size().expandedTo(QSize(wide + frame, 0)),
                              {area}, pos()));
}

void Form1::ShowCompact() { setFixedWidth(form1_layout::Pixels(form1_layout::kCompactWidthTwips)); }

void Form1::ShowSettingsDialog() {
    if (!settingsDialog_) {
        settingsDialog_ = new FormSetting(relay_, this);
        window_place::Remember(settingsDialog_, settings_keys::SettingPlace, relay_.places());
        connect(settingsDialog_, &FormSetting::initRequested, this, &Form1::Init);
    }
    BringUp(settingsDialog_);
}

void Form1::ShowAboutBox() {
    if (!aboutBox_) {
        aboutBox_ = new About(this);
        window_place::Remember(aboutBox_, settings_keys::AboutPlace, relay_.places());
    }
    BringUp(aboutBox_);
}

void Form1::ShowServicesPanel() {
    if (!servicesPanel_) {
        servicesPanel_ = new ServicesPanel(relay_, this);
        window_place::Remember(servicesPanel_, settings_keys::ServicesPanelPlace, relay_.places());
    }
    BringUp(servicesPanel_);
}

void Form1::ShowHistoryWindow() {
    if (!historyWindow_) {
        QString why;
        historyWindow_ = history_loader::MakeWindow(relay_.store(), relay_.clock(), this, &why);
        if (!historyWindow_) {
            auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                        QStringLiteral("The history window cannot be shown: ") +
                                            why,
                                        QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("HistoryUnavailable"));
            connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
            box->open();
            return;
        }
        window_place::Remember(historyWindow_, settings_keys::HistoryPlace, relay_.places());
    } else if (historyWindow_->isVisible()) {
        // Asked for again: what is stored now.
        QMetaObject::invokeMethod(historyWindow_, "Refresh");
    }
    BringUp(historyWindow_);
}

void Form1::BringUp(QWidget* window) {
    // show() alone leaves a window the window manager minimised (with ours) where it is.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void Form1::BringToFront() {
    BringUp(this);
    RestoreDialogs();
}

void Form1::RestoreDialogs() {
    for (QWidget* dialog :
         {static_cast<QWidget*>(settingsDialog_.data()), static_cast<QWidget*>(aboutBox_.data())})
        if (dialog && dialog->isVisible()) BringUp(dialog);
}

FormSetting* Form1::settingsDialog() const { return settingsDialog_; }

About* Form1::aboutBox() const { return aboutBox_; }

void Form1::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Restored from the tray: the dialogs minimised with the window come back with it.
    if (!event->spontaneous()) RestoreDialogs();
}

void Form1::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (!std::exchange(painted_, true)) emit firstPainted();
    if (std::exchange(trayAfterPaint_, false)) {
        // After the first picture: the window is on the screen before the icon asks the
        // session bus for a tray host and docks.
        QTimer::singleShot(0, this, [this] {
            if (!unloaded_) tray_.Add();
        });
    }
}

void Form1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) RestoreDialogs();
    if (form1_layout::HidesWhenMinimised(isMinimized(), QSystemTrayIcon::isSystemTrayAvailable())) {
        // Hidden after the state change has been handled, not in the middle of it.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text22 && event->type() == QEvent::MouseButtonDblClick) ShowWide();
    return QMainWindow::eventFilter(watched, event);
}

void Form1::ShowSnapshot(const snapshot::Snapshot& snapshot) {
    const snapshot::Values& values = snapshot.values;
    SetBoxText(TextHeureUTC, values.dateutc);
    for (std::size_t i = 0; i < serviceBoxes_.size(); ++i)
        SetBoxText(serviceBoxes_[i], values.service[i]);
    Text1->setPlainText(ShownText(snapshot.displayRequest));
    for (std::size_t i = 0; i < metricBoxes_.size(); ++i)
        SetBoxText(metricBoxes_[i], values.metric[i]);
    shownDateutc_ = QString::fromStdString(values.dateutc);
    snapshotShown_ = true;
    ShowStationAge();
}

void Form1::ShowStationAge() {
    if (!snapshotShown_) return;
    QDateTime station = QDateTime::fromString(shownDateutc_, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString age = QStringLiteral("no station time");
    if (station.isValid()) {
        station.setTimeZone(QTimeZone::utc());
        const qint64 seconds = relay_.clock().NowUtcSeconds() - station.toSecsSinceEpoch();
        const qint64 minutes = seconds / 60;
        age = seconds < 60    ? QStringLiteral("station time less than a minute old")
              : minutes < 120 ? QStringLiteral("station time %1 min ago").arg(minutes)
                              : QStringLiteral("station time %1 h ago").arg(minutes / 60);
    }
    // Frozen data shows: in the tip below its designed words, and in what a screen reader
    // says of the box.
    if (designedTimeTip_.isNull()) designedTimeTip_ = TextHeureUTC->toolTip();
    const QString tip = designedTimeTip_ + u'\n' + age;
    if (TextHeureUTC->toolTip() != tip) {
        TextHeureUTC->setToolTip(tip);
        TextHeureUTC->setAccessibleDescription(age);
    }
}

void Form1::ShowStatus(const QString& text) {
    // The dry run's own lines say so already ("Demo: nothing sent at ...").
    const bool saysDemo = text.startsWith(QLatin1String("Demo"));
    Text20->setText(demo_ && !saysDemo ? QStringLiteral("Demo, nothing sent: ") + text : text);
    Text20->setCursorPosition(0);
}

void Form1::ShowProgress(upload_transport::ProgressStep step) {
    // Paintings add up until the strip is erased: a later, smaller step never shrinks it.
    if (step != upload_transport::ProgressStep::None && step <= shownStep_) return;
    shownStep_ = step;
    const QRect inner = Picture1->contentsRect();
    const int width = inner.width() * static_cast<int>(step) / 3;
    progressFill_->setGeometry(inner.x(), inner.y(), width, inner.height());
    progressFill_->setVisible(width > 0);
}

void Form1::ShowHeartbeat(std::uint32_t rgb) {
    // Hidden in the tray, nothing is painted; the next tick after the window shows again
    // brings it up to date.
    if (!isVisible()) return;
    ShowStationAge();
    QPalette palette = Picture3->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(rgb));
    Picture3->setPalette(palette);
}

void Form1::ShowReply(const QString& full, const QString& first) {
    replyShow_->Show(full);
    Text22->setText(first);
    Text22->setCursorPosition(0);
}

void Form1::ShowHealth(const QString& line, bool alert) {
    tray_.ShowHealth(line, alert);
    if (alert != windowAlert_) setWindowIcon(alert ? MorventAlertIcon() : MorventIcon());
    windowAlert_ = alert;
}

void Form1::CheckAutoSendingClick(bool checked) { relay_.SetAutoSending(checked); }
