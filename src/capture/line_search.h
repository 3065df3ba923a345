// Finding the next line whose first byte, blanks aside, is one of a few, at about the speed
// of one pass over the bytes: how the INI reader gets past the lines it does not look for
// without reading them one by one (a long line is passed over once, never again).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace line_search {

// The widest instructions the searches use: what the machine has, unless a test limits it
// so that every width's searches are tried on one machine.
enum class Width { Sse2, Avx2, Avx512 };
Width MachineWidth();
void LimitWidth(Width widest);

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

// Per byte that may follow '[': a look that passes most headers that cannot name one of the
// sections wanted that begin with it. Where the shortest of those names ends (at bytes on
// from the '['), each holds one of set's bytes (bit b & 127, both cases).
struct NameLooks {
    static constexpr std::uint8_t kNone = 0;  // no name wanted begins so (a blank: every byte)
    std::array<std::uint8_t, 256> at{};
    std::array<std::array<std::uint64_t, 2>, 256> set{};
    void Add(char first, char c) {
        const auto b = static_cast<unsigned char>(c);
        set[static_cast<unsigned char>(first)][b >> 6 & 1] |= std::uint64_t{1} << (b & 63);
    }
};

// The keys still wanted in a section, for FindKeyLine: per key its first byte and its byte
// gap bytes on (the same gap for all, at most the shortest key's last).
struct KeyPairs {
    static constexpr std::size_t kMost = 8;
    std::size_t count = 0;
    std::size_t gap = 0;
    std::array<char, kMost> first{};
    std::array<char, kMost> second{};
};

// The next position at from or after (from >= 1) holding byte; npos when none. With names
// (byte '['), a hit at a line start that their look says no to is passed at once: a file
// of 115,000 small sections has as many headers.
std::size_t NextOf(std::string_view text, std::size_t from, char byte, char lineEnd,
                   const NameLooks* names);

// The next position at from or after (from >= 1) holding a '[' or, on machines with AVX2, a
// key's first byte with its byte gap bytes on (case aside, bit 0x20 ignored); elsewhere,
// and in the last bytes, NextCandidate of want ('[' and the keys' first bytes). npos when
// none. A section whose key is written over and over before the one wanted ("mph" before
// "mps") has no hit but its headers.
std::size_t NextKeyOf(std::string_view text, std::size_t from, const KeyPairs& keys,
                      const ByteSet& want);

namespace detail {

// What a search does with one byte it found at h: a line found (at start), nothing (go on
// with the next one), or the rest of h's line passed (go on at resume; npos: the text ends).
enum class Step { Found, Next, Resume };

// Out of line: it runs only for the hits that get past the searches' own looks.
template <class Accept>
__attribute__((noinline)) Step Judge(std::string_view text, std::size_t pos, std::size_t h,
                                     const LineEnd& ends, Accept& accept, std::size_t& at) {
    // Only blanks back to a line end (or to pos, a line start): the line begins there.
    std::size_t start = h;
    while (start > pos && ends.IsBlank(text[start - 1])) --start;
    if (start != pos && text[start - 1] == ends.byte) {
        if (!accept(start, h)) return Step::Next;
        at = start;
        return Step::Found;
    }
    // Within a line (or pos's, whose first byte was looked at before): nothing more on it
    // can begin one.
    const std::size_t end = ends.Find(text, h);
    at = end == std::string_view::npos ? end : end + 1;
    return Step::Resume;
}

// FindLine with next(p) for the hits: the first line from pos on whose first non-blank byte
// is in want and that accept takes.
template <class Next, class Accept>
std::size_t FindLineBy(std::string_view text, std::size_t pos, const LineEnd& ends,
                       const ByteSet& want, Next next, Accept& accept) {
    if (pos >= text.size()) return std::string_view::npos;
    std::size_t first = pos;
    while (first < text.size() && ends.IsBlank(text[first])) ++first;
    if (first < text.size() && want.Has(text[first]) && accept(pos, first)) return pos;
    std::size_t p = pos + 1;
    while (p < text.size()) {
        const std::size_t h = next(p);
        if (h == std::string_view::npos) break;
        std::size_t at = 0;
        const Step step = Judge(text, pos, h, ends, accept, at);
        if (step == Step::Found) return at;
        p = step == Step::Next ? h + 1 : at;
    }
    return std::string_view::npos;
}

}  // namespace detail

// FindLine for one byte: the start of the first line from pos on (pos is a line start) whose
// first non-blank byte is byte and that accept(lineStart, firstByte) takes; npos when none.
// With names (byte '['), what they say is passed without a call of accept.
template <class Accept>
std::size_t FindLineOf(std::string_view text, std::size_t pos, const LineEnd& ends, char byte,
                       Accept accept, const NameLooks* names = nullptr) {
    ByteSet want;
    want.Add(byte);
    return detail::FindLineBy(
        text, pos, ends, want,
        [&](std::size_t p) { return NextOf(text, p, byte, ends.byte, names); }, accept);
}

// FindLine with want holding '[' and the keys' first bytes (both cases), looking further
// into each line start on machines with AVX2.
template <class Accept>
std::size_t FindKeyLine(std::string_view text, std::size_t pos, const LineEnd& ends,
                        const ByteSet& want, const KeyPairs& keys, Accept accept) {
    return detail::FindLineBy(
        text, pos, ends, want, [&](std::size_t p) { return NextKeyOf(text, p, keys, want); },
        accept);
}

}  // namespace line_search
