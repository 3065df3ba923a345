#include "line_search.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace line_search {
namespace {

bool MayStartLineAfter(char c) { return c == '\n' || IsBlank(c); }

#if defined(__x86_64__) && defined(__GNUC__)
// The start of the first 128 bytes from p on holding a byte that folds (bit 0x20 set) to one
// of folded, or where fewer than 128 are left: a letter wanted in both cases is one
// compare, and a byte that only folds to one wanted is left to the exact look after.
// Count: folded's size when known here (one or two, as most searches have), else 0.
template <std::size_t Count>
__attribute__((target("avx2"))) std::size_t SkipAvx2(std::string_view text, std::size_t p,
                                                     const ByteSet& folded) {
    const std::size_t count = Count != 0 ? Count : folded.size();
    __m256i folds[ByteSet::kMost];
    for (std::size_t k = 0; k < count; ++k) folds[k] = _mm256_set1_epi8(folded[k]);
    const __m256i fold = _mm256_set1_epi8(0x20);
    const char* data = text.data();
    for (; p + 128 <= text.size(); p += 128) {
        __m256i any = _mm256_setzero_si256();
        for (std::size_t block = 0; block < 128; block += 32) {
            const __m256i here = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + block)), fold);
            for (std::size_t k = 0; k < count; ++k)
                any = _mm256_or_si256(any, _mm256_cmpeq_epi8(here, folds[k]));
        }
        if (!_mm256_testz_si256(any, any)) break;
    }
    return p;
}

// The same search 32 bytes at a time, on machines with AVX2; sets found when it returns a
// hit, otherwise returns where fewer than 32 bytes are left.
__attribute__((target("avx2"))) std::size_t ScanAvx2(std::string_view text, std::size_t p,
                                                     const ByteSet& want, bool* found) {
    __m256i splats[ByteSet::kMost];
    for (std::size_t k = 0; k < want.size(); ++k) splats[k] = _mm256_set1_epi8(want[k]);
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i cr = _mm256_set1_epi8('\r');
    const char* data = text.data();
    ByteSet folded;
    for (std::size_t k = 0; k < want.size(); ++k) folded.Add(static_cast<char>(want[k] | 0x20));
    for (;;) {
        p = folded.size() == 1   ? SkipAvx2<1>(text, p, folded)
            : folded.size() == 2 ? SkipAvx2<2>(text, p, folded)
                                 : SkipAvx2<0>(text, p, folded);
        // The block of 128 the skip stopped at (or the rest) looked at exactly, then back to
        // skipping: a byte that only folds to one wanted costs one block.
        const std::size_t stop = p + 128 <= text.size() ? p + 128 : text.size();
        for (; p + 32 <= stop; p += 32) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
            __m256i hits = _mm256_setzero_si256();
            for (std::size_t k = 0; k < want.size(); ++k)
                hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(here, splats[k]));
            if (_mm256_movemask_epi8(hits) == 0) continue;
            const __m256i before =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p - 1));
            const __m256i after = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(before, newline),
                                _mm256_cmpeq_epi8(before, space)),
                _mm256_or_si256(_mm256_cmpeq_epi8(before, tab), _mm256_cmpeq_epi8(before, cr)));
            const unsigned mask =
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hits, after)));
            if (mask != 0) {
                *found = true;
                return p + static_cast<std::size_t>(__builtin_ctz(mask));
            }
        }
        if (stop == text.size()) break;
    }
    return p;
}

// FindEither 128 bytes at a time: a text of one 10 MB line is looked through whole. Returns
// where fewer than 128 bytes are left, or the block of 128 holding the first hit.
__attribute__((target("avx2"))) std::size_t EitherAvx2(std::string_view text, std::size_t p, char a,
                                                       char b) {
    const __m256i first = _mm256_set1_epi8(a);
    const __m256i second = _mm256_set1_epi8(b);
    const char* data = text.data();
    for (; p + 128 <= text.size(); p += 128) {
        __m256i any = _mm256_setzero_si256();
        for (std::size_t block = 0; block < 128; block += 32) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + block));
            any = _mm256_or_si256(any, _mm256_or_si256(_mm256_cmpeq_epi8(here, first),
                                                       _mm256_cmpeq_epi8(here, second)));
        }
        if (!_mm256_testz_si256(any, any)) break;
    }
    return p;
}

// The 64 bits of the 64 bytes at at that equal splat.
__attribute__((target("avx2"))) inline std::uint64_t HitsAvx2(const char* at, __m256i splat) {
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), splat)));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), splat)));
    return low | std::uint64_t{high} << 32;
}

// NextOf 64 bytes at a time; sets found when it returns a hit, otherwise returns where the
// bytes left are too few (128, for the looks into names).
__attribute__((target("avx2"))) std::size_t NextOfAvx2(std::string_view text, std::size_t p,
                                                       char byte, char lineEnd,
                                                       const NameLooks* names, bool* found) {
    const __m256i splat = _mm256_set1_epi8(byte);
    const char* data = text.data();
    for (; p + 128 <= text.size(); p += 64) {
        for (std::uint64_t hits = HitsAvx2(data + p, splat); hits != 0; hits &= hits - 1) {
            const std::size_t h = p + static_cast<std::size_t>(__builtin_ctzll(hits));
            if (names != nullptr && data[h - 1] == lineEnd) {
                // A header whose letter begins no name wanted, or that holds none of their
                // bytes where the shortest of them ends, is passed here.
                const auto first = static_cast<unsigned char>(data[h + 1]);
                const std::uint8_t at = names->at[first];
                if (at == NameLooks::kNone) continue;
                const auto b = static_cast<unsigned char>(data[h + at]);
                if ((names->set[first][b >> 6 & 1] >> (b & 63) & 1) == 0) continue;
            }
            *found = true;
            return h;
        }
    }
    return p;
}

// The hits of NextKeyOf in the 32 bytes at at.
template <std::size_t Count>
__attribute__((target("avx2"), always_inline)) inline __m256i KeyHitsAvx2(const char* at,
                                                                          const KeyPairs& keys,
                                                                          const __m256i* firsts,
                                                                          const __m256i* seconds) {
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i folded = _mm256_or_si256(here, fold);
    const __m256i later =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + keys.gap)), fold);
    __m256i any = _mm256_cmpeq_epi8(here, _mm256_set1_epi8('['));
    const std::size_t count = Count != 0 ? Count : keys.count;
    for (std::size_t k = 0; k < count; ++k)
        any = _mm256_or_si256(any, _mm256_and_si256(_mm256_cmpeq_epi8(folded, firsts[k]),
                                                    _mm256_cmpeq_epi8(later, seconds[k])));
    return any;
}

// NextKeyOf 64 bytes at a time, as NextOfAvx2. Count: the number of keys when known here
// (one or two, as most sections have), else 0.
template <std::size_t Count>
__attribute__((target("avx2"))) std::size_t NextKeyOfAvx2(std::string_view text, std::size_t p,
                                                          const KeyPairs& keys, bool* found) {
    __m256i firsts[KeyPairs::kMost];
    __m256i seconds[KeyPairs::kMost];
    for (std::size_t k = 0; k < keys.count; ++k) {
        firsts[k] = _mm256_set1_epi8(static_cast<char>(keys.first[k] | 0x20));
        seconds[k] = _mm256_set1_epi8(static_cast<char>(keys.second[k] | 0x20));
    }
    const char* data = text.data();
    for (; p + 64 + keys.gap <= text.size(); p += 64) {
        const __m256i low = KeyHitsAvx2<Count>(data + p, keys, firsts, seconds);
        const __m256i high = KeyHitsAvx2<Count>(data + p + 32, keys, firsts, seconds);
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any)) continue;
        const std::uint64_t hits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
        *found = true;
        return p + static_cast<std::size_t>(__builtin_ctzll(hits));
    }
    return p;
}

// NextKeyOfAvx2 with the compares made straight into masks, on machines with AVX-512BW:
// half the instructions for the same look.
template <std::size_t Count>
__attribute__((target("avx512bw"))) std::size_t NextKeyOfAvx512(std::string_view text,
                                                                std::size_t p, const KeyPairs& keys,
                                                                bool* found) {
    const std::size_t count = Count != 0 ? Count : keys.count;
    __m512i firsts[KeyPairs::kMost];
    __m512i seconds[KeyPairs::kMost];
    for (std::size_t k = 0; k < count; ++k) {
        firsts[k] = _mm512_set1_epi8(static_cast<char>(keys.first[k] | 0x20));
        seconds[k] = _mm512_set1_epi8(static_cast<char>(keys.second[k] | 0x20));
    }
    const __m512i fold = _mm512_set1_epi8(0x20);
    const __m512i bracket = _mm512_set1_epi8('[');
    const char* data = text.data();
    for (; p + 64 + keys.gap <= text.size(); p += 64) {
        const __m512i here = _mm512_loadu_si512(data + p);
        const __m512i folded = _mm512_or_si512(here, fold);
        const __m512i later = _mm512_or_si512(_mm512_loadu_si512(data + p + keys.gap), fold);
        __mmask64 hits = _mm512_cmpeq_epi8_mask(here, bracket);
        for (std::size_t k = 0; k < count; ++k)
            hits |= _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(folded, firsts[k]), later,
                                                seconds[k]);
        if (hits != 0) {
            *found = true;
            return p + static_cast<std::size_t>(__builtin_ctzll(hits));
        }
    }
    return p;
}

const bool kMachineAvx2 = __builtin_cpu_supports("avx2");
const bool kMachineAvx512 = __builtin_cpu_supports("avx512bw");
bool useAvx2 = kMachineAvx2;
bool useAvx512 = kMachineAvx512;
#endif

}  // namespace

Width MachineWidth() {
#if defined(__x86_64__) && defined(__GNUC__)
    return kMachineAvx512 ? Width::Avx512 : kMachineAvx2 ? Width::Avx2 : Width::Sse2;
#else
    return Width::Sse2;
#endif
}

void LimitWidth(Width widest) {
#if defined(__x86_64__) && defined(__GNUC__)
    useAvx2 = kMachineAvx2 && widest >= Width::Avx2;
    useAvx512 = kMachineAvx512 && widest >= Width::Avx512;
#else
    (void)widest;
#endif
}

std::size_t NextCandidate(std::string_view text, std::size_t from, const ByteSet& want) {
    std::size_t p = from;
    if (want.size() == 0 || from == 0 || from >= text.size()) return std::string_view::npos;
    if (want.size() == 1) {
        // One byte: the C library's search, the fastest there is. What it finds in the middle
        // of a line is left to the caller, which goes on from the line's end.
        const void* hit = std::memchr(text.data() + p, want[0], text.size() - p);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
                   : std::string_view::npos;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx2) {
        bool found = false;
        p = ScanAvx2(text, p, want, &found);
        if (found) return p;
    }
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time (every x86-64 has SSE2): those in want whose byte before may
    // precede a line's first.
    __m128i splats[ByteSet::kMost];
    for (std::size_t k = 0; k < want.size(); ++k) splats[k] = _mm_set1_epi8(want[k]);
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const char* data = text.data();
    const auto hitsAt = [&](std::size_t at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        __m128i hits = _mm_cmpeq_epi8(here, splats[0]);
        for (std::size_t k = 1; k < want.size(); ++k)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(here, splats[k]));
        return hits;
    };
    // Sixty-four bytes without a hit are passed with one test.
    for (; p + 64 <= text.size(); p += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hitsAt(p), hitsAt(p + 16)),
                                         _mm_or_si128(hitsAt(p + 32), hitsAt(p + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; p + 16 <= text.size(); p += 16) {
        const __m128i hits = hitsAt(p);
        if (_mm_movemask_epi8(hits) == 0) continue;
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p - 1));
        const __m128i after = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(before, newline), _mm_cmpeq_epi8(before, space)),
            _mm_or_si128(_mm_cmpeq_epi8(before, tab), _mm_cmpeq_epi8(before, cr)));
        const int mask = _mm_movemask_epi8(_mm_and_si128(hits, after));
        if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; p < text.size(); ++p)
        if (want.Has(text[p]) && MayStartLineAfter(text[p - 1])) return p;
    return std::string_view::npos;
}

std::size_t NextOf(std::string_view text, std::size_t from, char byte, char lineEnd,
                   const NameLooks* names) {
    std::size_t p = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx2) {
        bool found = false;
        p = NextOfAvx2(text, p, byte, lineEnd, names, &found);
        if (found) return p;
    }
#endif
    if (p >= text.size()) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + p, byte, text.size() - p);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
               : std::string_view::npos;
}

std::size_t NextKeyOf(std::string_view text, std::size_t from, const KeyPairs& keys,
                      const ByteSet& want) {
    std::size_t p = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx512) {
        bool found = false;
        p = keys.count == 1   ? NextKeyOfAvx512<1>(text, p, keys, &found)
            : keys.count == 2 ? NextKeyOfAvx512<2>(text, p, keys, &found)
                              : NextKeyOfAvx512<0>(text, p, keys, &found);
        if (found) return p;
    } else if (useAvx2) {
        bool found = false;
        p = keys.count == 1   ? NextKeyOfAvx2<1>(text, p, keys, &found)
            : keys.count == 2 ? NextKeyOfAvx2<2>(text, p, keys, &found)
                              : NextKeyOfAvx2<0>(text, p, keys, &found);
        if (found) return p;
    }
#endif
    // The last bytes (or all, without AVX2) by their first byte alone.
    return NextCandidate(text, p, want);
}

std::size_t FindEither(std::string_view text, std::size_t from, char a, char b) {
    std::size_t p = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (useAvx2) p = EitherAvx2(text, p, a, b);
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    const char* data = text.data();
    const auto hitsAt = [&](std::size_t at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        return _mm_or_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(here, second));
    };
    for (; p + 64 <= text.size(); p += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hitsAt(p), hitsAt(p + 16)),
                                         _mm_or_si128(hitsAt(p + 32), hitsAt(p + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; p + 16 <= text.size(); p += 16) {
        const int mask = _mm_movemask_epi8(hitsAt(p));
        if (mask != 0)
            return p + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; p < text.size(); ++p)
        if (text[p] == a || text[p] == b) return p;
    return std::string_view::npos;
}

void ReplaceEvery(std::string& text, char from, char to) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i match = _mm_set1_epi8(from);
    const __m128i with = _mm_set1_epi8(to);
    for (; i + 16 <= text.size(); i += 16) {
        auto* at = reinterpret_cast<__m128i*>(text.data() + i);
        const __m128i here = _mm_loadu_si128(at);
        const __m128i hits = _mm_cmpeq_epi8(here, match);
        if (_mm_movemask_epi8(hits) == 0) continue;  // written only where there is one
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(hits, with), _mm_andnot_si128(hits, here)));
    }
#endif
    for (; i < text.size(); ++i)
        if (text[i] == from) text[i] = to;
}

}  // namespace line_search
