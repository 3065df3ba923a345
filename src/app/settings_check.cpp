#include "settings_check.h"

#include <charconv>

#include "settings_keys.h"

namespace settings_check {
namespace {}  // namespace

std::vector<std::string> MissingKeys(const profile_files::Settings& settings) {
    std::vector<std::string> missing;
    if (settings.Pathcurrdat.empty()) missing.emplace_back(settings_keys::Pathcurrdat.name);
    if (settings.ID.empty()) missing.emplace_back(settings_keys::ID.name);
    if (settings.PASSWORD.empty()) missing.emplace_back(settings_keys::PASSWORD.name);
    return missing;
}

std::string IncompleteSettingsLine(const std::string& settingsFile,
                                   const std::vector<std::string>& missing, bool passwordStored) {
    std::string line = "morvent: incomplete settings in " + settingsFile + ": missing ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) line += ", ";
        line += missing[i];
        if (passwordStored && missing[i] == settings_keys::PASSWORD.name)
            line += " (stored, but this user's key cannot unprotect it)";
    }
    return line + "; set them with morvent --configure";
}

}  // namespace settings_check
