// The main window: two panels with the latest observation, the status line, the
// automatic-sending box and, when widened, the request, the answer and the debug buttons.
// It wires widgets to the relay and holds no sending logic of its own.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transport/http_request.h"
#include "relay.h"
#include "reply_text.h"
#include "snapshot.h"
#include "tray_icon.h"
#include "twips_layout.h"

class FormSetting;

class About;

namespace form1_layout {

using twips_layout::kTwipsPerPixel;
using twips_layout::Pixels;
inline constexpr int kCompactWidthTwips = 3705;
inline constexpr int kWideWidthTwips = 8145;
inline constexpr int kWideBoxWidthTwips = 4215;  // Text1 and Text21
inline constexpr int kClientWidthTwips = 8055;
inline constexpr int kClientHeightTwips = 4200;
// Where the window stands before any stored position is applied.
inline constexpr int kDesignedLeftTwips = 150;
inline constexpr int kDesignedTopTwips = 435;

// A stored position text (the whole text a number of twips, "." or "," as decimal
// separator) as pixels; nullopt when it is not a number.
std::optional<int> PositionPixels(std::string_view twipsText);
// A pixel position as the whole-number twips text that the settings file holds.
std::string PositionText(int pixels);
// Where a window of frameSize stored at stored stands: moved into the available area it
// overlaps most, or at designed when it overlaps none (a screen since removed, a hand edit).
QPoint RestoredPosition(QPoint stored, QSize frameSize, const QList<QRect>& availableAreas,
                        QPoint designed);
// Minimising hides the window only when a notification area can bring it back.
bool HidesWhenMinimised(bool minimised, bool trayAvailable);

}  // namespace form1_layout

class Form1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit Form1(relay::Relay& relay, QWidget* parent = nullptr);
    ~Form1() override;

    // When Load puts the icon into the tray: at once, or just after the window is first
    // painted, so that the session bus and the tray host do not hold up the window.
    enum class TrayStart { Now, AfterFirstPaint };
    // Start-up: tray icon, compact width, counter and interval defaults, then Init.
    void Load(TrayStart tray = TrayStart::Now);
    // Restores the position, loads the settings and arms sending once they are complete;
    // on a first start stores the position and opens the settings dialog instead.
    void Init();
    // Shutdown: stores the position, closes the other windows, removes the tray icon and
    // emits unloaded (which ends the program). Runs once; later calls do nothing.
    void Unload();

    // Shown, un-minimised, raised and active, with its open dialogs (a second start asks).
    void BringToFront();

    // The two layouts (a double click on Text22 widens, "X" narrows).
    void ShowWide();
    void ShowCompact();
    // "Send now" (the tray's menu, the menu bar, Ctrl+Return): what the station has now,
    // read and sent to every service.
    void SendNow();
    // Makes the settings dialog or the About box visible, creating it when needed.
    void ShowSettingsDialog();
    void ShowAboutBox();
    // Makes the services window visible, creating it when needed.
    void ShowServicesPanel();
    // Makes the history window visible, creating it when needed; one already open reads
    // the store again.
    void ShowHistoryWindow();

    tray_icon::TrayIcon& tray() { return tray_; }
    // The open settings dialog or About box, or nullptr.
    FormSetting* settingsDialog() const;
    About* aboutBox() const;

  signals:
    void unloaded();
    // Once, after the window's first picture.
    void firstPainted();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildWindowControls(QWidget* client);
    void BuildServicePanel(QWidget* frame);
    void BuildMetricPanel(QWidget* frame);
    void BuildMenus();
    void NameBoxesForScreenReaders();
    void ConnectRelay();
    // Shows a window un-minimised, raised and active.
    static void BringUp(QWidget* window);
    // Brings back the open settings dialog and About box with the main window.
    void RestoreDialogs();
    void StorePosition(const std::string& top, const std::string& left);
    // Init's move to the stored position, kept on an available screen.
    void MoveToStoredPosition();

    void ShowSnapshot(const snapshot::Snapshot& snapshot);
    // The station data's age beside the station time ("station time 3 min ago").
    void ShowStationAge();
    // The status line; in the demo each line says that nothing was sent.
    void ShowStatus(const QString& text);
    void ShowProgress(upload_transport::ProgressStep step);
    void ShowHeartbeat(std::uint32_t rgb);
    void ShowReply(const QString& full, const QString& first);
    void ShowHealth(const QString& line, bool alert);
    void CheckAutoSendingClick(bool checked);

    relay::Relay& relay_;
    tray_icon::TrayIcon tray_;
    QPointer<FormSetting> settingsDialog_;
    QPointer<About> aboutBox_;
    QPointer<QDialog> servicesPanel_;
    QPointer<QWidget> historyWindow_;  // from its own module (history_loader)
    bool unloaded_ = false;
    bool demo_ = false;            // the relay is a dry run (--demo)
    bool trayAfterPaint_ = false;  // Load left the tray icon to the first paint
    bool painted_ = false;
    bool windowAlert_ = false;  // the window icon carries the red mark
    upload_transport::ProgressStep shownStep_ = upload_transport::ProgressStep::None;

    QString shownDateutc_;  // the last snapshot's dateutc, for its age
    bool snapshotShown_ = false;
    QString designedTimeTip_;
    std::string PosTopText;
    std::string PosLeftText;

    QLineEdit* TextHeureUTC = nullptr;
    std::array<QLineEdit*, 8> serviceBoxes_{};  // Text2 .. Text8, in the snapshot's order
    std::array<QLineEdit*, 7> metricBoxes_{};   // Text14 .. Text13, likewise
    QPlainTextEdit* Text1 = nullptr;
    QPlainTextEdit* Text21 = nullptr;
    reply_text::SlicedShow* replyShow_ = nullptr;  // how Text21 takes an answer
    QLineEdit* Text20 = nullptr;
    QLineEdit* Text22 = nullptr;
    QFrame* Picture1 = nullptr;
    QWidget* progressFill_ = nullptr;  // the dark-blue part of Picture1
    QFrame* Picture3 = nullptr;
    QCheckBox* CheckAutoSending = nullptr;
    QPushButton* CommandEnvoi = nullptr;
};
