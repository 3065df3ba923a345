/*
 * Creates a folder path from the top down, one mkdir for each prefix, and checks at the end that a
 * folder stands there.
 */
#include "private_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace private_folders {

bool MakePrivateFolders(const std::string& folder, std::string* error) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        // A prefix ends at a slash or at the end of the text: /a/b gives /a, then /a/b. Starting
        // at 1 skips the root's own slash.
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) == 0) {
            // The umask may have taken bits away (0077 leaves 0700, 0277 leaves 0500).
            if (::chmod(part.c_str(), 0700) != 0) {
                if (error != nullptr)
                    *error = "cannot create " + part + ": " + std::strerror(errno);
                return false;
            }
        } else if (errno != EEXIST) {
            if (error != nullptr) *error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // mkdir also answers EEXIST for a plain file of that name, so the result is checked.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error != nullptr) *error = "cannot create " + folder + ": " + std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

}  // namespace private_folders
