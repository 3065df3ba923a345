/*
 * Runs a program with its standard output on a pipe and hands that output back line by line within
 * a time limit. Start forks and keeps the read end, ReadLine collects bytes in pending_ until a
 * newline is there, and SignalAndWait ends the child and reaps it. The pipe outlives the child, so
 * its last lines can still be read after SignalAndWait.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace robustness_test {

ChildProcess::~ChildProcess() {
    if (pid_ > 0) SignalAndWait(SIGKILL);
    if (output_ >= 0) ::close(output_);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         std::string* error) {
    int pipeFds[2];
    // Both ends close on exec, but the copy dup2 makes on standard output lacks the flag and
    // survives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Built before the fork because allocating memory in the child is not async-signal-safe.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (output_ >= 0) ::close(output_);
    output_ = pipeFds[0];
    pending_.clear();
    pid_ = pid;
    // True means only that the fork worked: a failed exec shows later as exit status 127.
    return true;
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered text comes first: if one read brings "ready\n12\n", this call returns "ready"
        // and the next "12".
        if (const std::size_t nl = pending_.find('\n'); nl != std::string::npos) {
            *line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline is fixed on entry, so partial lines and interrupted polls do not extend the
        // wait.
        if (left.count() <= 0 || output_ < 0) return false;
        pollfd p{output_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the child closed its output
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

int ChildProcess::SignalAndWait(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgetting the pid keeps a later call or the destructor from signalling an unrelated process
    // that reused it.
    pid_ = -1;
    return status;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

void BecomeChildOfTest() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) ::_exit(3);  // the test is already gone
    // Output to a pipe is fully buffered by default, which would hold back a short line the parent
    // awaits.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

}  // namespace robustness_test
