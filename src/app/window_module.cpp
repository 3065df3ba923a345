#include "window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace window_module {

std::vector<std::string> ModuleCandidates(const std::string& programFolder,
                                          const std::string& installedRelativeFolder) {
    const std::string folder = programFolder.empty() ? std::string(".") : programFolder;
    std::vector<std::string> candidates{folder + "/" + window_entry::kModuleFileName};
    if (!installedRelativeFolder.empty())
        candidates.push_back(folder + "/" + installedRelativeFolder + "/" +
                             window_entry::kModuleFileName);
    return candidates;
}

int RunWindow(const window_entry::WindowStart& start) {
    std::string tried;
    for (const std::string& path :
         ModuleCandidates(start.places->programFolder, MORVENT_MODULE_RELATIVE_DIR)) {
        if (::access(path.c_str(), F_OK) != 0) {
            tried += "\n  " + path + ": not there";
            continue;
        }
        // Never closed: Qt's objects live until the process ends. The module's own symbols
        // are bound at once (it is linked with -z now, so a broken one fails here); the
        // libraries it brings in bind as they would in any program that links them, not
        // every lazy call of X11, fontconfig or xcb looked up before the window can start.
        void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr) {
            tried += "\n  " + path + ": " + ::dlerror();
            continue;
        }
        auto run = reinterpret_cast<window_entry::RunWindowFunction>(
            ::dlsym(module, window_entry::kRunWindowSymbol));
        if (run == nullptr) {
            tried += "\n  " + path + ": no " + window_entry::kRunWindowSymbol;
            continue;
        }
        return run(start);
    }
    std::fprintf(stderr,
                 "morvent: the window cannot be shown: its module %s is missing or "
                 "broken:%s\nThe console runs (--headless, --once, --configure) still work.\n",
                 window_entry::kModuleFileName, tried.c_str());
    return 1;
}

}  // namespace window_module
