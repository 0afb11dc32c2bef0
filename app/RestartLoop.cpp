#include "app/RestartLoop.h"

#include <filesystem>
#include <spawn.h>
#include <unistd.h>

#include "app/AppGlobals.h"
#include "core/GlobalSettings.h"
#include "resources/UiGlobals.h"

extern char** environ;

std::string OwnProgramFile()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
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

bool LaunchDetached(const std::string& program)
{
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid;
    return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0;
}

int RunRestartLoop(const StartupHooks& hooks)
{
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
        auto launch = hooks.launch ? hooks.launch : LaunchDetached;
        launch(OwnProgramFile());
    }
    return code;
}
