#pragma once
// Runs a built program as a child process with its standard output on a pipe.
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // Path relative to the build folder, e.g. "sim/vka-dspsim".
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // One line of standard output (without the newline); empty after the time ran out.
    std::string ReadLine(int timeoutMs = 5000);
    // Sends SIGTERM (when still running) and returns the exit status, or -1.
    int Stop();
    // Waits for the exit without a signal; -1 when the time ran out.
    int Wait(int timeoutMs = 5000);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// The build folder, as ctest passes it.
std::string BuildDir();
