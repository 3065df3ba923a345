#include "joined_wal_writes.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace joined_wal_writes {
namespace {

constexpr int kFrameHeaderBytes = 24;
constexpr int kLogHeaderBytes = 32;

// A log file: ours first, the unix VFS's own file after it, in the memory SQLite gives.
// SQLite allocates it raw and calls no constructor: plain data only.
struct LogFile {
    sqlite3_file base;
    sqlite3_file* real;
    sqlite3_int64 headerAt;      // where the waiting header goes; -1 when none waits
    sqlite3_int64 endOfFrames;   // just after the last frame written whole; -1: not known
    sqlite3_int64 lastHeaderAt;  // the last header written straight through
    unsigned char header[kFrameHeaderBytes];
    unsigned char* joined;  // header and page, for the one write (sqlite3_malloc)
    int joinedBytes;
};

// Where the unix VFS's file begins inside ours (its alignment kept).
constexpr int kRealOffset = (sizeof(LogFile) + 15) / 16 * 16;

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

LogFile* Of(sqlite3_file* file) { return reinterpret_cast<LogFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file)->real; }

int WriteWaiting(LogFile* log) {
    if (log->headerAt < 0) return SQLITE_OK;
    const sqlite3_int64 at = log->headerAt;
    log->headerAt = -1;
    return log->real->pMethods->xWrite(log->real, log->header, kFrameHeaderBytes, at);
}

int Close(sqlite3_file* file) {
    LogFile* log = Of(file);
    const int written = WriteWaiting(log);
    const int closed = log->real->pMethods->xClose(log->real);
    sqlite3_free(log->joined);
    log->joined = nullptr;
    return written != SQLITE_OK ? written : closed;
}

// Only the header of a new frame waits: one written where the frames written so far end.
// A header written again over an older frame (SQLite rewrites the checksums of a
// transaction's frames after a page was written twice) may be the transaction's last
// write, so it goes through at once; so does any header while the end is not known.
int Write(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 at) {
    LogFile* log = Of(file);
    if (log->headerAt >= 0 && at == log->headerAt + kFrameHeaderBytes) {
        const int total = kFrameHeaderBytes + bytes;
        if (log->joinedBytes < total) {
            sqlite3_free(log->joined);
            log->joined = static_cast<unsigned char*>(sqlite3_malloc(total));
            log->joinedBytes = log->joined != nullptr ? total : 0;
        }
        if (log->joined != nullptr) {
            std::memcpy(log->joined, log->header, kFrameHeaderBytes);
            std::memcpy(log->joined + kFrameHeaderBytes, data, static_cast<std::size_t>(bytes));
            const sqlite3_int64 headerAt = log->headerAt;
            log->headerAt = -1;
            const int code = log->real->pMethods->xWrite(log->real, log->joined, total, headerAt);
            log->endOfFrames = code == SQLITE_OK ? at + bytes : -1;
            return code;
        }
    }
    if (const int code = WriteWaiting(log); code != SQLITE_OK) return code;
    if (bytes == kFrameHeaderBytes && at == log->endOfFrames) {
        std::memcpy(log->header, data, kFrameHeaderBytes);
        log->headerAt = at;
        return SQLITE_OK;
    }
    const int code = log->real->pMethods->xWrite(log->real, data, bytes, at);
    if (code != SQLITE_OK) {
        log->endOfFrames = -1;
    } else if (at == 0 && bytes == kLogHeaderBytes) {
        log->endOfFrames = kLogHeaderBytes;  // a log begun again: its first frame follows
    } else if (bytes == kFrameHeaderBytes) {
        log->lastHeaderAt = at;
    } else if (at == log->lastHeaderAt + kFrameHeaderBytes) {
        log->endOfFrames = at + bytes;
    }
    return code;
}

// Every other call that reads, sizes or syncs the file sees the waiting header written.
int Read(sqlite3_file* file, void* data, int bytes, sqlite3_int64 at) {
    if (const int code = WriteWaiting(Of(file)); code != SQLITE_OK) return code;
    return Real(file)->pMethods->xRead(Real(file), data, bytes, at);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int code = WriteWaiting(Of(file)); code != SQLITE_OK) return code;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) {
    if (const int code = WriteWaiting(Of(file)); code != SQLITE_OK) return code;
    return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    if (const int code = WriteWaiting(Of(file)); code != SQLITE_OK) return code;
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    if (const int code = WriteWaiting(Of(file)); code != SQLITE_OK) return code;
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) {
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

// Version 1: a log file is never mapped nor given shared memory (those are the main file's).
constexpr sqlite3_io_methods kLogMethods = {1,
                                            Close,
                                            Read,
                                            Write,
                                            Truncate,
                                            Sync,
                                            FileSize,
                                            Lock,
                                            Unlock,
                                            CheckReservedLock,
                                            FileControl,
                                            SectorSize,
                                            DeviceCharacteristics,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // Every file but a log is the unix VFS's own, in the whole of the memory given.
    if ((flags & SQLITE_OPEN_WAL) == 0) return g_real->xOpen(g_real, name, file, flags, outFlags);
    LogFile* log = Of(file);
    log->base.pMethods = nullptr;
    log->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
    log->real->pMethods = nullptr;
    log->headerAt = -1;
    log->endOfFrames = -1;
    log->lastHeaderAt = -1;
    log->joined = nullptr;
    log->joinedBytes = 0;
    const int code = g_real->xOpen(g_real, name, log->real, flags, outFlags);
    if (code != SQLITE_OK) {
        if (log->real->pMethods != nullptr) log->real->pMethods->xClose(log->real);
        return code;
    }
    log->base.pMethods = &kLogMethods;
    return SQLITE_OK;
}

}  // namespace

const char* VfsName() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find("unix");
        if (g_real == nullptr) return;
        g_vfs = *g_real;
        g_vfs.zName = "morvent-joined-wal";
        g_vfs.szOsFile = kRealOffset + g_real->szOsFile;
        g_vfs.pNext = nullptr;
        g_vfs.xOpen = Open;
        registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    });
    return registered ? g_vfs.zName : nullptr;
}

}  // namespace joined_wal_writes
