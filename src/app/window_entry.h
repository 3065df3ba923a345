// The handshake between the console program and the window module it loads only when a
// window is wanted, so that console runs never map Qt Gui or Widgets.
#pragma once

#include "profile_files.h"

namespace window_entry {

// What the console program hands to the window: the process's arguments (Qt takes its own
// options, such as -platform or -style, from them) and the places it worked out.
struct WindowStart {
    int* argc;
    char** argv;
    const profile_files::Places* places;
    bool demo = false;  // a sample station of the module's own; nothing sent
};

// The module's one exported function; returns the exit status.
using RunWindowFunction = int (*)(const WindowStart& start);
inline constexpr const char* kRunWindowSymbol = "morvent_run_window";

// Said (status 2) when a window is wanted where no desktop session can show it.
inline constexpr const char* kNoDesktopMessage =
    "morvent: no desktop session to show the window on; run `morvent --headless` (service) "
    "or `morvent --once`\n";

// File name of the module; it is looked for beside the executable, then in the installed
// module folder (relative to the executable's folder).
inline constexpr const char* kModuleFileName = profile_files::kWindowModuleFile.data();

}  // namespace window_entry
