/*
 * Starts a built program through posix_spawn with its standard output, and optionally its standard
 * error, on a pipe, and optionally a second pipe for its standard input. ReadLine and ReadToEnd
 * share pending_, so text read past one line is kept for the next call. Wait reaps the child by
 * polling waitpid until a deadline; Stop and Kill send a signal and then go through Wait. The
 * destructor closes the input, then stops the child, then closes the output pipe, so a child still
 * reading its input sees the end of it first. RunningProcesses reads /proc on its own, apart from
 * any child.
 */
#include "tests/support/Process.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"

extern char** environ;

std::string BuildDir()
{
    // When VKA_BIN_DIR is unset, relative program paths are taken from the current folder.
    const char* dir = std::getenv("VKA_BIN_DIR");
    return dir ? dir : ".";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options)
{
    int pipeFds[2];
    int inFds[2] = {-1, -1};
    // If either pipe cannot be made, the constructor returns with pid_ still -1, so Started()
    // reports false.
    if (::pipe(pipeFds) != 0 || (options.withInput && ::pipe(inFds) != 0))
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes into the write end of the pipe, and the parent reads the other end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (options.standardErrorToo)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (options.withInput) {
        std::signal(SIGPIPE, SIG_IGN); // a child that has ended must not end the test
        posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
        // The child drops its copy of the write end of its input pipe; otherwise CloseInput could
        // never give it end of input.
        posix_spawn_file_actions_addclose(&actions, inFds[1]);
    }
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    std::vector<std::string> environment = options.environment;
    // True when an entry of options.environment has the same "NAME=" prefix as the inherited
    // entry: a given "TZ=X" hides an inherited "TZ=Y". A given entry without '=' matches nothing.
    auto given = [&](const char* entry) {
        const std::string_view e(entry);
        for (const std::string& g : options.environment)
            if (g.find('=') != std::string::npos && e.substr(0, g.find('=') + 1) == std::string_view(g).substr(0, g.find('=') + 1))
                return true;
        return false;
    };
    // A given entry replaces the inherited one of its name: with both, a shell would take
    // the later one.
    for (char** e = environ; *e != nullptr; ++e)
        if (!given(*e))
            environment.push_back(*e);
    // envp points into environment's strings, so those strings must stay alive and unchanged until
    // posix_spawn has run.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // rfind('/', 0) == 0 tests for a leading slash, so "sim/vka-dspsim" becomes BuildDir() +
    // "/sim/vka-dspsim", while "/bin/x" is used as it is.
    std::string path = program.rfind('/', 0) == 0 ? program : BuildDir() + "/" + program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    // The arguments are copied because argv needs writable char pointers.
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // A process group of 0 gives the child a group whose id is its own pid, which is what
        // SignalGroup's kill(-pid_) addresses.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    }
    if (posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    if (options.withInput) {
        ::close(inFds[0]);
        in_ = inFds[1];
    }
}

bool ChildProcess::WriteInput(const std::string& text)
{
    // in_ is -1 without an input pipe and after CloseInput.
    if (in_ < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop resumes at done; with SIGPIPE ignored,
        // writing to an ended child fails here instead of ending the test.
        ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void ChildProcess::CloseInput()
{
    if (in_ >= 0)
        ::close(in_);
    // Resetting to -1 makes a second call, and the destructor's call, a no-op.
    in_ = -1;
}

ChildProcess::~ChildProcess()
{
    CloseInput();
    Stop();
    if (out_ >= 0)
        ::close(out_);
}

std::string ChildProcess::ReadLine(int timeoutMs)
{
    int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (;;) {
        // A line already buffered is returned without polling; a partial line stays in pending_
        // until its newline arrives.
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        int64_t left = deadline - SteadyMilliseconds();
        pollfd p{out_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            return {};
        char buffer[512];
        ssize_t got = ::read(out_, buffer, sizeof buffer);
        // A read of 0 means the child closed its output; the partial text stays for ReadToEnd.
        if (got <= 0)
            return {};
        pending_.append(buffer, size_t(got));
    }
}

std::string ChildProcess::ReadToEnd(int timeoutMs)
{
    int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (;;) {
        int64_t left = deadline - SteadyMilliseconds();
        pollfd p{out_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        char buffer[4096];
        ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending_.append(buffer, size_t(got));
    }
    std::string all;
    // The swap hands over everything, including what ReadLine left, and leaves pending_ empty.
    all.swap(pending_);
    return all;
}

int ChildProcess::Wait(int timeoutMs)
{
    // pid_ is -1 after a failed start or once the child has been reaped.
    if (pid_ <= 0)
        return -1;
    int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // A child ended by a signal reports 128 plus the signal number, so SIGTERM (15) gives
            // 143. pid_ is cleared so that later calls return early.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // r is 0 while the child runs; a negative r is a waitpid error, which gives up at once.
        if (r < 0 || SteadyMilliseconds() > deadline)
            return -1;
        Sleep(5);
    }
}

bool ChildProcess::Signal(int signal) { return pid_ > 0 && ::kill(pid_, signal) == 0; }

bool ChildProcess::SignalGroup(int signal) { return pid_ > 0 && ::kill(-pid_, signal) == 0; }

int ChildProcess::Kill()
{
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGKILL);
    return Wait(20000);
}

int ChildProcess::Stop()
{
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = Wait(20000);
    // -1 with pid_ still set means the deadline passed, not that the child was reaped.
    if (status < 0 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        status = Wait(5000);
    }
    return status;
}

std::vector<ProcessEntry> RunningProcesses()
{
    std::vector<ProcessEntry> running;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The fields after the command name, which may itself hold spaces and brackets.
        const size_t end = line.rfind(") ");
        if (end == std::string::npos)
            continue;
        // After the command name, the stat line holds the state, the parent pid and the process
        // group, in that order.
        std::istringstream fields(line.substr(end + 2));
        std::string state;
        long parent = 0, group = 0;
        // State "Z" is a zombie, an ended process not yet reaped, so it is left out.
        if (fields >> state >> parent >> group && state != "Z")
            running.push_back({pid_t(std::stol(name)), parent, group});
    }
    return running;
}
