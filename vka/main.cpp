// VKA: the operator's program. One main window per pass of the restart loop.
#include <QApplication>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/RestartLoop.h"
#include "modes/ModeFactories.h"
#include "platform/ClassicNumbers.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/EventLoop.h"
#include "platform/gui/TerminationRequest.h"

int main(int argc, char** argv)
{
    ApplyWorkingDirectoryRule();
    PreferPlainEventLoop();
    QApplication application(argc, argv);
    KeepClassicNumbers();
    InstallModeFactories();
    // A file job hung on its drive does not keep the program alive after its window.
    g_endPastHungFileJob = true;

    // Ctrl-C, kill or the end of the session close the window as its close key does, so
    // the settings are saved and the DSP is told; no window opens after that. A dialog
    // open at that moment (a keypad, a message, a question) is closed as its Cancel
    // would, and none opens any more: nobody is there to answer it.
    bool endRequested = false;
    CVKAHXTDlg* shown = nullptr;
    OnTerminationRequest([&] {
        endRequested = true;
        EndModalDialogsForExit(shown);
        if (shown)
            shown->CloseOnRequest();
    });

    // Taken also where no event loop runs to make the call above: a signal after a window
    // has ended opens no window after it, and one after the last window, or while a
    // relaunch watches the new program, starts nothing more.
    auto endAsked = [&] { return endRequested || TerminationSignalTaken(); };

    bool startupFailed = false;
    StartupHooks hooks;
    hooks.runMainWindow = [&](const DspIpConfig& config) {
        if (endAsked())
            return;
        CVKAHXTDlg window(config.address, config.guiType, config.alternateTitle);
        shown = &window;
        window.DoModal();
        shown = nullptr;
        // The window that could not reach its instrument ends the program: a failure.
        startupFailed = window.StartupStatusCode() != StartupStatus::kNone;
        if (endAsked())
            g_restartCode = RestartCode::kEnd;
    };
    hooks.endRequested = endAsked;
    bool started = true;
    RunRestartLoop(hooks, &started);
    if (startupFailed || !started)
        return 1;
    return g_programExitStatus.load();
}
