// The main window's controls, placed as designed (twips), and its menus.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "form1.h"

namespace {

using form1_layout::Pixels;

const QColor kServiceGreen(0, 192, 0);
const QColor kMetricRed(192, 0, 0);
// Under a dark theme the designed red and blue are too dark to read or see; these are.
const QColor kMetricRedOnDark(255, 96, 96);
const QColor kProgressBlueOnDark(90, 150, 255);
const QColor kDarkGreyText(64, 64, 64);
const QColor kProgressBlue(0, 0, 128);
const QColor kHeartbeatStart(64, 0, 0);

// The Windows dialog face is a small bitmap font; 10 pixels of Arial take the same room.
constexpr int kDialogFontPixels = 10;
// Arial 8.25 points at 96 dots per inch.
constexpr int kArialPixels = 11;

bool IsDark(const QWidget* widget) {
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

// Sets up a widget the caller has just created and hands back the same pointer in its own type, so
// that creation and placement fit in one expression. Ownership stays with the parent given to the
// constructor. The name is read as Latin-1, the tip as UTF-8.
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
    // A new line edit has its cursor at the end; at 0, a text wider than the box shows its
    // beginning.
    box->setCursorPosition(0);
    return box;
}

// The panels' value boxes: black with coloured figures.
QLineEdit* ValueBox(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                    const QColor& colour) {
    QLineEdit* box = ReadOnlyBox(parent, name, text, geometry);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::black);
    // Without a group, setColor covers active, inactive and disabled alike, so the disabled grey
    // has to be set after this line or it would be overwritten. The black base holds for disabled
    // boxes too.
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
    // With no horizontal bar, an unbroken string longer than the line would run out of view; this
    // mode breaks it inside the word when no word boundary will do.
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return box;
}

QFrame* ColouredBox(QWidget* parent, const char* name, const QRect& geometry,
                    const QColor& colour) {
    auto* box = Place(new QFrame(parent), name, geometry);
    // A plain child frame paints no background of its own; without this the colour set below would
    // not be seen.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    return box;
}

// Rows of the service-unit panel: label (ending at 1335 twips) and value box at 1440.
struct ServiceRow {
    int top;
    const char* label;
    const char* caption;
    // Twips. The width follows from it, as the label has to end at 1335: a start of 720 leaves 615
    // twips, 41 pixels at 15 twips to the pixel.
    int labelLeft;
    const char* box;
    const char* initial;
    bool unused;  // a reading the station does not give: dark-grey label, disabled box
};

// The order matters beyond the layout: BuildServicePanel numbers the boxes of the rows not marked
// unused from top to bottom, Text2 as 0 to Text8 as 7. Moving or inserting such a row shifts the
// indexes in serviceBoxes_.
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

// Tops repeat those of the matching service rows, so that km/h stands beside mph and hPa beside
// inches; humidity (1200) and solar power (2640) have no metric box. The used rows fill
// metricBoxes_ in this order, Text14 as 0 to Text13 as 6.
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

// What a screen reader announces for each text box: its own label, or its tooltip, in words.
constexpr std::pair<const char*, const char*> kSpokenNames[] = {
    {"TextHeureUTC", "Observation time UTC"},
    {"Text2", "Wind direction °"},
    {"Text3", "Wind speed mph"},
    {"Text4", "Humidity %"},
    {"Text5", "Temperature °F"},
    {"Text18", "Rain 1h inch"},
    {"Text6", "Rain 24h inch"},
    {"Text7", "Pressure inch"},
    {"Text8", "Dew point °F"},
    {"Text15", "Solar power W/m²"},
    {"Text16", "Visibility nm"},
    {"Text14", "Wind direction compass"},
    {"Text9", "Wind speed km/h"},
    {"Text10", "Temperature °C"},
    {"Text19", "Rain 1h mm"},
    {"Text11", "Rain 24h mm"},
    {"Text12", "Pressure hPa"},
    {"Text13", "Dew point °C"},
    {"Text17", "Visibility m"},
    {"Text20", "Last request"},
    {"Text22", "Service answer"},
    {"Text1", "WU sending string"},
    {"Text21", "WU comback message"},
};

}  // namespace

// Finds each box by the object name Place gave it, at any depth under the window, so the boxes
// have to exist by then. A name that finds no widget is passed over silently: after renaming a
// box, change its entry in kSpokenNames too.
void Form1::NameBoxesForScreenReaders() {
    for (const auto& [name, spoken] : kSpokenNames)
        if (auto* box = findChild<QWidget*>(QString::fromLatin1(name)))
            box->setAccessibleName(QString::fromUtf8(spoken));
}

void Form1::BuildWindowControls(QWidget* client) {
    client->setFont(twips_layout::SansPixelFont(kDialogFontPixels));
    auto* frame1 = Place(new QGroupBox(QStringLiteral("WUnderGround format"), client), "Frame1",
                         twips_layout::Twips(120, 120, 2055, 3255));
    BuildServicePanel(frame1);
    auto* frame2 = Place(new QGroupBox(QStringLiteral("Std format"), client), "Frame2",
                         twips_layout::Twips(2160, 120, 1335, 3255));
    BuildMetricPanel(frame2);

    Text20 = ReadOnlyBox(client, "Text20", "Info", twips_layout::Twips(360, 3480, 3135, 285),
                         "Last request");
    Picture3 =
        ColouredBox(client, "Picture3", twips_layout::Twips(120, 3600, 135, 255), kHeartbeatStart);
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

    Picture1 = Place(new QFrame(client), "Picture1", twips_layout::Twips(360, 3960, 3135, 165),
                     "Progress");
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    progressFill_ = ColouredBox(Picture1, "progressFill", QRect(),
                                IsDark(client) ? kProgressBlueOnDark : kProgressBlue);
    progressFill_->hide();
    // The fill source of the strip: never shown, it only carries the strip's colour.
    ColouredBox(client, "Picture2", twips_layout::Twips(6600, 0, 3135, 375), kProgressBlue)->hide();

    Text1 = MultiLineBox(client, "Text1", twips_layout::Twips(3720, 240, form1_layout::kWideBoxWidthTwips, 1575),
                         "WU sending string");
    Text21 = MultiLineBox(client, "Text21", twips_layout::Twips(3720, 1920, form1_layout::kWideBoxWidthTwips, 1575),
                          "WU comback message");
    replyShow_ = new reply_text::SlicedShow(Text21);
    auto* cdeLire = Place(new QPushButton(QStringLiteral("Read"), client), "CdeLire",
                          twips_layout::Twips(4320, 3720, 1095, 375), "Read");
    CommandEnvoi = Place(new QPushButton(QStringLiteral("Sending"), client), "CommandEnvoi",
                         twips_layout::Twips(5640, 3720, 1095, 375), "Starting");
    CommandEnvoi->setEnabled(false);
    auto* reduire = Place(new QPushButton(QStringLiteral("X"), client), "CommandReduireDebug",
                          twips_layout::Twips(6960, 3720, 375, 375), "Close Debug");
    reduire->setFont(twips_layout::SansPixelFont(kDialogFontPixels, true));

    connect(cdeLire, &QPushButton::clicked, &relay_, [this] { relay_.Lire(); });
    connect(CommandEnvoi, &QPushButton::clicked, &relay_, [this] { relay_.Envoi(); });
    connect(reduire, &QPushButton::clicked, this, &Form1::ShowCompact);
    connect(CheckAutoSending, &QCheckBox::clicked, this, &Form1::CheckAutoSendingClick);
    NameBoxesForScreenReaders();
}

void Form1::BuildServicePanel(QWidget* frame) {
    auto* label13 =
        Label(frame, "Label13", "UT", twips_layout::Twips(110, 390, 255, 255), Qt::AlignLeft);
    label13->setFont(twips_layout::SansPixelFont(kArialPixels));
    TextHeureUTC = ValueBox(frame, "TextHeureUTC", "0000-00-00 00:00:00",
                            twips_layout::Twips(320, 360, 1620, 285), kServiceGreen);
    TextHeureUTC->setToolTip(QStringLiteral("Last actualisation currdat.lst"));
    std::size_t next = 0;
    for (const ServiceRow& row : kServiceRows) {
        QLabel* label = Label(
            frame, row.label, row.caption,
            twips_layout::Twips(row.labelLeft, row.top, 1335 - row.labelLeft, 255), Qt::AlignRight);
        QLineEdit* box = ValueBox(frame, row.box, row.initial,
                                  twips_layout::Twips(1440, row.top, 495, 285), kServiceGreen);
        if (row.unused) {
            QPalette palette = label->palette();
            // Dimmed, and readable in a dark theme too: the same grey mirrored.
            const bool darkTheme = IsDark(label);
            palette.setColor(QPalette::WindowText,
                             darkTheme ? QColor(255 - kDarkGreyText.red(),
                                                255 - kDarkGreyText.green(),
                                                255 - kDarkGreyText.blue())
                                       : kDarkGreyText);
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
            ValueBox(frame, row.box, row.initial, twips_layout::Twips(120, row.top, 615, 285),
                     IsDark(frame) ? kMetricRedOnDark : kMetricRed);
        if (row.label) {
            QLabel* label =
                Label(frame, row.label, row.caption,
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
    // The menu font of the window the controls were designed in (Arial 8.25 points), so that
    // all five items fit the compact width.
    menuBar()->setFont(twips_layout::SansPixelFont(kArialPixels));
    QAction* setting = menuBar()->addAction(QStringLiteral("&Setting"));
    setting->setObjectName(QStringLiteral("setting"));
    connect(setting, &QAction::triggered, this, &Form1::ShowSettingsDialog);
    QAction* info = menuBar()->addAction(QStringLiteral("&?"));
    info->setObjectName(QStringLiteral("info"));
    connect(info, &QAction::triggered, this, &Form1::ShowAboutBox);
    QAction* services = menuBar()->addAction(QStringLiteral("Se&rvices"));
    services->setObjectName(QStringLiteral("services"));
    services->setToolTip(QStringLiteral("Each service's state and its last answer"));
    connect(services, &QAction::triggered, this, &Form1::ShowServicesPanel);
    QAction* history = menuBar()->addAction(QStringLiteral("&History\u2026"));
    history->setObjectName(QStringLiteral("history"));
    history->setToolTip(
        QStringLiteral("Each service's uploads and the values read, over the period chosen"));
    connect(history, &QAction::triggered, this, &Form1::ShowHistoryWindow);
    // What the tray's "Send now" does, for a desktop without a tray too: one try of the
    // set-up at once, from the menu bar or the keyboard.
    QAction* send = menuBar()->addAction(QStringLiteral("Se&nd"));
    send->setObjectName(QStringLiteral("sendNow"));
    send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    send->setToolTip(QStringLiteral("Read the station's data and send it to every service now "
                                    "(%1)")
                         .arg(send->shortcut().toString(QKeySequence::NativeText)));
    send->setStatusTip(send->toolTip());
    // The key works wherever the focus is in the window, not only by way of the bar.
    addAction(send);
    connect(send, &QAction::triggered, this, &Form1::SendNow);
}
