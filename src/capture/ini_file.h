// Our own INI reader/writer: case-insensitive names, quotes stripped, in-place edits that
// keep every other line byte for byte, and whole-file replacement so a crash never
// leaves a half-written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ini {

// Longest value a read returns; longer values are cut.
inline constexpr std::size_t kMaxValueLength = 254;

// Result of a write: ok, or an error text with context ("cannot write /p/x.cfg: ...").
struct WriteStatus {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
};

// The whole content of a file, or nullopt when it cannot be read (missing, a folder...).
std::optional<std::string> ReadFileBytes(const std::string& path);

// A regular file read whole with one open: its bytes, or an errno-style code (ENOENT,
// EISDIR, EINVAL for anything but a regular file, EFBIG beyond maxBytes, ...).
struct FileRead {
    std::string bytes;
    int error = 0;
    bool changedWhileRead = false;  // its size or time moved, or the read was not its size
    std::int64_t modifiedNanoseconds = 0;  // its modification time when read
};
FileRead ReadFileWithin(const std::string& path, std::size_t maxBytes);

// A section and key to look up.
struct Lookup {
    std::string_view section;
    std::string_view key;
};

// What ends the lines of a text: '\n' (a CR before it is a blank), CR alone in a text
// without '\n' (old Mac programs), or nothing (the text is one line).
enum class LineEnds { Lf, Cr, None };
// At most one pass over the text, and one short search in most.
LineEnds LineEndsOf(std::string_view text);

// FindValue for each lookup (at most 64), all in one pass over content; each value views
// content. The same rules: names without regard to case, quotes stripped, the first
// section of a name and the first key of a name in it win. With LineEnds::Cr the text
// reads as if each CR were '\n', with LineEnds::None as one line: what LineEndsOf says of
// it, without a copy. A text of up to readLinesUpTo bytes is read line by line; a longer
// one only where a search of its bytes finds a line that may matter (header or key), which
// costs more to set up and pays off over many lines. Both give the same values.
inline constexpr std::size_t kReadLinesUpTo = 3 * 1024;
std::vector<std::string_view> FindValues(std::string_view content, std::span<const Lookup> lookups,
                                         LineEnds lineEnds = LineEnds::Lf,
                                         std::size_t readLinesUpTo = kReadLinesUpTo);

// Value of section/key in INI text: quotes stripped, blanks trimmed, not cut; "" if absent.
std::string FindValue(std::string_view content, std::string_view section, std::string_view key);

// INI text with section/key set to value: replaced where it stands, or a key appended at
// the end of its section, or a section appended at the end of the text.
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value);

// FindValue on a file, cut to kMaxValueLength; "" when the file cannot be read.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key);

// FindValue on a file without the cut (for values that are decoded before the cut).
std::string ReadProfileStringWhole(const std::string& path, std::string_view section,
                                   std::string_view key);

// Sets section/key in the file: writes a temporary file beside it, flushes it and renames
// it over the old one (mode 0600 for a new file). On failure the old file is unchanged.
WriteStatus WriteProfileString(const std::string& path, std::string_view section,
                               std::string_view key, std::string_view value);

// "<path>.tmp-<pid>-XXXXXX": a pattern for mkostemp that names the writing process.
std::string TempPattern(const std::string& path);

// Removes the temporary files of path that no running writer owns (left by a write that
// was killed); those of a writer still at work stay.
void RemoveAbandonedTempFiles(const std::string& path);

// One value to set.
struct Entry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// Sets every entry in one replacement of the file: afterwards all of them stand, or (on
// any failure) the file is as it was. A symbolic link is written through to its target.
// Refused, with the key named: a value that would not read back as written (a line
// break, blanks or quotes around it). Refused: a file without write permission for its
// owner. Mode: 0600 for a new file, else the file's own, with the group and other bits
// cleared when one of the secrets holds a value afterwards.
WriteStatus WriteProfileStrings(const std::string& path, std::span<const Entry> entries,
                                std::span<const Lookup> secrets = {});

}  // namespace ini
