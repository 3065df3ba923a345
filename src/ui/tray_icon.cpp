#include "tray_icon.h"

#include "icons.h"

namespace tray_icon {

TrayIcon::TrayIcon(QWidget& window, QObject* parent)
    : QObject(parent),
      window_(window),
      mPopupSys_(QStringLiteral("&SysTray")),
      normalIcon_(MorventIcon()),
      alertIcon_(MorventAlertIcon()) {
    mPopupSys_.setObjectName(QStringLiteral("mPopupSys"));
    QAction* restore = mPopupSys_.addAction(QStringLiteral("&Restore"));
    restore->setObjectName(QStringLiteral("mPopRestore"));
    QAction* hide = mPopupSys_.addAction(QStringLiteral("&Hide"));
    hide->setObjectName(QStringLiteral("mPopCache"));
    mPopupSys_.addSeparator()->setObjectName(QStringLiteral("sendSeparator"));
    QAction* send = mPopupSys_.addAction(QStringLiteral("&Send now"));
    send->setObjectName(QStringLiteral("mPopSend"));
    QAction* settings = mPopupSys_.addAction(QStringLiteral("Se&ttings\u2026"));
    settings->setObjectName(QStringLiteral("mPopSettings"));
    QAction* history = mPopupSys_.addAction(QStringLiteral("Histor&y\u2026"));
    history->setObjectName(QStringLiteral("mPopHistory"));
    mPopupSys_.addSeparator()->setObjectName(QStringLiteral("x"));
    QAction* exit = mPopupSys_.addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("mPopExit"));

    connect(restore, &QAction::triggered, this, &TrayIcon::mPopRestoreClick);
    connect(hide, &QAction::triggered, this, &TrayIcon::mPopCacheClick);
    connect(exit, &QAction::triggered, this, &TrayIcon::exitRequested);
    connect(send, &QAction::triggered, this, &TrayIcon::sendRequested);
    connect(settings, &QAction::triggered, this, &TrayIcon::settingsRequested);
    connect(history, &QAction::triggered, this, &TrayIcon::historyRequested);

    icon_.setObjectName(QStringLiteral("TrayIcon"));
    icon_.setIcon(normalIcon_);
    icon_.setToolTip(QStringLiteral("Morvent"));
    icon_.setContextMenu(&mPopupSys_);
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
}

void TrayIcon::Add() { icon_.show(); }

void TrayIcon::Remove() { icon_.hide(); }

void TrayIcon::ShowHealth(const QString& line, bool alert) {
    icon_.setToolTip(QStringLiteral("Morvent\n") + line);
    if (alert != alert_) icon_.setIcon(alert ? alertIcon_ : normalIcon_);
    alert_ = alert;
}

void TrayIcon::ShowMessage(const QString& title, const QString& message) {
    icon_.showMessage(title, message,
                      alert_ ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger: {
            // A minimised window still mapped (minimised while no tray was there) counts as
            // hidden: one click brings it back.
            const bool shown = window_.isVisible() && !window_.isMinimized();
            RestoreNormalState();
            if (shown) {
                window_.hide();
            } else {
                window_.show();
                window_.raise();
                window_.activateWindow();
            }
            break;
        }
        case QSystemTrayIcon::DoubleClick:
            RestoreNormalState();
            window_.show();
            window_.raise();
            window_.activateWindow();
            break;
        default:
            // The context menu opens by itself; other activations do nothing.
            break;
    }
}

void TrayIcon::mPopRestoreClick() {
    RestoreNormalState();
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void TrayIcon::mPopCacheClick() { window_.hide(); }

void TrayIcon::RestoreNormalState() {
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
}

}  // namespace tray_icon
