#include "folder_chooser.h"

#include <QFile>
#include <QFileDialog>

namespace folder_chooser {

QString BrowseFolder(const QString& title, QWidget* owner) {
    // No start folder: the chooser opens where the desktop opens it, not at the old path.
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

void ChooseCurrdatFolder(profile_files::Settings& settings, const FolderBrowser& browser,
                         QWidget* owner) {
    // A cancel empties the folder too: the chooser's answer is taken whatever it is.
    settings.Pathcurrdat = QFile::encodeName(browser(kSelectionTitle, owner)).toStdString();
}

}  // namespace folder_chooser
