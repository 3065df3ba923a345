// A helper program run as a child process for the robustness tests: started with its
// standard output on a pipe, waited for until it says it is ready, then killed or stopped.
// The child is told to die with us (PR_SET_PDEATHSIG), so no test leaves one behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace robustness_test {

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with args; false (and *error set) when it cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               std::string* error);
    // Reads the child's output until a line arrives; false after timeoutMs or at its end.
    bool ReadLine(std::string* line, int timeoutMs);
    // Sends signal and reaps the child; the raw wait status, or -1 when none was running.
    int SignalAndWait(int signal);
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
};

// A wait status as words ("killed by signal 9", "exit 3").
std::string DescribeStatus(int status);

// Sets this process up as a helper child: dies with its parent, line-buffered output.
void BecomeChildOfTest();

}  // namespace robustness_test
