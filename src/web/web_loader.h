// Turns the status page on when [Web] Listen is set: checks the settings, loads the page's
// module (morvent-web.so, with QtHttpServer) and starts it on the relay's data. A run
// without the setting never loads the module, so it maps none of the page's code.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "profile_files.h"
#include "relay.h"
#include "web_options.h"

namespace web_loader {

// The [Web] settings of the file (the password unprotected with the key in keyFolder);
// nullopt when Listen is empty; *why set when they cannot be used.
std::optional<web_options::Options> ReadOptions(const profile_files::CfgText& file,
                                                const std::string& keyFolder, std::string* why);

struct Started {
    bool on = false;      // the page listens
    std::string problem;  // why it does not, though it was asked for; "" otherwise
    QString url;          // where it listens: "http://127.0.0.1:8080/"
};

// Starts the page when the settings ask for it; what it holds is a child of parent.
Started StartIfSet(relay::Relay& relay, QObject* parent);

// The modules' paths tried, in order: beside this code, then the installed module folder
// relative to it.
std::vector<std::string> ModuleCandidates(const std::string& ownFolder,
                                          const std::string& installedRelativeFolder);

}  // namespace web_loader
