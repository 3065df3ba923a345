// Checks on settings values for the front ends without a window: which keys a service
// start lacks, and the interval rule of the settings dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile_files.h"

namespace settings_check {

// The interval box's rule: at most 4 characters, digits with an optional "." and digits,
// and no more than 9999 minutes ("10", "0.5", "1440").
bool IsAcceptedInterval(std::string_view text);

// Names of the keys that sending needs and the record lacks, in the order Pathcurrdat,
// ID, PASSWORD.
std::vector<std::string> MissingKeys(const lire_currdat::Settings& settings);

// One line naming the settings file and the missing keys; passwordStored says that a
// PASSWORD value is in the file but could not be unprotected (another user's key).
std::string IncompleteSettingsLine(const std::string& settingsFile,
                                   const std::vector<std::string>& missing, bool passwordStored);

}  // namespace settings_check
