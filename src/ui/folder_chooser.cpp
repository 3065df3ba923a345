#include "folder_chooser.h"

#include <QFile>
#include <QFileDialog>

namespace folder_chooser {

QString BrowseFolder(const QString& title, QWidget* owner) {
    // No start folder: the chooser opens where the desktop opens it, not at the old path.
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

void ChooseCurrdatFolder(std::string& folder, const FolderBrowser& browser, QWidget* owner) {
    const QString chosen = browser(kSelectionTitle, owner);
    if (!chosen.isEmpty()) folder = QFile::encodeName(chosen).toStdString();
}

}  // namespace folder_chooser
