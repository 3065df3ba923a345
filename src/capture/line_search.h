// Finding the next line whose first byte, blanks aside, is one of a few, at about the speed
// of one pass over the bytes: how the INI reader gets past the lines it does not look for
// without reading them one by one (a long line is passed over once, never again).
#pragma once

#include <array>
#include <cstring>
#include <cstddef>
#include <string>
#include <string_view>

namespace line_search {

// What the INI reader trims before a line's first byte.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What ends the lines of a text: '\n' (a CR before it a blank), or a lone CR in a text
// without '\n' (old Mac programs), or nothing in a text of one line, where no search for a
// line end is made at all.
struct LineEnd {
    char byte = '\n';
    bool none = false;
    // The next line end at from or after; npos when none.
    std::size_t Find(std::string_view text, std::size_t from) const {
        if (none || from >= text.size()) return std::string_view::npos;
        const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
                   : std::string_view::npos;
    }
    // A CR that ends lines is no blank.
    bool IsBlank(char c) const { return c == ' ' || c == '\t' || (c == '\r' && byte != '\r'); }
};

// A few bytes to look for.
class ByteSet {
  public:
    static constexpr std::size_t kMost = 8;
    // False once the set is full and c is not in it.
    bool Add(char c) {
        if (Has(c)) return true;
        if (size_ == kMost) return false;
        bytes_[size_++] = c;
        return true;
    }
    bool Has(char c) const {
        for (std::size_t i = 0; i < size_; ++i)
            if (bytes_[i] == c) return true;
        return false;
    }
    std::size_t size() const { return size_; }
    char operator[](std::size_t i) const { return bytes_[i]; }

  private:
    std::array<char, kMost> bytes_{};
    std::size_t size_ = 0;
};

// The first position h >= from (from >= 1) whose byte is in want and, when want holds more
// than one, whose byte before is a line end or a blank: where a line may begin with one of
// them. npos when none.
std::size_t NextCandidate(std::string_view text, std::size_t from, const ByteSet& want);

// Every byte from in text made to, sixteen at a time.
void ReplaceEvery(std::string& text, char from, char to);

// The first position at from or after holding a or b; npos when none.
std::size_t FindEither(std::string_view text, std::size_t from, char a, char b);

// The start of the first line from pos on (pos is a line start) whose first non-blank byte
// is in want and that accept(lineStart, firstByte) takes; npos when there is none.
template <class Accept>
std::size_t FindLine(std::string_view text, std::size_t pos, const LineEnd& ends,
                     const ByteSet& want, Accept accept) {
    const auto IsBlank = [&ends](char c) { return ends.IsBlank(c); };
    if (pos >= text.size()) return std::string_view::npos;
    std::size_t first = pos;
    while (first < text.size() && IsBlank(text[first])) ++first;
    if (first < text.size() && want.Has(text[first]) && accept(pos, first)) return pos;
    // The next few lines one by one first: in a small file the next line is often the one.
    std::size_t from = pos;
    for (int near = 0; near < 2; ++near) {
        const std::size_t end = ends.Find(text, from);
        if (end == std::string_view::npos) return std::string_view::npos;
        from = end + 1;
        std::size_t next = from;
        while (next < text.size() && IsBlank(text[next])) ++next;
        if (next < text.size() && want.Has(text[next]) && accept(from, next)) return from;
    }
    pos = from;
    first = pos;
    while (first < text.size() && IsBlank(text[first])) ++first;
    std::size_t h = NextCandidate(text, pos + 1, want);
    while (h != std::string_view::npos) {
        // Only blanks back to a line end (or to pos, a line start): the line begins there.
        std::size_t start = h;
        while (start > pos && IsBlank(text[start - 1])) --start;
        if (start != pos && text[start - 1] == ends.byte) {
            if (accept(start, h)) return start;
            h = NextCandidate(text, h + 1, want);
            continue;
        }
        // Within a line (or pos's, whose first byte was looked at above): nothing more on it
        // can begin one.
        const std::size_t end = ends.Find(text, h);
        if (end == std::string_view::npos) break;
        h = NextCandidate(text, end + 1, want);
    }
    return std::string_view::npos;
}

}  // namespace line_search
