#include "app/RestartLoop.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/AppGlobals.h"
#include "app/UpdateFile.h"
#include "core/GlobalSettings.h"
#include "platform/Clock.h"
#include "resources/UiGlobals.h"

extern char** environ;

std::string OwnProgramFile()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

namespace {
std::mutex g_programMutex;
std::string g_installedProgram;

// How long a started program is watched: a program that cannot load or dies at its
// start does so well within this.
constexpr int kStartWatchMs = 3000;
} // namespace

std::string InstalledProgramFile()
{
    std::lock_guard lock(g_programMutex);
    if (g_installedProgram.empty())
        g_installedProgram = OwnProgramFile();
    return g_installedProgram;
}

void SetInstalledProgramFileForTesting(std::string path)
{
    std::lock_guard lock(g_programMutex);
    g_installedProgram = std::move(path);
}

void ApplyWorkingDirectoryRule()
{
    std::error_code error;
    if (std::filesystem::current_path(error) != "/" || error)
        return;
    std::string program = OwnProgramFile();
    if (!program.empty())
        std::filesystem::current_path(std::filesystem::path(program).parent_path(), error);
}

namespace {
// This process's environment for a program it starts: the notice of an undone upgrade
// only when this start is the one that undid it.
std::vector<std::string> EnvironmentForStart(bool upgradeUndone)
{
    const std::string notice = std::string(kUpgradeUndoneVariable) + "=";
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, notice.size()) != notice)
            environment.emplace_back(*e);
    if (upgradeUndone)
        environment.push_back(notice + "1");
    return environment;
}

// Takes the notice this program may have been started with, and keeps it from the
// programs it starts in turn.
void TakeUpgradeUndoneNotice()
{
    const char* notice = std::getenv(kUpgradeUndoneVariable);
    if (notice == nullptr)
        return;
    if (std::string_view(notice) == "1")
        g_upgradeUndone = true;
    unsetenv(kUpgradeUndoneVariable);
}
} // namespace

bool LaunchDetached(const std::string& program, int watchMs, bool upgradeUndone,
                    const std::function<bool()>& stopWatching)
{
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    std::vector<std::string> environment = EnvironmentForStart(upgradeUndone);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return false;
    const int64_t deadline = SteadyMilliseconds() + watchMs;
    while (SteadyMilliseconds() < deadline) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        // The operator's program runs until the operator ends it: one that has ended
        // already, even with status 0, did not take over.
        if (ended == pid)
            return false;
        if (ended < 0)
            break;
        if (stopWatching && stopWatching())
            break;
        Sleep(20);
    }
    return true; // still running
}

int RunRestartLoop(const StartupHooks& hooks, bool* started)
{
    // Named before any window runs: an upgrade renames the running file.
    const std::string program = InstalledProgramFile();
    ForgetInstalledUpgrade();
    TakeUpgradeUndoneNotice();
    bool running = true;
    do {
        g_restartCode.store(RestartCode::kEnd);
        DspIpConfig config = ReadDspIpConfig(hooks.configFile);
        g_factoryMode = config.factoryMode;
        g_layoutOffset = config.guiType >= GuiType::kEmbedded ? -1 : 0;
        hooks.runMainWindow(config);
    } while (g_restartCode.load() == RestartCode::kReopenWindow);

    const int code = g_restartCode.load();
    // A termination signal that came after the window's last look at it, or while the new
    // program is watched, is taken here: no event loop runs to act on it.
    const auto endRequested = [&hooks] { return hooks.endRequested && hooks.endRequested(); };
    if ((code == RestartCode::kRelaunchVka || code == RestartCode::kRelaunchHxt) && !endRequested()) {
        // Both program files of the family are this one program here.
        auto launch = hooks.launch ? hooks.launch : [&endRequested](const std::string& p, bool upgradeUndone) {
            return LaunchDetached(p, kStartWatchMs, upgradeUndone, endRequested);
        };
        running = launch(program, false);
        // A new program that cannot be started must not leave the operator without one.
        // One that ended after this program was asked to end ended on that request.
        const std::optional<UpgradeFiles> upgrade = InstalledUpgrade();
        if (!running && upgrade && !endRequested()) {
            const bool putBack = PutBackReplacedFiles(*upgrade);
            std::fprintf(stderr, "VKA: the upgraded program could not be started; %s\n",
                         putBack ? "the previous program and DSP image are back" : "the previous files could not be put back");
            if (putBack && !endRequested())
                running = launch(program, true);
        }
    }
    if (started)
        *started = running || endRequested();
    return code;
}
