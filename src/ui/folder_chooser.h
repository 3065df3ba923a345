// The folder chooser behind the settings dialog's "Path" button.
#pragma once

#include <QString>
#include <functional>

#include "profile_files.h"

class QWidget;

namespace ChoixRepertoire {

// Asks for a folder: (title shown by the chooser, window that owns it) -> path or "".
using FolderBrowser = std::function<QString(const QString& title, QWidget* owner)>;

// Title of the chooser that "Path" opens.
inline const QString kSelectionTitle = QStringLiteral("Selection");

// The desktop's folder chooser, folders only, nothing preselected; "" when cancelled.
QString BrowseFolder(const QString& title, QWidget* owner);

// Sets settings.Pathcurrdat to what browser returns for "Selection", "" included.
void ChooseCurrdatFolder(lire_currdat::Settings& settings, const FolderBrowser& browser,
                         QWidget* owner);

}  // namespace ChoixRepertoire
