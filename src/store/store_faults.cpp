// What the store does when its file is damaged or deleted under it: the file set aside or
// made again, with what the open connection still reads when that is whole.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "observation_store.h"
#include "private_folders.h"

namespace observation_store {
namespace {

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

bool Store::CopyInto(const std::string& target) {
    sqlite3* copy = nullptr;
    const mode_t mask = ::umask(077);
    int code = sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr);
    ::umask(mask);
    bool copied = false;
    if (code == SQLITE_OK) {
        if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main")) {
            code = sqlite3_backup_step(backup, -1);
            copied = sqlite3_backup_finish(backup) == SQLITE_OK && code == SQLITE_DONE;
        }
    }
    // Only a whole copy stands in for the file.
    if (copied) {
        sqlite3_stmt* check = nullptr;
        copied = sqlite3_prepare_v2(copy, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
                 sqlite3_step(check) == SQLITE_ROW &&
                 std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
    }
    sqlite3_close_v2(copy);
    if (!copied) {
        std::remove(target.c_str());
        std::remove((target + "-journal").c_str());
    }
    return copied;
}

bool Store::SetAside(const std::string& why) {
    // Written over while open: the connection still reads most pages as they were (from its
    // cache and its log); when what it reads is whole, that goes on as the store.
    const std::string rescue = path_ + ".rescue";
    const bool rescued = db_ && CopyInto(rescue);
    Close();
    const std::string aside = path_ + ".damaged-" + std::to_string(Now());
    if (std::rename(path_.c_str(), aside.c_str()) != 0) {
        problem_ = "damaged database " + path_ + " cannot be moved aside: " + std::strerror(errno) +
                   " (running without a store; the tries wait in memory)";
        if (rescued) std::remove(rescue.c_str());
        return false;
    }
    // The log goes with the file it belongs to: its last commits stay with it.
    if (std::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str()) != 0)
        std::remove((path_ + "-wal").c_str());
    std::remove((path_ + "-shm").c_str());
    const bool kept = rescued && std::rename(rescue.c_str(), path_.c_str()) == 0;
    warning_ = "history store " + path_ + " was damaged (" + why.substr(0, 80) +
               "); moved aside to " + aside +
               (kept ? ", what it still read kept in a new one" : ", a new one started");
    problem_.clear();
    damaged_ = false;
    return OpenFile() && Create() && problem_.empty();
}

bool Store::MakeAgain() {
    // The deleted file's pages are still read through the open connection: copied whole
    // into a new file at the path, nothing stored before is lost.
    const std::string folder = path_.substr(0, path_.rfind('/'));
    std::string why;
    if (!folder.empty() && !private_folders::MakePrivateFolders(folder, &why)) {
        problem_ = "cannot make " + folder + ": " + why +
                   " (running without a store; the tries wait in memory)";
        return false;
    }
    const bool copied = CopyInto(path_);
    Close();
    if (!copied) std::remove((path_ + "-wal").c_str());
    warning_ = "history store " + path_ + " was deleted while in use; " +
               (copied ? "made again with what it held" : "a new one started");
    return Open();
}

void Store::CheckFile() {
    if (!db_) return;
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != device_ ||
        static_cast<std::uint64_t>(info.st_ino) != inode_) {
        MakeAgain();
        return;
    }
    const std::int64_t changed =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (!damaged_ && info.st_size == size_ && changed == changedNanoseconds_) return;
    size_ = info.st_size;
    changedNanoseconds_ = changed;
    // Written since it was last looked at. Pages in the connection's cache hide what was
    // written over the file: its header is read from the file itself, through SQLite's own
    // handle (another descriptor's close would drop SQLite's locks).
    sqlite3_file* file = nullptr;
    char header[16] = {};
    if (!damaged_ &&
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods) {
        const int code = file->pMethods->xRead(file, header, sizeof header, 0);
        if (code != SQLITE_OK || std::memcmp(header, "SQLite format 3", 16) != 0) {
            damaged_ = true;
            reason_ = "its header was written over";
        }
    }
    if (damaged_) SetAside(reason_);
}

}  // namespace observation_store
