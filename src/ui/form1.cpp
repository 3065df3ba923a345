#include "form1.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <charconv>
#include <cmath>

#include "about.h"
#include "display_text.h"
#include "form_setting.h"
#include "icons.h"
#include "profile_files.h"
#include "scheduler.h"
#include "settings_keys.h"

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

bool HidesWhenMinimised(bool minimised, bool trayAvailable) { return minimised && trayAvailable; }

}  // namespace form1_layout

namespace {

using form1_layout::Pixels;

const QColor kServiceGreen(0, 192, 0);
const QColor kMetricRed(192, 0, 0);
const QColor kDarkGreyText(64, 64, 64);
const QColor kProgressBlue(0, 0, 128);
const QColor kHeartbeatStart(64, 0, 0);

// The Windows dialog face is a small bitmap font; 10 pixels of Arial take the same room.
constexpr int kDialogFontPixels = 10;
// Arial 8.25 points at 96 dots per inch.
constexpr int kArialPixels = 11;

template <typename W>
W* Place(W* widget, const char* name, const QRect& geometry, const char* tip = nullptr) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    if (tip) widget->setToolTip(QString::fromUtf8(tip));
    return widget;
}

// A one-line box the user can select in but not change, text centred.
QLineEdit* ReadOnlyBox(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                       const char* tip = nullptr) {
    auto* box = Place(new QLineEdit(QString::fromUtf8(text), parent), name, geometry, tip);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setCursorPosition(0);
    return box;
}

// The panels' value boxes: black with coloured figures.
QLineEdit* ValueBox(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                    const QColor& colour) {
    QLineEdit* box = ReadOnlyBox(parent, name, text, geometry);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    box->setPalette(palette);
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption, const QRect& geometry,
              Qt::Alignment alignment) {
    auto* label = Place(new QLabel(QString::fromUtf8(caption), parent), name, geometry);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QPlainTextEdit* MultiLineBox(QWidget* parent, const char* name, const QRect& geometry,
                             const char* tip) {
    auto* box = Place(new QPlainTextEdit(parent), name, geometry, tip);
    box->setReadOnly(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return box;
}

QFrame* ColouredBox(QWidget* parent, const char* name, const QRect& geometry,
                    const QColor& colour) {
    auto* box = Place(new QFrame(parent), name, geometry);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    return box;
}

QString Display(const std::string& bytes) {
    return QString::fromStdString(display_text::ToDisplayUtf8(bytes));
}

void SetBoxText(QLineEdit* box, const std::string& bytes) {
    box->setText(Display(bytes));
    box->setCursorPosition(0);  // show the start of a text longer than the box
}

// Rows of the service-unit panel: label (ending at 1335 twips) and value box at 1440.
struct ServiceRow {
    int top;
    const char* label;
    const char* caption;
    int labelLeft;
    const char* box;
    const char* initial;
    bool unused;  // a reading the station does not give: dark-grey label, disabled box
};

constexpr ServiceRow kServiceRows[] = {
    {720, "Label1", "Win dir °", 720, "Text2", "000.0", false},
    {960, "Label2", "Win Speed mph", 120, "Text3", "000", false},
    {1200, "Label3", "Humidity %", 480, "Text4", "000", false},
    {1440, "Label4", "Temp °F", 720, "Text5", "000", false},
    {1680, "Label16", "Rain 1h Inch", 240, "Text18", "000", false},
    {1920, "Label5", "Rain 24h Inch", 240, "Text6", "000", false},
    {2160, "Label6", "Baro Inch", 360, "Text7", "00.00", false},
    {2400, "Label7", "DewPoint °F", 240, "Text8", "000", false},
    {2640, "Label15", "Solar P W/m²", 360, "Text15", "xxxx", true},
    {2880, "Label14", "Visibility nm", 480, "Text16", "xxxx", true},
};

// Rows of the metric panel: value box at 120 twips, unit label at 750.
struct MetricRow {
    int top;
    const char* box;
    const char* initial;
    const char* label;  // nullptr: no unit label
    const char* caption;
    int labelWidth;
    bool unused;
};

constexpr MetricRow kMetricRows[] = {
    {720, "Text14", "XXX", nullptr, "", 0, false},
    {960, "Text9", "000.0", "Label8", "Km/h", 495, false},
    {1440, "Text10", "00", "Label9", "°C", 255, false},
    {1680, "Text19", "000", "Label10", "mm", 255, false},
    {1920, "Text11", "000", "Label10", "mm", 255, false},
    {2160, "Text12", "0000.0", "Label11", "hPa", 375, false},
    {2400, "Text13", "00", "Label12", "°C", 255, false},
    {2880, "Text17", ">xxxx", "Label17", "m", 135, true},
};

}  // namespace

Form1::Form1(relay::Relay& relay, QWidget* parent)
    : QMainWindow(parent), relay_(relay), tray_(*this) {
    using namespace form1_layout;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" Morvent"));
    setWindowIcon(MorventIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(twips_layout::SansPixelFont(kDialogFontPixels));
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

void Form1::BuildWindowControls(QWidget* client) {
    auto* frame1 = Place(new QGroupBox(QStringLiteral("WUnderGround format"), client), "Frame1",
                         twips_layout::Twips(120, 120, 2055, 3255));
    BuildServicePanel(frame1);
    auto* frame2 = Place(new QGroupBox(QStringLiteral("Std format"), client), "Frame2",
                         twips_layout::Twips(2160, 120, 1335, 3255));
    BuildMetricPanel(frame2);

    Text20 = ReadOnlyBox(client, "Text20", "Info", twips_layout::Twips(360, 3480, 3135, 285), "Last request");
    Picture3 = ColouredBox(client, "Picture3", twips_layout::Twips(120, 3600, 135, 255), kHeartbeatStart);
    Picture3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    CheckAutoSending =
        Place(new QCheckBox(QStringLiteral("Auto Sending"), client), "CheckAutoSending",
              twips_layout::Twips(360, 3750, 1335, 195), "Auto Sending with timer");
    CheckAutoSending->setEnabled(false);
    // The box is 13 pixels high: one pixel less of font keeps the whole line inside it.
    CheckAutoSending->setFont(twips_layout::SansPixelFont(kDialogFontPixels - 1));
    Text22 = ReadOnlyBox(client, "Text22", "WU Comback", twips_layout::Twips(1680, 3720, 1815, 285),
                         "Debug -> Dbl Click");
    Text22->installEventFilter(this);

    Picture1 = Place(new QFrame(client), "Picture1", twips_layout::Twips(360, 3960, 3135, 165), "Progress");
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    progressFill_ = ColouredBox(Picture1, "progressFill", QRect(), kProgressBlue);
    progressFill_->hide();
    // The fill source of the strip: never shown, it only carries the strip's colour.
    ColouredBox(client, "Picture2", twips_layout::Twips(6600, 0, 3135, 375), kProgressBlue)->hide();

    Text1 = MultiLineBox(client, "Text1", twips_layout::Twips(3720, 240, 4215, 1575), "WU sending string");
    Text21 =
        MultiLineBox(client, "Text21", twips_layout::Twips(3720, 1920, 4215, 1575), "WU comback message");
    auto* cdeLire = Place(new QPushButton(QStringLiteral("Read"), client), "CdeLire",
                          twips_layout::Twips(4320, 3720, 1095, 375), "Read");
    CommandEnvoi = Place(new QPushButton(QStringLiteral("Sending"), client), "CommandEnvoi",
                         twips_layout::Twips(5640, 3720, 1095, 375), "Starting");
    CommandEnvoi->setEnabled(false);
    auto* reduire = Place(new QPushButton(QStringLiteral("X"), client), "CommandReduireDebug",
                          twips_layout::Twips(6960, 3720, 375, 375), "Close Debug");
    reduire->setFont(twips_layout::SansPixelFont(kDialogFontPixels, true));

    connect(cdeLire, &QPushButton::clicked, &relay_, &relay::Relay::Lire);
    connect(CommandEnvoi, &QPushButton::clicked, &relay_, [this] { relay_.Envoi(); });
    connect(reduire, &QPushButton::clicked, this, &Form1::ShowCompact);
    connect(CheckAutoSending, &QCheckBox::clicked, this, &Form1::CheckAutoSendingClick);
}

void Form1::BuildServicePanel(QWidget* frame) {
    auto* label13 = Label(frame, "Label13", "UT", twips_layout::Twips(110, 390, 255, 255), Qt::AlignLeft);
    label13->setFont(twips_layout::SansPixelFont(kArialPixels));
    TextHeureUTC = ValueBox(frame, "TextHeureUTC", "0000-00-00 00:00:00",
                            twips_layout::Twips(320, 360, 1620, 285), kServiceGreen);
    TextHeureUTC->setToolTip(QStringLiteral("Last actualisation currdat.lst"));
    std::size_t next = 0;
    for (const ServiceRow& row : kServiceRows) {
        QLabel* label =
            Label(frame, row.label, row.caption,
                  twips_layout::Twips(row.labelLeft, row.top, 1335 - row.labelLeft, 255), Qt::AlignRight);
        QLineEdit* box = ValueBox(frame, row.box, row.initial, twips_layout::Twips(1440, row.top, 495, 285),
                                  kServiceGreen);
        if (row.unused) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, kDarkGreyText);
            label->setPalette(palette);
            box->setEnabled(false);
        } else {
            serviceBoxes_[next++] = box;
        }
    }
}

void Form1::BuildMetricPanel(QWidget* frame) {
    std::size_t next = 0;
    int labelIndex = 0;
    for (const MetricRow& row : kMetricRows) {
        QLineEdit* box =
            ValueBox(frame, row.box, row.initial, twips_layout::Twips(120, row.top, 615, 285), kMetricRed);
        if (row.label) {
            QLabel* label = Label(frame, row.label, row.caption,
                                  twips_layout::Twips(750, row.top, row.labelWidth, 255), Qt::AlignLeft);
            // Label10 is one name for two labels; the index tells them apart.
            if (QLatin1String(row.label) == QLatin1String("Label10"))
                label->setProperty("index", labelIndex++);
        }
        if (row.unused)
            box->setEnabled(false);
        else
            metricBoxes_[next++] = box;
    }
}

void Form1::BuildMenus() {
    QAction* setting = menuBar()->addAction(QStringLiteral("Setting"));
    setting->setObjectName(QStringLiteral("setting"));
    connect(setting, &QAction::triggered, this, &Form1::ShowSettingsDialog);
    QAction* info = menuBar()->addAction(QStringLiteral("?"));
    info->setObjectName(QStringLiteral("info"));
    connect(info, &QAction::triggered, this, &Form1::ShowAboutBox);
}

void Form1::ConnectRelay() {
    connect(&relay_, &relay::Relay::snapshotTaken, this, &Form1::ShowSnapshot);
    connect(&relay_, &relay::Relay::status, this, [this](const QString& text) {
        Text20->setText(text);
        Text20->setCursorPosition(0);
    });
    connect(&relay_, &relay::Relay::progress, this, &Form1::ShowProgress);
    connect(&relay_, &relay::Relay::progressErased, this,
            [this] { ShowProgress(ModuleWinInet::ProgressStep::None); });
    connect(&relay_, &relay::Relay::heartbeat, this, &Form1::ShowHeartbeat);
    connect(&relay_, &relay::Relay::replyShown, this, &Form1::ShowReply);
    connect(&relay_, &relay::Relay::showWindowRequested, this, [this] {
        if (!isVisible()) show();
    });
    connect(&relay_, &relay::Relay::healthChanged, this, &Form1::ShowHealth);
    connect(&relay_, &relay::Relay::notify, &tray_, &ModuleIconTray::TrayIcon::ShowMessage);
    connect(&tray_, &ModuleIconTray::TrayIcon::exitRequested, this, &Form1::Unload);
    ShowHealth(relay_.healthLine(), relay_.healthAlert());
}

void Form1::Load() {
    tray_.Add();
    ShowCompact();
    relay_.schedule().setCounter(scheduler::kStartCounter);
    relay_.settings().TInterval = "60";
    Init();
}

void Form1::Init() {
    using namespace form1_layout;
    const lire_currdat::Places& places = relay_.places();
    PosTopText = lire_currdat::ReadCfg(places, settings_keys::PosTop);
    PosLeftText = lire_currdat::ReadCfg(places, settings_keys::PosLeft);
    if (PosTopText.empty() && PosLeftText.empty()) {
        PosTopText = PositionText(y());
        PosLeftText = PositionText(x());
        lire_currdat::WriteCfg(places, settings_keys::PosTop, PosTopText);
        lire_currdat::WriteCfg(places, settings_keys::PosLeft, PosLeftText);
        ShowSettingsDialog();
        return;
    }
    // Where the desktop does not let programs place windows this is a no-op.
    move(PositionPixels(PosLeftText).value_or(Pixels(kDesignedLeftTwips)),
         PositionPixels(PosTopText).value_or(Pixels(kDesignedTopTwips)));

    const relay::InitResult loaded = relay_.LoadSettings();
    if (loaded.openSettingsDialog) ShowSettingsDialog();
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

void Form1::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    const lire_currdat::Places& places = relay_.places();
    lire_currdat::WriteCfg(places, settings_keys::PosTop, form1_layout::PositionText(y()));
    lire_currdat::WriteCfg(places, settings_keys::PosLeft, form1_layout::PositionText(x()));
    if (settingsDialog_) settingsDialog_->close();
    if (aboutBox_) aboutBox_->close();
    tray_.Remove();
    hide();
    emit unloaded();
}

void Form1::ShowWide() { setFixedWidth(form1_layout::Pixels(form1_layout::kWideWidthTwips)); }

void Form1::ShowCompact() { setFixedWidth(form1_layout::Pixels(form1_layout::kCompactWidthTwips)); }

void Form1::ShowSettingsDialog() {
    if (!settingsDialog_) {
        settingsDialog_ = new FormSetting(relay_, this);
        connect(settingsDialog_, &FormSetting::initRequested, this, &Form1::Init);
    }
    settingsDialog_->show();
    settingsDialog_->raise();
    settingsDialog_->activateWindow();
}

void Form1::ShowAboutBox() {
    if (!aboutBox_) aboutBox_ = new About(this);
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
}

FormSetting* Form1::settingsDialog() const { return settingsDialog_; }

About* Form1::aboutBox() const { return aboutBox_; }

void Form1::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

void Form1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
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
    Text1->setPlainText(Display(snapshot.displayRequest));
    for (std::size_t i = 0; i < metricBoxes_.size(); ++i)
        SetBoxText(metricBoxes_[i], values.metric[i]);
}

void Form1::ShowProgress(ModuleWinInet::ProgressStep step) {
    // Paintings add up until the strip is erased: a later, smaller step never shrinks it.
    if (step != ModuleWinInet::ProgressStep::None && step <= shownStep_) return;
    shownStep_ = step;
    const QRect inner = Picture1->contentsRect();
    const int width = inner.width() * static_cast<int>(step) / 3;
    progressFill_->setGeometry(inner.x(), inner.y(), width, inner.height());
    progressFill_->setVisible(width > 0);
}

void Form1::ShowHeartbeat(std::uint32_t rgb) {
    QPalette palette = Picture3->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(rgb));
    Picture3->setPalette(palette);
}

void Form1::ShowReply(const QString& full, const QString& first) {
    Text21->setPlainText(full);
    Text22->setText(first);
    Text22->setCursorPosition(0);
}

void Form1::ShowHealth(const QString& line, bool alert) {
    tray_.ShowHealth(line, alert);
    if (alert != windowAlert_) setWindowIcon(alert ? MorventAlertIcon() : MorventIcon());
    windowAlert_ = alert;
}

void Form1::CheckAutoSendingClick(bool checked) { relay_.SetAutoSending(checked); }
