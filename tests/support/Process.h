#pragma once
// Runs a built program as a child process with its standard output on a pipe.
#include <string>
#include <sys/types.h>
#include <vector>

struct ChildOptions {
    bool withInput = false;                  // standard input on a pipe (else inherited)
    std::vector<std::string> environment;    // extra "NAME=value" entries, in place of the inherited ones
    std::string workingDirectory;            // empty: the test's own
    bool standardErrorToo = false;           // standard error on the same pipe (else inherited)
    // The child leads a process group of its own, with SIGINT and SIGQUIT at their
    // defaults, as a terminal's foreground job does: Ctrl-C is SignalGroup(SIGINT).
    bool ownProcessGroup = false;
};

class ChildProcess {
public:
    // Path relative to the build folder, e.g. "sim/vka-dspsim", or an absolute path.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // One line of standard output (without the newline); empty after the time ran out.
    std::string ReadLine(int timeoutMs = 5000);
    // Everything the child prints until it closes its standard output (or the time runs
    // out), including what ReadLine has not taken yet.
    std::string ReadToEnd(int timeoutMs = 20000);
    // Writes to the child's standard input (false when it has none or it is closed).
    bool WriteInput(const std::string& text);
    // Closes the child's standard input: the child sees the end of its input.
    void CloseInput();
    // Sends SIGTERM (when still running) and returns the exit status, or -1. A child that
    // has not ended 20 s later is killed (a loaded machine can hold a healthy one back for
    // seconds).
    int Stop();
    // Sends a signal to the running child; false when it has ended.
    bool Signal(int signal);
    // Sends a signal to the child's process group (see ownProcessGroup).
    bool SignalGroup(int signal);
    // Kills the child with SIGKILL (no chance to finish anything) and reaps it; the exit
    // status, or -1.
    int Kill();
    // Waits for the exit without a signal; -1 when the time ran out.
    int Wait(int timeoutMs = 20000);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string pending_;
};

// The build folder, as ctest passes it.
std::string BuildDir();

// A process of the machine as /proc tells it: its id, its parent and its process group.
struct ProcessEntry {
    pid_t pid;
    long parent;
    long group;
};
// The processes that run (ended ones not yet reaped do not count).
std::vector<ProcessEntry> RunningProcesses();
