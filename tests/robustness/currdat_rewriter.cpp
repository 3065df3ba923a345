// Rewrites currdat.lst in place as fast as it can, cycling through the test's versions:
// open with O_TRUNC and one write of the whole text, as station software does. Stops at
// SIGTERM (or, as a safety net, after two minutes) and prints how many rewrites it made.
//   currdat_rewriter FOLDER
// A slow writer instead: the first half, a pause of HALF_MS, the rest, then IDLE_MS idle.
//   currdat_rewriter FOLDER HALF_MS IDLE_MS
// A third word changes what is written:
//   drop   every other text leaves out one entry (rain_24h/inch), so the set of entries
//          changes from one write to the next;
//   storm  for a second, texts cut short or holding NUL bytes, rewritten every millisecond
//          ("storming" once it begins), then whole texts again ("whole" after the first).
// Prints "ready" after the first rewrite.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "child_process.h"
#include "currdat_versions.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnTerm(int) { stopRequested = 1; }

// The text without its line of section/key: the station's program no longer writes it.
std::string WithoutEntry(const std::string& text, std::string_view section, std::string_view key) {
    const std::size_t header = text.find("[" + std::string(section) + "]\r\n");
    const std::size_t line = text.find(std::string(key) + "=", header);
    if (header == std::string::npos || line == std::string::npos) return text;
    return text.substr(0, line) + text.substr(text.find("\r\n", line) + 2);
}

// Garbage of a write torn or gone wrong: never ends its last line.
std::string Garbage(const std::string& text, unsigned long round) {
    if (round % 3 == 0) {
        std::size_t cut = (round * 37) % (text.size() - 1) + 1;
        while (cut > 1 && (text[cut - 1] == '\r' || text[cut - 1] == '\n')) --cut;
        return text.substr(0, cut);
    }
    if (round % 3 == 1) return text.substr(0, text.size() / 3) + std::string(64, '\0');
    return "\x8f\x01#" + std::to_string(round) + text.substr(text.size() / 2, 20) + "=\"12";
}

bool Rewrite(const std::string& path, const std::string& text, int halfMs) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::size_t first = halfMs > 0 ? text.size() / 2 : text.size();
    ssize_t n = ::write(fd, text.data(), first);
    if (halfMs > 0 && n == static_cast<ssize_t>(first)) {
        ::usleep(static_cast<useconds_t>(halfMs) * 1000);
        const ssize_t rest = ::write(fd, text.data() + first, text.size() - first);
        n = rest < 0 ? rest : n + rest;
    }
    ::close(fd);
    return n == static_cast<ssize_t>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
    robustness_test::BecomeChildOfTest();
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fputs("usage: currdat_rewriter FOLDER [HALF_MS IDLE_MS [drop|storm]]\n", stderr);
        return 2;
    }
    const int halfMs = argc >= 4 ? std::atoi(argv[2]) : 0;
    const int idleMs = argc >= 4 ? std::atoi(argv[3]) : 0;
    const std::string_view mode = argc == 5 ? argv[4] : "";
    struct sigaction action {};
    action.sa_handler = OnTerm;
    ::sigaction(SIGTERM, &action, nullptr);

    const std::string path = std::string(argv[1]) + "/currdat.lst";
    std::array<std::string, robustness_test::kCurrdatVersions.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = robustness_test::CurrdatText(robustness_test::kCurrdatVersions[i]);
    }
    unsigned long rewrites = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto stop = start + std::chrono::minutes(2);
    bool storming = false;
    bool stormOver = false;
    while (stopRequested == 0) {
        std::string text = texts[rewrites % texts.size()];
        if (mode == "drop" && rewrites % 2 == 1) text = WithoutEntry(text, "rain_24h", "inch");
        const bool storm = mode == "storm" && rewrites > 0 && !stormOver;
        if (storm && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
            stormOver = true;
        } else if (storm) {
            text = Garbage(text, rewrites);
        }
        if (!Rewrite(path, text, storm ? 0 : halfMs)) {
            std::fprintf(stderr, "currdat_rewriter: cannot rewrite %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        if (++rewrites == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
        if (storm && !storming) {
            storming = true;
            std::puts("storming");
            std::fflush(stdout);
        }
        if (stormOver && storming) {
            storming = false;
            std::puts("whole");
            std::fflush(stdout);
        }
        if (storm) {
            ::usleep(1000);
            continue;
        }
        if (idleMs > 0) ::usleep(static_cast<useconds_t>(idleMs) * 1000);
        if ((halfMs > 0 || rewrites % 256 == 0) && std::chrono::steady_clock::now() > stop) break;
    }
    std::printf("%lu\n", rewrites);
    return 0;
}
