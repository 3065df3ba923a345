#include "web_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include "binary_folder.h"
#include "relay_feed.h"
#include "settings_keys.h"

namespace web_loader {
namespace {

// The folder of the module (or program) this file was linked into.
std::string OwnFolder() {
    static const int here = 0;
    return binary_folder::FolderOf(&here);
}

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

// The module's entry, loaded once; nullptr with *why set.
web_feed::StartFunction LoadModule(std::string* why) {
    static web_feed::StartFunction start = nullptr;
    if (start != nullptr) return start;
    std::string tried;
    for (const std::string& path : ModuleCandidates(OwnFolder(), MORVENT_MODULE_RELATIVE_DIR)) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        // Never closed: the server's code stays for the life of the process.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            tried += std::string(tried.empty() ? "" : "; ") + ::dlerror();
            continue;
        }
        start = reinterpret_cast<web_feed::StartFunction>(::dlsym(module, web_feed::kStartSymbol));
        if (start != nullptr) return start;
        tried += (tried.empty() ? "" : "; ") + path + ": no " + web_feed::kStartSymbol;
    }
    *why = std::string("the status page's module ") + web_feed::kModuleFileName +
           " cannot be loaded" + (tried.empty() ? ": not installed" : ": " + tried);
    return nullptr;
}

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& ownFolder,
                                          const std::string& installedRelativeFolder) {
    std::vector<std::string> candidates{ownFolder + "/" + web_feed::kModuleFileName};
    if (!installedRelativeFolder.empty())
        candidates.push_back(ownFolder + "/" + installedRelativeFolder + "/" +
                             web_feed::kModuleFileName);
    return candidates;
}

std::optional<web_options::Options> ReadOptions(const profile_files::CfgText& file,
                                                const std::string& keyFolder, std::string* why) {
    namespace keys = settings_keys;
    const std::string listen = file.Value(keys::WebListen);
    if (listen.empty()) return std::nullopt;
    web_options::Options options;
    const std::optional<web_options::Address> address = web_options::ParseListen(listen, why);
    if (!address) return options;
    options.host = address->host;
    options.port = address->port;
    options.user = Text(file.Value(keys::WebUser));
    options.password = Text(file.Read(keys::WebPassword, keyFolder));
    options.certificateFile = Text(file.Value(keys::WebCertificate));
    options.keyFile = Text(file.Value(keys::WebKey));
    *why = web_options::StartProblem(options);
    return options;
}

Started StartIfSet(relay::Relay& relay, QObject* parent) {
    Started started;
    // The read the relay's settings came from while the file is unchanged: one read at start.
    const profile_files::CfgText file = relay.SettingsAsLoaded();
    const std::optional<web_options::Options> options =
        ReadOptions(file, relay.places().keyFolder, &started.problem);
    if (!options || !started.problem.empty()) return started;
    const web_feed::StartFunction start = LoadModule(&started.problem);
    if (start == nullptr) return started;
    auto* feed = new relay_feed::RelayFeed(relay, parent);
    QString why;
    if (start(*feed, *options, feed, &why) == nullptr) {
        delete feed;
        started.problem = "the status page cannot listen on " + options->host.toStdString() + ":" +
                          std::to_string(options->port) + ": " + why.toStdString();
        return started;
    }
    const bool v6 = options->host.contains(QLatin1Char(':'));
    started.on = true;
    started.url = QStringLiteral("%1://%2:%3/")
                      .arg(options->tls() ? QStringLiteral("https") : QStringLiteral("http"),
                           v6 ? QLatin1Char('[') + options->host + QLatin1Char(']') : options->host,
                           QString::number(options->port));
    return started;
}

}  // namespace web_loader
