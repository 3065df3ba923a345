// The notification-area icon of the main window and its menu (Restore, Hide, Exit).
// Only the icon's own activations act; the window's mouse movements are not looked at.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QWidget>

namespace ModuleIconTray {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // window is the main window that the icon shows and hides; it outlives the icon.
    explicit TrayIcon(QWidget& window, QObject* parent = nullptr);

    // Puts the icon into the notification area (does nothing visible where there is none).
    void Add();
    // Takes it out again.
    void Remove();

    QSystemTrayIcon& icon() { return icon_; }
    QMenu& mPopupSys() { return mPopupSys_; }

signals:
    // "&Exit" was chosen: the main window unloads.
    void exitRequested();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void mPopRestoreClick();
    void mPopCacheClick();
    // Takes the window out of the minimised state, keeping its other states.
    void RestoreNormalState();

    QWidget& window_;
    QMenu mPopupSys_;
    QSystemTrayIcon icon_;
};

}  // namespace ModuleIconTray
