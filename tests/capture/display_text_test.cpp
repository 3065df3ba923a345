// Station bytes for display: UTF-8 kept, anything else read as Windows-1252.
#include "display_text.h"

#include <gtest/gtest.h>

namespace {

// Feeds byte strings to ToDisplayUtf8 and compares the bytes that come back, first from a table
// and then for all 256 single bytes. Valid UTF-8 must pass unchanged, while malformed sequences
// must be decoded byte by byte as Windows-1252. The final loop runs the function on its own
// output, which shows that a result is itself valid input.
struct DisplayCase {
    const char* name;
    // A std::string and not a char pointer, so that the NulKept row keeps its zero byte and what
    // follows it.
    std::string bytes;
    std::string expected;
};

class ToDisplayUtf8Test : public testing::TestWithParam<DisplayCase> {};

TEST_P(ToDisplayUtf8Test, Decodes) {
    EXPECT_EQ(display_text::ToDisplayUtf8(GetParam().bytes), GetParam().expected);
}

// A refused sequence shows up as one character per byte: the surrogate ED A0 80 becomes U+00ED,
// U+00A0 and the euro sign, which is 0x80 in Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToDisplayUtf8Test,
    testing::Values(
        DisplayCase{"Ascii", "21.4", "21.4"}, DisplayCase{"Empty", "", ""},
        DisplayCase{"Utf8Kept", "Mont-Sainte-Genevi\xC3\xA8ve \xE2\x82\xAC \xF0\x9F\x8C\xA7",
                    "Mont-Sainte-Genevi\xC3\xA8ve \xE2\x82\xAC \xF0\x9F\x8C\xA7"},
        DisplayCase{"Latin1Degree",
                    "21.4\xB0"
                    "C",
                    "21.4\xC2\xB0"
                    "C"},
        DisplayCase{"EuroAndQuotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        DisplayCase{"UnassignedBytesKeepCodePoint", "\x81\x8D\x8F\x90\x9D",
                    "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        DisplayCase{"HighLetters", "\xE9t\xE9 \xFF", "\xC3\xA9t\xC3\xA9 \xC3\xBF"},
        DisplayCase{"OverlongRefused", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        DisplayCase{"OverlongThreeByteRefused", "\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
        DisplayCase{"SurrogateRefused", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        DisplayCase{"TruncatedSequence", "ab\xC3", "ab\xC3\x83"},
        DisplayCase{"BeyondUnicodeRefused", "\xF4\x90\x80\x80",
                    "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        DisplayCase{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToDisplayUtf8, EveryByteGivesValidText) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string shown = display_text::ToDisplayUtf8(one);
        // Bytes taken for Windows-1252 would grow: E9 becomes C3 A9, and a second decoding of that
        // would give four bytes.
        EXPECT_EQ(display_text::ToDisplayUtf8(shown), shown) << b;  // already valid UTF-8
        // Empty text would pass the check above, so it is ruled out separately.
        EXPECT_FALSE(shown.empty()) << b;
    }
}

}  // namespace
