// Rewrites currdat.lst in place as fast as it can, cycling through the test's versions:
// open with O_TRUNC and one write of the whole text, as station software does. Stops at
// SIGTERM (or, as a safety net, after two minutes) and prints how many rewrites it made.
//   currdat_rewriter FOLDER
// A slow writer instead: the first half, a pause of HALF_MS, the rest, then IDLE_MS idle.
//   currdat_rewriter FOLDER HALF_MS IDLE_MS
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

#include "child_process.h"
#include "currdat_versions.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnTerm(int) { stopRequested = 1; }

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
    if (argc != 2 && argc != 4) {
        std::fputs("usage: currdat_rewriter FOLDER [HALF_MS IDLE_MS]\n", stderr);
        return 2;
    }
    const int halfMs = argc == 4 ? std::atoi(argv[2]) : 0;
    const int idleMs = argc == 4 ? std::atoi(argv[3]) : 0;
    struct sigaction action {};
    action.sa_handler = OnTerm;
    ::sigaction(SIGTERM, &action, nullptr);

    const std::string path = std::string(argv[1]) + "/currdat.lst";
    std::array<std::string, robustness_test::kCurrdatVersions.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = robustness_test::CurrdatText(robustness_test::kCurrdatVersions[i]);
    }
    unsigned long rewrites = 0;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (stopRequested == 0) {
        if (!Rewrite(path, texts[rewrites % texts.size()], halfMs)) {
            std::fprintf(stderr, "currdat_rewriter: cannot rewrite %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        if (++rewrites == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
        if (idleMs > 0) ::usleep(static_cast<useconds_t>(idleMs) * 1000);
        if ((halfMs > 0 || rewrites % 256 == 0) && std::chrono::steady_clock::now() > stop) break;
    }
    std::printf("%lu\n", rewrites);
    return 0;
}
