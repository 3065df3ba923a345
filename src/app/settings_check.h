// Checks on settings values for the front ends without a window: which keys a service
// start lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile_files.h"

namespace settings_check {

// Names of the keys that sending needs and the record lacks, in the order Pathcurrdat,
// ID, PASSWORD.
std::vector<std::string> MissingKeys(const profile_files::Settings& settings);

// One line naming the settings file and the missing keys; passwordStored says that a
// PASSWORD value is in the file but could not be unprotected (another user's key).
std::string IncompleteSettingsLine(const std::string& settingsFile,
                                   const std::vector<std::string>& missing, bool passwordStored);

}  // namespace settings_check
