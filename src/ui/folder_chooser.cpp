#include "folder_chooser.h"

#include <QFile>
#include <QFileDialog>

namespace folder_chooser {

QString BrowseFolder(const QString& title, const QString& startFolder, QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, title, startFolder, QFileDialog::ShowDirsOnly);
}

void ChooseCurrdatFolder(std::string& folder, const FolderBrowser& browser, QWidget* owner) {
    const QString chosen = browser(kSelectionTitle, QFile::decodeName(folder.c_str()), owner);
    if (!chosen.isEmpty()) folder = QFile::encodeName(chosen).toStdString();
}

}  // namespace folder_chooser
