// Where the history store of a settings file lives: one SQLite file per settings file in
// the state folder, named after the settings file's path as the one-instance lock is.
#pragma once

#include <string>

#include "profile_files.h"

namespace store_file {

// places.stateFolder + "/morvent-<16 hex digits>.db"; "" when there is no state folder.
std::string Path(const profile_files::Places& places);

}  // namespace store_file
