#include "app/RestartLoop.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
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

bool LaunchDetached(const std::string& program, int watchMs)
{
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    const int64_t deadline = SteadyMilliseconds() + watchMs;
    while (SteadyMilliseconds() < deadline) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0; // it ran and ended well
        if (ended < 0)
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
    bool running = true;
    do {
        g_restartCode.store(RestartCode::kEnd);
        DspIpConfig config = ReadDspIpConfig(hooks.configFile);
        g_factoryMode = config.factoryMode;
        g_layoutOffset = config.guiType >= GuiType::kEmbedded ? -1 : 0;
        hooks.runMainWindow(config);
    } while (g_restartCode.load() == RestartCode::kReopenWindow);

    const int code = g_restartCode.load();
    if (code == RestartCode::kRelaunchVka || code == RestartCode::kRelaunchHxt) {
        // Both program files of the family are this one program here.
        auto launch = hooks.launch ? hooks.launch
                                   : [](const std::string& p) { return LaunchDetached(p, kStartWatchMs); };
        running = launch(program);
        // A new program that cannot be started must not leave the operator without one.
        const std::optional<UpgradeFiles> upgrade = InstalledUpgrade();
        if (!running && upgrade) {
            const bool putBack = PutBackReplacedFiles(*upgrade);
            std::fprintf(stderr, "VKA: the upgraded program could not be started; %s\n",
                         putBack ? "the previous program and DSP image are back" : "the previous files could not be put back");
            if (putBack)
                running = launch(program);
        }
    }
    if (started)
        *started = running;
    return code;
}
