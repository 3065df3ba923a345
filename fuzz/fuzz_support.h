// What the fuzz targets share: a scratch folder for the life of the process, whole-file
// writes, a clock that never moves, and a check that stops the fuzzer with a message.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"

namespace fuzz_support {

// A property the target proves for every input; a broken one is reported as a crash.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// A fresh folder under the system's temporary folder, removed when the process exits.
// Never destroyed, so the exit handler that removes it still finds its name.
inline const std::string& ScratchFolder() {
    static const std::string* const folder = [] {
        auto* pattern = new std::string(
            (std::filesystem::temp_directory_path() / "morvent-fuzz-XXXXXX").string());
        if (::mkdtemp(pattern->data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return pattern;
    }();
    return *folder;
}

// Replaces the file with bytes (truncate and write, as station software does).
inline void WriteWhole(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    FUZZ_CHECK(fd >= 0);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        FUZZ_CHECK(n > 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// RFC 3986 unreserved: letters, digits, "-", ".", "_", "~".
inline bool Unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are not what our encoder writes
}

// The bytes an encoded text stands for; nullopt unless it holds only unreserved
// characters and "%XX" with upper-case hex digits.
inline std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (Unreserved(text[i])) {
            out.push_back(text[i]);
            continue;
        }
        if (text[i] != '%' || i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 ||
            HexDigit(text[i + 2]) < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
        i += 2;
    }
    return out;
}

// Local time two hours ahead of UTC, always the same moment.
class FixedClock : public wall_clock::Clock {
  public:
    wall_clock::TimeOfDay UtcTimeOfDay() override { return {10, 0, 0}; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return {12, 0, 0}; }
    std::int64_t NowUtcSeconds() override { return 1273485600; }
};

}  // namespace fuzz_support
