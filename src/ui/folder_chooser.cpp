#include "folder_chooser.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "window_place.h"

namespace folder_chooser {

namespace {
const QString kChooserName = QStringLiteral("FolderChooser");
}  // namespace

void BrowseFolder(const QString& title, const QString& startFolder, QWidget* owner, Chosen chosen) {
    auto* chooser =
        owner ? owner->findChild<QFileDialog*>(kChooserName, Qt::FindDirectChildrenOnly) : nullptr;
    if (!chooser) {
        chooser = new QFileDialog(owner);
        chooser->setObjectName(kChooserName);
        chooser->setFileMode(QFileDialog::Directory);
        chooser->setOption(QFileDialog::ShowDirsOnly);
        chooser->setAcceptMode(QFileDialog::AcceptOpen);
    }
    chooser->setWindowTitle(title);
    chooser->setDirectory(startFolder);
    // Qt's own chooser is larger than a small screen at scale 2: made to fit, over its owner.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize wanted = chooser->sizeHint().expandedTo(QSize(560, 380));
        const QSize size(std::min(wanted.width(), area.width() - 16),
                         std::min(wanted.height(), area.height() - 48));
        QList<QRect> areas;
        for (const QScreen* each : QGuiApplication::screens())
            areas.append(each->availableGeometry());
        const QRect parent = owner ? owner->window()->frameGeometry() : area;
        const QRect place = window_place::OpeningPlace(std::nullopt, size, parent, area, areas);
        chooser->resize(place.size());
        chooser->move(place.topLeft());
    }
    // One answer per opening: what an earlier opening asked for is let go.
    QObject::disconnect(chooser, &QFileDialog::fileSelected, nullptr, nullptr);
    QObject::connect(chooser, &QFileDialog::fileSelected, owner ? owner : chooser,
                     [chosen = std::move(chosen)](const QString& folder) {
                         if (!folder.isEmpty()) chosen(folder);
                     });
    chooser->open();
}

void ChooseCurrdatFolder(const std::string& folder, const FolderBrowser& browser, QWidget* owner,
                         std::function<void(const std::string& folder)> chosen) {
    browser(kSelectionTitle, QFile::decodeName(folder.c_str()), owner,
            [chosen = std::move(chosen)](const QString& answer) {
                if (!answer.isEmpty()) chosen(QFile::encodeName(answer).toStdString());
            });
}

}  // namespace folder_chooser
