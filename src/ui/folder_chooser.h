// The folder chooser behind the settings dialog's "Path" button.
#pragma once

#include <QString>
#include <functional>
#include <string>


class QWidget;

namespace folder_chooser {

// Asks for a folder: (title shown by the chooser, the folder it opens in, window that owns
// it) -> path or "".
using FolderBrowser =
    std::function<QString(const QString& title, const QString& startFolder, QWidget* owner)>;

// Title of the chooser that "Path" opens.
inline const QString kSelectionTitle = QStringLiteral("Selection");

// The desktop's folder chooser, folders only, opening in startFolder; "" when cancelled.
QString BrowseFolder(const QString& title, const QString& startFolder, QWidget* owner);

// Sets folder to what browser returns for "Selection", opening in folder; a cancelled
// chooser ("") leaves it as it was.
void ChooseCurrdatFolder(std::string& folder, const FolderBrowser& browser, QWidget* owner);

}  // namespace folder_chooser
