// Line input from a file descriptor, with the terminal's echo switched off for secrets.
#pragma once

#include <csignal>
#include <iterator>
#include <optional>
#include <string>

namespace terminal_input {

// One line from fd without its line end; nullopt at the end of input. Reads byte by byte
// so nothing beyond the line is taken from a pipe.
std::optional<std::string> ReadLine(int fd);

// Echo off on fd, when it is a terminal, for the life of the object (the line end still
// shows). The terminal is put back as it was, also when SIGINT, SIGTERM or SIGHUP ends
// the program meanwhile. Made before the prompt is shown, so nothing typed early echoes.
class EchoOff {
  public:
    explicit EchoOff(int fd);
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    int fd_ = -1;
    struct sigaction previous_[std::size(kSignals)]{};
};

}  // namespace terminal_input
