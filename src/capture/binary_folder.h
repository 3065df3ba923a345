// Where the program or module holding some code lies, for the modules loaded beside it.
#pragma once

#include <string>

namespace binary_folder {

// The folder of the executable or shared module that holds the code at address; "." when
// it cannot be told.
std::string FolderOf(const void* address);

}  // namespace binary_folder
