// VKA: the operator's program. One main window per pass of the restart loop.
#include <QApplication>

#include "app/CVKAHXTDlg.h"
#include "app/RestartLoop.h"
#include "modes/ModeFactories.h"

int main(int argc, char** argv)
{
    ApplyWorkingDirectoryRule();
    QApplication application(argc, argv);
    InstallModeFactories();
    StartupHooks hooks;
    hooks.runMainWindow = [](const DspIpConfig& config) {
        CVKAHXTDlg window(config.address, config.guiType, config.alternateTitle);
        window.DoModal();
    };
    RunRestartLoop(hooks);
    return 0;
}
