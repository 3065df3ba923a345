// The folder chooser behind the settings dialog's "Path" button. It is opened, not run:
// no nested event loop, so a stop or a close while it is up deletes nothing in use.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace folder_chooser {

// Called with the folder chosen; never called when the chooser is cancelled or its owner
// is gone.
using Chosen = std::function<void(const QString& folder)>;

// Opens a folder chooser: (title shown by the chooser, the folder it opens in, window that
// owns it, what to do with the folder chosen). Returns at once.
using FolderBrowser = std::function<void(const QString& title, const QString& startFolder,
                                         QWidget* owner, Chosen chosen)>;

// Title of the chooser that "Path" opens.
inline const QString kSelectionTitle = QStringLiteral("Selection");

// The desktop's folder chooser, folders only, opening in startFolder, window-modal on
// owner; one per owner, kept and opened again, so that it is never deleted while shown.
void BrowseFolder(const QString& title, const QString& startFolder, QWidget* owner, Chosen chosen);

// Opens browser for "Selection" in folder; a folder chosen comes to chosen as bytes (the
// file name encoding), a cancelled chooser calls nothing.
void ChooseCurrdatFolder(const std::string& folder, const FolderBrowser& browser, QWidget* owner,
                         std::function<void(const std::string& folder)> chosen);

}  // namespace folder_chooser
