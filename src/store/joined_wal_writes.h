// A VFS over SQLite's own ("unix") that writes each frame of a write-ahead log with one
// write instead of two: SQLite writes a frame's 24-byte header, then its page at once after
// it. The header waits in the file's memory for that next write and goes out joined to it;
// any other call on the file writes it first. Nothing else changes: every other file, and
// every other call, goes to the unix VFS as it stands.
#pragma once

namespace joined_wal_writes {

// The VFS's name for sqlite3_open_v2, registered at the first call (not as the default);
// nullptr (SQLite's default VFS) when it cannot be.
const char* VfsName();

}  // namespace joined_wal_writes
