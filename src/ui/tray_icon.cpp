#include "tray_icon.h"

#include <utility>

#include "icons.h"

namespace tray_icon {

TrayIcon::TrayIcon(QWidget& window, QObject* parent)
    : QObject(parent), window_(window), mPopupSys_(QStringLiteral("&SysTray")) {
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
}

QSystemTrayIcon& TrayIcon::Made() {
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>(alert_ ? MorventAlertIcon() : MorventIcon());
        icon_->setObjectName(QStringLiteral("TrayIcon"));
        icon_->setToolTip(tip_);
        icon_->setContextMenu(&mPopupSys_);
        connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    }
    return *icon_;
}

void TrayIcon::Add() {
    Made().show();
    added_ = true;
    for (const Message& message : std::exchange(held_, {}))
        icon_->showMessage(message.title, message.text, message.kind);
}

void TrayIcon::Remove() {
    if (icon_) icon_->hide();
}

void TrayIcon::SetTitle(const QString& title) {
    title_ = title;
    tip_ = title;
    if (icon_) icon_->setToolTip(tip_);
}

QString TrayIcon::MarkWords(bool alert) {
    return alert ? QStringLiteral("Red mark: a service's last try was not accepted")
                 : QStringLiteral("No red mark: no service needs you");
}

void TrayIcon::ShowHealth(const QString& line, bool alert) {
    tip_ = title_ + u'\n' + MarkWords(alert) + u'\n' + line;
    if (icon_) {
        icon_->setToolTip(tip_);
        if (alert != alert_) icon_->setIcon(alert ? MorventAlertIcon() : MorventIcon());
    }
    alert_ = alert;
}

void TrayIcon::ShowMessage(const QString& title, const QString& message) {
    const auto kind = alert_ ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information;
    if (added_)
        icon_->showMessage(title, message, kind);
    else
        held_.push_back({title, message, kind});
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
