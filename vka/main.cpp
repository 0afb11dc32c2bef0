// VKA: the operator's program. One main window per pass of the restart loop.
#include <QApplication>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/RestartLoop.h"
#include "modes/ModeFactories.h"
#include "platform/gui/EventLoop.h"
#include "platform/gui/TerminationRequest.h"

int main(int argc, char** argv)
{
    ApplyWorkingDirectoryRule();
    PreferPlainEventLoop();
    QApplication application(argc, argv);
    InstallModeFactories();

    // Ctrl-C, kill or the end of the session close the window as its close key does, so
    // the settings are saved and the DSP is told; no window opens after that.
    bool endRequested = false;
    CVKAHXTDlg* shown = nullptr;
    OnTerminationRequest([&] {
        endRequested = true;
        if (shown)
            shown->CloseOnRequest();
    });

    StartupHooks hooks;
    hooks.runMainWindow = [&](const DspIpConfig& config) {
        if (endRequested)
            return;
        CVKAHXTDlg window(config.address, config.guiType, config.alternateTitle);
        shown = &window;
        window.DoModal();
        shown = nullptr;
        if (endRequested)
            g_restartCode = RestartCode::kEnd;
    };
    RunRestartLoop(hooks);
    return g_programExitStatus.load();
}
