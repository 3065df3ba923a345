// Finds and loads the window module, so that only a window run maps Qt Gui and Widgets.
#pragma once

#include <string>
#include <vector>

#include "window_entry.h"

namespace window_module {

// Where the module may be, in order: beside the executable (a build tree, a portable
// copy), then the installed module folder, given relative to the executable's folder.
std::vector<std::string> ModuleCandidates(const std::string& programFolder,
                                          const std::string& installedRelativeFolder);

// Loads the first candidate that exists and runs the window; when no module can be
// loaded, says why on stderr and returns status 1.
int RunWindow(const window_entry::WindowStart& start);

}  // namespace window_module
