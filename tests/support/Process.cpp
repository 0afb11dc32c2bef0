#include "tests/support/Process.h"

#include <cerrno>
#include <csignal>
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

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string path = BuildDir() + "/" + program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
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

int ChildProcess::Stop()
{
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = Wait(5000);
    if (status < 0 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        status = Wait(5000);
    }
    return status;
}
