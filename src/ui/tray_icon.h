// The notification-area icon of the main window, its menu (Restore, Hide, Send now,
// Settings..., History..., Exit), and the station's health in its tip, its picture and its
// notifications.
// Only the icon's own activations act; the window's mouse movements are not looked at.
#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <vector>

namespace tray_icon {

class TrayIcon : public QObject {
    Q_OBJECT
  public:
    // window is the main window that the icon shows and hides; it outlives the icon.
    explicit TrayIcon(QWidget& window, QObject* parent = nullptr);

    // Puts the icon into the notification area (does nothing visible where there is none).
    // The icon is made then, not before: making it asks the session bus for a tray host.
    void Add();
    // Takes it out again.
    void Remove();
    // The tip's first line, "Morvent" unless told (the demo says so there).
    void SetTitle(const QString& title);
    // What the icon's look means, in words, for its tip and for those who cannot tell the
    // red mark from the plain icon.
    static QString MarkWords(bool alert);
    // The tip becomes the title, what the icon's look means and the health line below
    // them; alert shows the red mark.
    void ShowHealth(const QString& line, bool alert);
    // One desktop notification (a warning while the alert mark shows); one told before the
    // first Add (a store warning at the start) is given then.
    void ShowMessage(const QString& title, const QString& message);

    // Made here if Add has not made it yet.
    QSystemTrayIcon& icon() { return Made(); }
    QMenu& mPopupSys() { return mPopupSys_; }

  signals:
    // "&Exit" was chosen: the main window unloads.
    void exitRequested();
    // "&Send now": every service sends at once, as "Sending" does.
    void sendRequested();
    // "Se&ttings...": the settings dialog comes up.
    void settingsRequested();
    // "Histor&y...": the history window comes up.
    void historyRequested();

  private:
    QSystemTrayIcon& Made();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void mPopRestoreClick();
    void mPopCacheClick();
    // Takes the window out of the minimised state, keeping its other states.
    void RestoreNormalState();

    QWidget& window_;
    QMenu mPopupSys_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString title_ = QStringLiteral("Morvent");
    QString tip_ = title_;
    bool alert_ = false;
    bool added_ = false;
    struct Message {
        QString title;
        QString text;
        QSystemTrayIcon::MessageIcon kind;
    };
    std::vector<Message> held_;  // told before the first Add
};

}  // namespace tray_icon
