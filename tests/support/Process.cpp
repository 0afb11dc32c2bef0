#include "tests/support/Process.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"

extern char** environ;

std::string BuildDir()
{
    const char* dir = std::getenv("VKA_BIN_DIR");
    return dir ? dir : ".";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options)
{
    int pipeFds[2];
    int inFds[2] = {-1, -1};
    if (::pipe(pipeFds) != 0 || (options.withInput && ::pipe(inFds) != 0))
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (options.standardErrorToo)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (options.withInput) {
        std::signal(SIGPIPE, SIG_IGN); // a child that has ended must not end the test
        posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inFds[1]);
    }
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    std::vector<std::string> environment = options.environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back(*e); // an earlier entry of the same name wins
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = BuildDir() + "/" + program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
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
    if (in_ < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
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
    all.swap(pending_);
    return all;
}

int ChildProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0)
        return -1;
    int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (r < 0 || SteadyMilliseconds() > deadline)
            return -1;
        Sleep(5);
    }
}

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
    if (status < 0 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        status = Wait(5000);
    }
    return status;
}
