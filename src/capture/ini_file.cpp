#include "ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "line_search.h"

namespace ini {
namespace {

// Files beyond this size read as unreadable: no current-data or settings file comes near
// it, and it keeps a runaway file from exhausting memory.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;
// Room beyond the size the file had when opened, for a file rewritten longer meanwhile.
constexpr std::size_t kGrowthRoom = 4096;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTempInfix = ".tmp-";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;  // most files write names as they are looked up
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

enum class Kind { Blank, Comment, Section, Entry, Other };

// One line of the text, as offsets into it, classified.
struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;     // before the line ending
    std::size_t end = 0;         // after the line ending
    std::size_t valueBegin = 0;  // just after the '=' of an entry
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // entry value, trimmed, quotes kept
};

std::size_t ContentStart(std::string_view content) {
    return content.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

// Reads the line at pos; false at the end of the text. A line of a text with CR alone for
// line ends holds no CR, so the trimming below reads it as if its ends were '\n'.
bool NextLine(std::string_view content, std::size_t& pos, Line& line,
              const line_search::LineEnd& ends = {}) {
    if (pos >= content.size()) return false;
    line = Line{};
    line.begin = pos;
    const std::size_t nl = ends.Find(content, pos);
    line.end = nl == std::string_view::npos ? content.size() : nl + 1;
    line.textEnd = nl == std::string_view::npos ? content.size() : nl;
    if (line.textEnd > line.begin && content[line.textEnd - 1] == '\r') --line.textEnd;
    pos = line.end;

    const std::string_view raw = content.substr(line.begin, line.textEnd - line.begin);
    const std::string_view text = Trim(raw);
    if (text.empty()) {
        line.kind = Kind::Blank;
    } else if (text.front() == ';' || text.front() == '#') {
        line.kind = Kind::Comment;
    } else if (text.front() == '[') {
        // An unterminated header still names a section: the rest of the line.
        line.kind = Kind::Section;
        const std::size_t close = text.find(']');
        line.name = Trim(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
    } else if (const std::size_t eq = raw.find('='); eq != std::string_view::npos) {
        line.kind = Kind::Entry;
        line.name = Trim(raw.substr(0, eq));
        line.value = Trim(raw.substr(eq + 1));
        line.valueBegin = line.begin + eq + 1;
    }
    return true;
}

std::string_view LineEndingOf(std::string_view content) {
    const std::size_t nl = content.find('\n');
    if (nl != std::string_view::npos && nl > 0 && content[nl - 1] == '\r') return "\r\n";
    return "\n";
}

// A last line may end in a lone '\r' (a file cut inside "\r\n"): that is no line end, and a
// line added after it would otherwise join it.
bool EndsInNewline(std::string_view content, const Line& line) {
    return line.end > line.begin && content[line.end - 1] == '\n';
}

// Where a section and a key stand in the text (offsets; npos when absent).
struct Location {
    std::size_t sectionLine = std::string_view::npos;
    std::size_t insertAt = std::string_view::npos;  // after the section's last non-blank line
    bool insertNeedsEnding = false;                 // that line has no line ending
    bool found = false;
    Line entry;
};

Location Locate(std::string_view content, std::string_view section, std::string_view key) {
    Location loc;
    std::size_t pos = ContentStart(content);
    Line line;
    bool inTarget = false;
    while (NextLine(content, pos, line)) {
        if (line.kind == Kind::Section) {
            if (inTarget) break;  // the first section of that name wins
            if (SameName(line.name, section)) {
                inTarget = true;
                loc.sectionLine = line.begin;
                loc.insertAt = line.end;
                loc.insertNeedsEnding = !EndsInNewline(content, line);
            }
            continue;
        }
        if (!inTarget) continue;
        if (line.kind != Kind::Blank) {
            loc.insertAt = line.end;
            loc.insertNeedsEnding = !EndsInNewline(content, line);
        }
        if (line.kind == Kind::Entry && SameName(line.name, key)) {
            loc.entry = line;
            loc.found = true;
            break;  // the first key of that name wins
        }
    }
    return loc;
}

// Whether the text at first may begin with name, case aside: a cheap look, eight bytes at a
// time, before a line is read whole. It may say yes wrongly (bytes that differ only in 0x20
// outside the letters), never no: the line read decides.
bool MayBegin(std::string_view content, std::size_t first, std::string_view name) {
    if (content.size() - first < name.size()) return false;
    constexpr std::uint64_t kCase = 0x2020202020202020;
    const char* text = content.data() + first;
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, text + i, 8);
        std::memcpy(&b, name.data() + i, 8);
        if ((a | kCase) != (b | kCase)) return false;
    }
    for (; i < name.size(); ++i)
        if ((text[i] | 0x20) != (name[i] | 0x20)) return false;
    return true;
}

// Whether the header name at first may be name, case aside: it ends where name does (a ']',
// a blank, a line end or the end of the text follows) and begins as name does. Never no
// for the name itself; the line read decides.
bool MayBeName(std::string_view content, std::size_t first, std::string_view name) {
    if (content.size() - first < name.size()) return false;
    if (content.size() - first > name.size()) {
        const char after = content[first + name.size()];
        if (after != ']' && after != ' ' && after != '\t' && after != '\r' && after != '\n')
            return false;
    }
    return MayBegin(content, first, name);
}

std::string ErrnoText(int err) { return std::strerror(err); }

// The file a path names after following symbolic links (the path itself when it is none
// or does not exist); 0, or an errno-style code (ELOOP for a cycle).
int LinkTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return n < 0 ? errno : ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        if (link.front() != '/') {
            const std::size_t slash = target.rfind('/');
            if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
        }
        target = link;
    }
    return ELOOP;
}

WriteStatus Failure(const std::string& path, const std::string& why) {
    return WriteStatus{false, "cannot write " + path + ": " + why};
}

bool ValidNames(std::string_view section, std::string_view key, std::string_view value) {
    auto breaksLine = [](std::string_view s) {
        return s.find('\n') != s.npos || s.find('\r') != s.npos;
    };
    return !section.empty() && !key.empty() && !breaksLine(section) && !breaksLine(key) &&
           !breaksLine(value) && section.find(']') == section.npos && key.find('=') == key.npos &&
           key.front() != '[' && key.front() != ';' && key.front() != '#';
}

// Reads a regular file whole; errno-style code on failure (0 on success).
int ReadRegularFile(const std::string& path, std::string& out, struct stat* status = nullptr,
                    std::size_t maxBytes = kMaxFileBytes, bool* changed = nullptr) {
    // O_NONBLOCK so a FIFO in the file's place cannot hang us; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
    } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        err = EFBIG;
    }
    if (err == 0 && status != nullptr) *status = st;
    if (err == 0) {
        // Station software rewrites its file in place (truncate, write) at any moment. The
        // text comes from one read() from the start, so it is one version of the file and
        // never the head of one joined to the tail of the next; a read that fills the room
        // given means the file grew meanwhile, and it is read again, whole, with more room.
        std::size_t room = static_cast<std::size_t>(st.st_size) + kGrowthRoom;
        for (;;) {
            out.resize(room);
            const ssize_t n = ::pread(fd, out.data(), room, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                out.clear();
                break;
            }
            if (static_cast<std::size_t>(n) < room) {
                out.resize(static_cast<std::size_t>(n));
                break;
            }
            if (room > maxBytes) {
                err = EFBIG;
                out.clear();
                break;
            }
            room = std::min(room * 2, maxBytes + 1);
        }
    }
    if (err == 0 && changed != nullptr) {
        // A writer at work: the size or time changed during the read, or what was read is
        // not the size the file had.
        struct stat after {};
        *changed = ::fstat(fd, &after) != 0 || after.st_size != st.st_size ||
                   after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
                   after.st_mtim.tv_nsec != st.st_mtim.tv_nsec ||
                   static_cast<off_t>(out.size()) != st.st_size;
    }
    ::close(fd);
    return err;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the temporary file name (after "<file>.tmp-") belongs to no running writer: a
// name carries its writer's process id ("<pid>-XXXXXX"); one without (an older writer's,
// "XXXXXX") has no owner to ask.
bool Abandoned(std::string_view rest) {
    if (rest.size() == 6) return true;
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() - dash - 1 != 6) return false;
    const std::string_view pidText = rest.substr(0, dash);
    if (!AllDigits(pidText) || pidText.size() > 9) return false;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(pidText)));
    if (pid == ::getpid()) return true;  // only one write at a time in here
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string TempPattern(const std::string& path) {
    return path + std::string(kTempInfix) + std::to_string(::getpid()) + "-XXXXXX";
}

void RemoveAbandonedTempFiles(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kTempInfix);
    const std::string folder = FolderOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.substr(0, prefix.size()) == prefix && Abandoned(name.substr(prefix.size())))
            stale.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) ::unlink((folder + "/" + name).c_str());
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes content to a temporary file beside path with the given mode, flushes it and
// renames it over path.
WriteStatus ReplaceFile(const std::string& path, std::string_view content, mode_t mode) {
    std::string temp = TempPattern(path);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failure(path, ErrnoText(errno));
    bool ok = true;
    // Set whatever the umask took away from the 0600 it was created with.
    if (::fchmod(fd, mode) != 0) ok = false;
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Failure(path, ErrnoText(err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Failure(path, ErrnoText(err));
    }
    // The rename itself lasts only once the folder is flushed too.
    const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return WriteStatus{};
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (ReadRegularFile(path, bytes) != 0) return std::nullopt;
    return bytes;
}

FileRead ReadFileWithin(const std::string& path, std::size_t maxBytes) {
    FileRead read;
    struct stat st {};
    read.error = ReadRegularFile(path, read.bytes, &st, maxBytes, &read.changedWhileRead);
    if (read.error == 0)
        read.modifiedNanoseconds = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return read;
}

LineEnds LineEndsOf(std::string_view text) {
    // '\n' or CR, whichever comes first: in most texts one of the first lines says it.
    const std::size_t first = line_search::FindEither(text, 0, '\n', '\r');
    if (first == std::string_view::npos) return LineEnds::None;
    if (text[first] == '\n' || text.find('\n', first + 1) != std::string_view::npos)
        return LineEnds::Lf;
    return LineEnds::Cr;
}

namespace {

// Calls each(i) for each bit i set in mask, lowest first: the loops over the lookups of a
// section visit only those (a small file changes section at every few lines).
template <typename Each>
void ForEachBit(std::uint64_t mask, Each&& each) {
    for (; mask != 0; mask &= mask - 1) each(static_cast<std::size_t>(std::countr_zero(mask)));
}

// The start of the first line at or after from (a line's start) whose first byte other
// than blanks is '['; npos when none.
std::size_t NextHeaderLine(std::string_view content, std::size_t from,
                           const line_search::LineEnd& ends) {
    for (std::size_t at = from; at < content.size();) {
        const void* hit = std::memchr(content.data() + at, '[', content.size() - at);
        if (hit == nullptr) break;
        const auto bracket =
            static_cast<std::size_t>(static_cast<const char*>(hit) - content.data());
        std::size_t start = bracket;
        while (start > from && ends.IsBlank(content[start - 1])) --start;
        if (start == from || content[start - 1] == ends.byte) return start;
        at = bracket + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> FindValues(std::string_view content, std::span<const Lookup> lookups,
                                         LineEnds lineEnds, std::size_t readLinesUpTo) {
    line_search::LineEnd ends;
    if (lineEnds == LineEnds::Cr) ends.byte = '\r';
    ends.none = lineEnds == LineEnds::None;
    std::vector<std::string_view> values(lookups.size());
    if (lookups.size() > 64) return values;
    std::vector<Lookup> wanted(lookups.begin(), lookups.end());
    for (Lookup& w : wanted) w = {Trim(w.section), Trim(w.key)};
    using Mask = std::uint64_t;
    Mask open = lookups.size() == 64 ? ~Mask{0} : (Mask{1} << lookups.size()) - 1;
    Mask inHere = 0;  // lookups of the section the scan is in; "open": not yet passed
    std::size_t pos = ContentStart(content);
    Line line;
    // The lookups by their section's length and first letter, case aside: a header is
    // compared only with the sections that may be its name.
    std::array<Mask, 64> byShape{};
    const auto shapeOf = [](std::string_view name) {
        return ((name.empty() ? 0 : (name.front() | 0x20)) + name.size() * 7) & 63;
    };
    for (std::size_t i = 0; i < wanted.size(); ++i)
        byShape[shapeOf(wanted[i].section)] |= Mask{1} << i;
    const auto take = [&] {
        if (line.kind == Kind::Section) {
            open &= ~inHere;  // the first section of a name wins
            inHere = 0;
            ForEachBit(open & byShape[shapeOf(line.name)], [&](std::size_t i) {
                if (SameName(line.name, wanted[i].section)) inHere |= Mask{1} << i;
            });
        } else if (line.kind == Kind::Entry && inHere != 0) {
            ForEachBit(inHere, [&](std::size_t i) {
                if (!SameName(line.name, wanted[i].key)) return;
                values[i] = Unquote(line.value);
                inHere &= ~(Mask{1} << i);  // the first key of a name wins
                open &= ~(Mask{1} << i);
            });
        }
    };
    if (content.size() <= readLinesUpTo) {
        // Each line of a section wanted is read; from outside them, the next header.
        while (open != 0) {
            if (inHere == 0 && !ends.none) {
                pos = NextHeaderLine(content, pos, ends);
                if (pos == std::string_view::npos) break;
            }
            if (!NextLine(content, pos, line, ends)) break;
            take();
        }
        return values;
    }
    // What the search looks for, made again only when the section the scan is in changes
    // (its keys) or, outside, when the sections still wanted do (their first letters).
    line_search::ByteSet want;
    line_search::KeyPairs pairs;
    bool byPairs = false;
    constexpr std::size_t kPassedBeforePairs = 256;
    std::size_t passed = 0;  // lines of the section the scan is in looked at and passed
    std::array<std::uint8_t, 64> keysHere{};  // the lookups of inHere
    std::size_t keysHereCount = 0;
    bool everyLine = false;
    Mask builtHere = ~Mask{0};
    // The sections still wanted, each name once, in order of their first letter; those of
    // a letter stand from firstOf[letter] to endOf[letter].
    std::array<std::string_view, 64> sections{};
    std::array<std::uint8_t, 256> firstOf{};
    std::array<std::uint8_t, 256> endOf{};
    std::size_t sectionCount = 0;
    std::size_t headersRead = 0;  // since the names were last made
    line_search::NameLooks looks;
    bool anyHeader = false;
    Mask lettersOf = 0;
    while (open != 0) {
        // Only the lines that may matter are read: headers, and in a wanted section the
        // lines that begin as one of its keys still wanted begins. Each byte in between is
        // looked at once, however long its line.
        if (inHere != builtHere) {
            builtHere = inHere;
            want = line_search::ByteSet();
            everyLine = !want.Add('[');
            passed = 0;
            keysHereCount = 0;
            std::size_t shortest = std::string_view::npos;
            ForEachBit(inHere, [&](std::size_t i) {
                const std::string_view key = wanted[i].key;
                everyLine = everyLine || key.empty() || !want.Add(LowerAscii(key.front())) ||
                            !want.Add(static_cast<char>(
                                std::toupper(static_cast<unsigned char>(key.front()))));
                keysHere[keysHereCount++] = static_cast<std::uint8_t>(i);
                shortest = std::min(shortest, key.size());
            });
            // Each key by its first byte and one further on, the same distance for all.
            pairs = line_search::KeyPairs();
            byPairs = !everyLine && inHere != 0;
            if (byPairs) pairs.gap = std::min<std::size_t>(shortest - 1, 3);
            for (std::size_t k = 0; k < keysHereCount && byPairs; ++k) {
                const std::string_view key = wanted[keysHere[k]].key;
                const auto first = static_cast<char>(key.front() | 0x20);
                const auto second = static_cast<char>(key[pairs.gap] | 0x20);
                bool seen = false;
                for (std::size_t p = 0; p < pairs.count; ++p)
                    seen = seen || (pairs.first[p] == first && pairs.second[p] == second);
                if (seen) continue;
                if (pairs.count == line_search::KeyPairs::kMost) {
                    byPairs = false;
                    break;
                }
                pairs.first[pairs.count] = first;
                pairs.second[pairs.count++] = second;
            }
        }
        // Made again only once a few headers were read for names no longer wanted: until
        // then the names of sections passed are let through, and the line read says no.
        if (inHere == 0 && lettersOf != open && (lettersOf == 0 || headersRead >= 16)) {
            lettersOf = open;
            headersRead = 0;
            // Only the entries of the names before are cleared: a small file passes here at
            // each of its sections.
            for (std::size_t i = 0; i < sectionCount; ++i) {
                const char c = sections[i].front();
                firstOf[static_cast<unsigned char>(LowerAscii(c))] = 0;
                endOf[static_cast<unsigned char>(LowerAscii(c))] = 0;
                for (const int letter :
                     {int{LowerAscii(c)}, std::toupper(static_cast<unsigned char>(c))}) {
                    looks.at[static_cast<unsigned char>(letter)] = line_search::NameLooks::kNone;
                    looks.set[static_cast<unsigned char>(letter)] = {};
                }
            }
            for (const char blank : {' ', '\t', '\r'}) {
                looks.at[static_cast<unsigned char>(blank)] = 1;
                looks.set[static_cast<unsigned char>(blank)] = {~std::uint64_t{0},
                                                                ~std::uint64_t{0}};
            }
            sectionCount = 0;
            anyHeader = false;
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                if ((open >> i & 1) == 0) continue;
                const std::string_view name = wanted[i].section;
                anyHeader = anyHeader || name.empty();
                if (!name.empty() &&
                    std::none_of(sections.begin(), sections.begin() + sectionCount,
                                 [name](std::string_view seen) { return SameName(seen, name); }))
                    sections[sectionCount++] = name;
            }
            const auto letterOf = [](std::string_view name) {
                return static_cast<unsigned char>(LowerAscii(name.front()));
            };
            std::sort(
                sections.begin(), sections.begin() + sectionCount,
                [&](std::string_view a, std::string_view b) { return letterOf(a) < letterOf(b); });
            for (std::size_t i = sectionCount; i-- > 0;) {
                firstOf[letterOf(sections[i])] = static_cast<std::uint8_t>(i);
                if (endOf[letterOf(sections[i])] == 0)
                    endOf[letterOf(sections[i])] = static_cast<std::uint8_t>(i + 1);
            }
            // Per first letter, the bytes its names hold where the shortest of them ends: a
            // header that starts as they do but is another name mostly differs there.
            for (std::size_t i = 0; i < sectionCount; i = endOf[letterOf(sections[i])]) {
                const unsigned char lower = letterOf(sections[i]);
                const auto upper = static_cast<unsigned char>(std::toupper(lower));
                std::size_t at = 64;  // within the 128 bytes the search looks ahead
                for (std::size_t k = i; k < endOf[lower]; ++k)
                    at = std::min(at, sections[k].size());
                for (std::size_t k = i; k < endOf[lower]; ++k) {
                    const char c = sections[k][at - 1];
                    for (const unsigned char first : {lower, upper}) {
                        looks.Add(static_cast<char>(first), LowerAscii(c));
                        looks.Add(static_cast<char>(first),
                                  static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
                    }
                }
                looks.at[lower] = looks.at[upper] = static_cast<std::uint8_t>(at);
            }
        }
        if (inHere == 0 && !anyHeader) {
            // Outside the sections wanted only a header can matter, and of those only one
            // that may name a section still wanted is read: a look at its first letter and
            // one byte further in (looks), then its first bytes and the byte after the name.
            pos = line_search::FindLineOf(
                content, pos, ends, '[',
                [&](std::size_t, std::size_t first) {
                    std::size_t name = first + 1;
                    while (name < content.size() && ends.IsBlank(content[name])) ++name;
                    if (name == content.size()) return false;
                    const auto letter = static_cast<unsigned char>(LowerAscii(content[name]));
                    for (std::size_t i = firstOf[letter]; i < endOf[letter]; ++i)
                        if (MayBeName(content, name, sections[i])) return true;
                    return false;
                },
                &looks);
            if (pos == std::string_view::npos) break;
        } else if (!everyLine) {
            const auto accept = [&](std::size_t, std::size_t first) {
                // Any header ends the section the scan is in.
                if (content[first] == '[') return true;
                for (std::size_t k = 0; k < keysHereCount; ++k)
                    if (MayBegin(content, first, wanted[keysHere[k]].key)) return true;
                // The search by first bytes alone is the faster one, until many lines begin
                // as a key wanted begins and are passed (a key written over and over): then
                // a second byte of each key is looked for too. This line is read to switch.
                return ++passed == kPassedBeforePairs && byPairs;
            };
            pos = byPairs && passed >= kPassedBeforePairs
                      ? line_search::FindKeyLine(content, pos, ends, want, pairs, accept)
                      : line_search::FindLine(content, pos, ends, want, accept);
            if (pos == std::string_view::npos) break;
        }
        if (!NextLine(content, pos, line, ends)) break;
        if (line.kind == Kind::Section) ++headersRead;
        take();
    }
    return values;
}

std::string FindValue(std::string_view content, std::string_view section, std::string_view key) {
    const Location loc = Locate(content, Trim(section), Trim(key));
    if (!loc.found) return {};
    return std::string(Unquote(loc.entry.value));
}

std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    const Location loc = Locate(content, section, key);
    const std::string_view nl = LineEndingOf(content);
    std::string out;
    out.reserve(content.size() + section.size() + key.size() + value.size() + 8);
    if (loc.found) {
        out.append(content.substr(0, loc.entry.valueBegin));
        out.append(value);
        out.append(content.substr(loc.entry.textEnd));
    } else if (loc.sectionLine != std::string_view::npos) {
        out.append(content.substr(0, loc.insertAt));
        if (loc.insertNeedsEnding) out.append(nl);
        out.append(key).append("=").append(value).append(nl);
        out.append(content.substr(loc.insertAt));
    } else {
        out.append(content);
        if (!content.empty() && content.back() != '\n') out.append(nl);
        out.append("[").append(section).append("]").append(nl);
        out.append(key).append("=").append(value).append(nl);
    }
    return out;
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key) {
    std::string value = ReadProfileStringWhole(path, section, key);
    if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
    return value;
}

std::string ReadProfileStringWhole(const std::string& path, std::string_view section,
                                   std::string_view key) {
    std::string content;
    if (ReadRegularFile(path, content) != 0) return {};
    return FindValue(content, section, key);
}

WriteStatus WriteProfileString(const std::string& path, std::string_view section,
                               std::string_view key, std::string_view value) {
    const Entry entry{section, key, value};
    return WriteProfileStrings(path, std::span<const Entry>(&entry, 1));
}

WriteStatus WriteProfileStrings(const std::string& path, std::span<const Entry> entries,
                                std::span<const Lookup> secrets) {
    for (const Entry& e : entries) {
        if (!ValidNames(Trim(e.section), Trim(e.key), e.value)) {
            return Failure(path, "the value of " + std::string(e.section) + "/" +
                                     std::string(e.key) + " cannot stand in one line");
        }
    }
    // Dotfiles kept under version control link here: the target is what is replaced.
    std::string target;
    if (const int err = LinkTarget(path, target); err != 0) return Failure(path, ErrnoText(err));
    RemoveAbandonedTempFiles(target);
    std::string content;
    struct stat st {};
    const int err = ReadRegularFile(target, content, &st);
    if (err != 0 && err != ENOENT) return Failure(path, ErrnoText(err));
    const bool exists = err == 0;
    if (exists && (st.st_mode & S_IWUSR) == 0) {
        return Failure(path, "the file is read-only (chmod u+w " + path + " to allow changes)");
    }
    for (const Entry& e : entries) content = WithValue(content, e.section, e.key, e.value);
    for (const Entry& e : entries) {
        if (FindValue(content, e.section, e.key) != e.value) {
            return Failure(path,
                           "the value of " + std::string(e.section) + "/" + std::string(e.key) +
                               " would not read back as written (blanks or quotes around it)");
        }
    }
    mode_t mode = exists ? (st.st_mode & 07777) : 0600;
    for (const Lookup& secret : secrets) {
        if (!FindValue(content, secret.section, secret.key).empty()) mode &= ~mode_t{077};
    }
    return ReplaceFile(target, content, mode);
}

}  // namespace ini
