// What a station can measure: the range of each number currdat.lst gives, and why a value
// lies outside it. A value outside is left out of every request.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace value_limits {

// The range of one entry of snapshot::kCurrdatEntries, in the entry's own unit: the world's
// records with a margin, so that no station's true reading lies outside.
struct Limit {
    std::size_t entry;
    double low;
    double high;
    const char* unit;  // as a person reads it: "°F", "%", "mph"
};

// The limit of an entry; nullopt for the station time and the compass-point name.
std::optional<Limit> LimitOf(std::size_t entry);

// A text longer than this is no reading, whatever its digits say.
inline constexpr std::size_t kMaxReadingLength = 32;

// The number a text stands for when a service would take it as one (blanks around it, a
// sign, digits, at most one "." or a "," between digits, digits); nullopt for any other
// text ("---", words, an exponent) and for a number beyond what a double holds, never a
// value cut or wrapped.
std::optional<double> NumberOf(std::string_view text);

// True when a service would take the text as a number, whatever its size.
bool LooksLikeANumber(std::string_view text);

// Why the entry's value, as the file holds it (not cut), is one no station measures: out of
// its range, too many characters, too large to be read. "" when it is within its range, when
// it is no number at all (left out by every service anyway) and for entries without a limit.
std::string WhyImpossible(std::size_t entry, std::string_view text);

}  // namespace value_limits
