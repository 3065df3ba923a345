// Finding the next line whose first byte, blanks aside, is one of a few, at about the speed
// of one pass over the bytes: how the INI reader gets past the lines it does not look for
// without reading them one by one (a long line is passed over once, never again).
#pragma once

#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Whether this machine runs AVX2 code.
bool HasAvx2();

// Per byte that may follow '[': the lengths (bit n: n bytes) of the names wanted that may
// begin with it, every bit for a blank or a name of 64 bytes or more.
struct NameLengths {
    std::array<std::uint64_t, 256> of{};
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

namespace detail {

// What FindLineOf does with one byte it found at h: a line found (at start), nothing (go on
// with the next one), or the rest of h's line passed (go on at resume; npos: the text ends).
enum class Step { Found, Next, Resume };

template <class Accept>
inline __attribute__((always_inline)) Step Judge(std::string_view text, std::size_t pos,
                                                 std::size_t h, const LineEnd& ends,
                                                 Accept& accept, std::size_t& at) {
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

#if defined(__x86_64__) && defined(__GNUC__)
// Sixty-four bytes at a time, each hit looked at where it stands without a call: a file of
// 115,000 small sections has as many headers to pass. With names, a hit at a line start is
// passed at once when no name it may begin with ends where one of that letter's would.
template <class Accept>
__attribute__((target("avx2"))) std::size_t FindLineOfAvx2(std::string_view text, std::size_t pos,
                                                           std::size_t p, const LineEnd& ends,
                                                           char byte, const NameLengths* names,
                                                           Accept& accept, bool& found) {
    const __m256i splat = _mm256_set1_epi8(byte);
    const char* data = text.data();
    const char lineEnd = ends.byte;
    // 128 bytes ahead for the ends of names; the last ones are left to the caller.
    while (p + (names != nullptr ? 128 : 64) <= text.size()) {
        const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p)), splat)));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 32)), splat)));
        std::uint64_t hits = low | (std::uint64_t{high} << 32);
        std::size_t next = p + 64;
        while (hits != 0) {
            const std::size_t h = p + static_cast<std::size_t>(__builtin_ctzll(hits));
            hits &= hits - 1;
            if (names != nullptr && data[h - 1] == lineEnd) {
                // Where a name of that letter would end, a ']', a blank or a line end (any
                // byte up to ' ') must stand.
                std::uint64_t lengths = names->of[static_cast<unsigned char>(data[h + 1])];
                if (lengths != ~std::uint64_t{0}) {
                    for (; lengths != 0; lengths &= lengths - 1) {
                        const char after = data[h + 1 + static_cast<std::size_t>(__builtin_ctzll(lengths))];
                        if (after == ']' || static_cast<unsigned char>(after) <= ' ') break;
                    }
                    if (lengths == 0) continue;
                }
            }
            std::size_t at = 0;
            const Step step = Judge(text, pos, h, ends, accept, at);
            if (step == Step::Found || at == std::string_view::npos) {
                found = true;
                return at;
            }
            if (step == Step::Next) continue;
            if (at >= p + 64) {
                next = at;
                break;
            }
            hits &= ~std::uint64_t{0} << (at - p);
        }
        p = next;
    }
    return p;
}

// The hits of FindKeyLineAvx2 in the 32 bytes at at: a function of its own, called twice,
// so that both halves stay in registers (a loop over an array of them went through memory).
__attribute__((target("avx2"), always_inline)) inline __m256i KeyHitsAvx2(
    const char* at, std::size_t gap, std::size_t count, const __m256i* firsts,
    const __m256i* seconds) {
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i folded = _mm256_or_si256(here, fold);
    const __m256i later =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + gap)), fold);
    __m256i any = _mm256_cmpeq_epi8(here, _mm256_set1_epi8('['));
    for (std::size_t k = 0; k < count; ++k)
        any = _mm256_or_si256(any, _mm256_and_si256(_mm256_cmpeq_epi8(folded, firsts[k]),
                                                    _mm256_cmpeq_epi8(later, seconds[k])));
    return any;
}

// FindLine for the keys of a section: a hit where a key's first byte stands and, gap bytes
// on, its byte there (case aside, bit 0x20 ignored), or a '['. A section whose key is
// written over and over before the one wanted ("mph" before "mps") has no hit but its
// headers: the lines are not looked at one by one.
// Count: the number of keys when known here (one or two, as most sections have), else 0.
template <std::size_t Count, class Accept>
__attribute__((target("avx2"))) std::size_t FindKeyLineAvx2(std::string_view text, std::size_t pos,
                                                            std::size_t p, const LineEnd& ends,
                                                            const KeyPairs& keys, Accept& accept,
                                                            bool& found) {
    __m256i firsts[KeyPairs::kMost];
    __m256i seconds[KeyPairs::kMost];
    const std::size_t count = Count != 0 ? Count : keys.count;
    for (std::size_t k = 0; k < count; ++k) {
        firsts[k] = _mm256_set1_epi8(static_cast<char>(keys.first[k] | 0x20));
        seconds[k] = _mm256_set1_epi8(static_cast<char>(keys.second[k] | 0x20));
    }
    const char* data = text.data();
    const std::size_t gap = keys.gap;
    while (p + 64 + gap <= text.size()) {
        const __m256i low = KeyHitsAvx2(data + p, gap, count, firsts, seconds);
        const __m256i high = KeyHitsAvx2(data + p + 32, gap, count, firsts, seconds);
        if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high))) {
            p += 64;
            continue;
        }
        std::uint64_t hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
        std::size_t next = p + 64;
        while (hits != 0) {
            const std::size_t h = p + static_cast<std::size_t>(__builtin_ctzll(hits));
            hits &= hits - 1;
            std::size_t at = 0;
            const Step step = Judge(text, pos, h, ends, accept, at);
            if (step == Step::Found || at == std::string_view::npos) {
                found = true;
                return at;
            }
            if (step == Step::Next) continue;
            if (at >= p + 64) {
                next = at;
                break;
            }
            hits &= ~std::uint64_t{0} << (at - p);
        }
        p = next;
    }
    return p;
}
#endif

}  // namespace detail

namespace detail {

// The last bytes, one by one, from p on (everything before p looked at).
template <class Accept>
std::size_t FindLineTail(std::string_view text, std::size_t pos, std::size_t p,
                         const LineEnd& ends, const ByteSet& want, Accept& accept) {
    for (std::size_t h = p; h < text.size(); ++h) {
        if (!want.Has(text[h])) continue;
        std::size_t at = 0;
        const Step step = Judge(text, pos, h, ends, accept, at);
        if (step == Step::Found) return at;
        if (step == Step::Next) continue;
        if (at == std::string_view::npos) return at;
        h = at - 1;
    }
    return std::string_view::npos;
}

}  // namespace detail

// FindLine for one byte: the start of the first line from pos on (pos is a line start) whose
// first non-blank byte is byte and that accept(lineStart, firstByte) takes; npos when none.
// With names (byte '['), what they say is passed without a call of accept.
template <class Accept>
std::size_t FindLineOf(std::string_view text, std::size_t pos, const LineEnd& ends, char byte,
                       Accept accept, const NameLengths* names = nullptr) {
    if (pos >= text.size()) return std::string_view::npos;
    std::size_t first = pos;
    while (first < text.size() && ends.IsBlank(text[first])) ++first;
    if (first < text.size() && text[first] == byte && accept(pos, first)) return pos;
    std::size_t p = pos + 1;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) {
        bool found = false;
        p = detail::FindLineOfAvx2(text, pos, p, ends, byte, names, accept, found);
        if (found) return p;
    }
#endif
    while (p < text.size()) {
        const void* hit = std::memchr(text.data() + p, byte, text.size() - p);
        if (hit == nullptr) break;
        const auto h = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        std::size_t at = 0;
        const detail::Step step = detail::Judge(text, pos, h, ends, accept, at);
        if (step == detail::Step::Found) return at;
        p = step == detail::Step::Next ? h + 1 : at;
    }
    return std::string_view::npos;
}

// FindLine with want holding '[' and the keys' first bytes (both cases), looking further
// into each line start on machines with AVX2.
template <class Accept>
std::size_t FindKeyLine(std::string_view text, std::size_t pos, const LineEnd& ends,
                        const ByteSet& want, const KeyPairs& keys, Accept accept) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2() && pos < text.size()) {
        std::size_t first = pos;
        while (first < text.size() && ends.IsBlank(text[first])) ++first;
        if (first < text.size() && want.Has(text[first]) && accept(pos, first)) return pos;
        bool found = false;
        const std::size_t p =
            keys.count == 1   ? detail::FindKeyLineAvx2<1>(text, pos, pos + 1, ends, keys, accept, found)
            : keys.count == 2 ? detail::FindKeyLineAvx2<2>(text, pos, pos + 1, ends, keys, accept, found)
                              : detail::FindKeyLineAvx2<0>(text, pos, pos + 1, ends, keys, accept, found);
        if (found) return p;
        return detail::FindLineTail(text, pos, p, ends, want, accept);
    }
#endif
    return FindLine(text, pos, ends, want, accept);
}

}  // namespace line_search
