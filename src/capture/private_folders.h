// Folders for the user's own files (settings, key): made private to the user.
#pragma once

#include <string>

namespace private_folders {

// Creates folder and its missing parents; each folder created gets mode 0700 whatever the
// umask, folders that exist are left as they are. False and *error set on failure.
bool MakePrivateFolders(const std::string& folder, std::string* error);

}  // namespace private_folders
