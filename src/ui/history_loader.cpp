#include "history_loader.h"

#include <dlfcn.h>

#include <string>

#include "binary_folder.h"

namespace history_loader {
namespace {

Factory gFactory = nullptr;

// The folder of the module (or program) this file was linked into.
std::string OwnFolder() {
    static const int here = 0;
    return binary_folder::FolderOf(&here);
}

}  // namespace

void UseFactory(Factory factory) { gFactory = factory; }

QWidget* MakeWindow(observation_store::Store& store, wall_clock::Clock& clock, QWidget* parent,
                    QString* why) {
    if (gFactory == nullptr) {
        const std::string path = OwnFolder() + "/" + kModuleFileName;
        // Never closed: the window's code stays for the life of the process.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            *why = QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        gFactory = reinterpret_cast<Factory>(::dlsym(module, kFactorySymbol));
        if (gFactory == nullptr) {
            *why = QString::fromStdString(path) + QStringLiteral(": no ") +
                   QLatin1String(kFactorySymbol);
            return nullptr;
        }
    }
    return gFactory(store, clock, parent);
}

}  // namespace history_loader
