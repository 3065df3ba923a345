/*
 * Reads answers from a descriptor and hides typing by changing the terminal's echo flags. EchoOff
 * shares the saved terminal state with RestoreAndDie through file-wide variables, so only one may
 * be active at a time.
 */
#include "terminal_input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace terminal_input {
namespace {

// What a signal handler needs to put the terminal back.
volatile sig_atomic_t gRestoreFd = -1;
termios gSavedTerminal{};

// The default action and the second raise make the process still end by the signal itself.
void RestoreAndDie(int signalNumber) {
    if (gRestoreFd >= 0) ::tcsetattr(gRestoreFd, TCSANOW, &gSavedTerminal);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

}  // namespace

EchoOff::EchoOff(int fd) {
    if (::isatty(fd) != 1 || ::tcgetattr(fd, &gSavedTerminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = RestoreAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &previous_[i]);
    // Set before echo goes off, so a signal from then on finds what to restore.
    gRestoreFd = fd;
    termios quiet = gSavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    // TCSANOW: an answer typed ahead stays in the input.
    ::tcsetattr(fd, TCSANOW, &quiet);
    fd_ = fd;
}

EchoOff::~EchoOff() {
    if (fd_ < 0) return;
    ::tcsetattr(fd_, TCSANOW, &gSavedTerminal);
    gRestoreFd = -1;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
}

std::optional<std::string> ReadLine(int fd) {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // An input "abc" that ends without a newline still gives "abc"; an empty line gives
            // "", not nullopt.
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace terminal_input
