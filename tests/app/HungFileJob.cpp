// The operator's program with a file job that hangs on its drive, for the tests of the
// program's end: the program as vka/main.cpp makes it, whose window, once it has drawn
// results, starts the file manager's copy of "results\stuck.csv" to "export\" and prints
// "copying". The test makes that file a FIFO, feeds it and then leaves it open: the copy
// blocks in its read, as on a drive that hangs. Ended from outside (SIGTERM) it ends as
// VKA does. With the argument "insist" it closes by itself once the copy has written its
// first megabyte, as an operator does who is told that a file job runs ("refused: <the
// message>") and closes again ("insisting").
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/FileManager.h"
#include "app/RestartLoop.h"
#include "core/GlobalSettings.h"
#include "modes/ModeFactories.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/EventLoop.h"
#include "platform/gui/TerminationRequest.h"
#include "ui/Display_Dlg.h"

namespace {

constexpr std::uintmax_t kFirstMegabyte = 1u << 20;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// What the file manager does once the operator has chosen "CSV log files", the file and
// "Copy file(s) only".
void StartStuckCopy(CVKAHXTDlg& window)
{
    auto* job = new FileJob;
    job->window = &window;
    job->sourceFolder = "results\\";
    job->destinationFolder = "export\\";
    job->names = {"stuck.csv"};
    job->count = 1;
    job->index = 0;
    job->mode = FileJob::kCopy;
    job->kind = FileJob::kExport;
    window.EnableFileJobKeys(false);
    g_fileJobState = FileJobState::kRunning;
    window.AdoptFileJobThread(AfxBeginThread(FileJobThread, job));
}

bool CopyHasWrittenItsFirstMegabyte()
{
    std::error_code error;
    const auto size = std::filesystem::file_size("export/stuck.csv.part", error);
    return !error && size >= kFirstMegabyte;
}

} // namespace

int main(int argc, char** argv)
{
    const bool insist = argc > 1 && std::string(argv[1]) == "insist";
    PreferPlainEventLoop();
    QApplication application(argc, argv);
    InstallModeFactories();
    g_endPastHungFileJob = true;

    bool endRequested = false;
    CVKAHXTDlg* shown = nullptr;
    OnTerminationRequest([&] {
        endRequested = true;
        EndModalDialogsForExit(shown);
        if (shown)
            shown->CloseOnRequest();
    });

    StartupHooks hooks;
    hooks.runMainWindow = [&](const DspIpConfig& config) {
        if (endRequested)
            return;
        CVKAHXTDlg window(config.address, config.guiType, config.alternateTitle);
        shown = &window;
        enum class Step { kAwaitResults, kCopying, kClosed } step = Step::kAwaitResults;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (step == Step::kAwaitResults && window.TracesDrawn() && std::filesystem::exists("results/stuck.csv")) {
                step = Step::kCopying;
                StartStuckCopy(window);
                Say("copying");
            } else if (step == Step::kCopying && insist && CopyHasWrittenItsFirstMegabyte()) {
                step = Step::kClosed;
                {
                    // The operator reads the message and closes it.
                    ScopedModalResponder operatorReads([](CDialog& d) {
                        auto* message = dynamic_cast<Display_Dlg*>(&d);
                        Say("refused: " + (message ? message->m_message : std::string()));
                        return IDOK;
                    });
                    window.OnCancel();
                }
                Say("insisting");
                window.OnCancel();
            }
        });
        timer.start(20);
        window.DoModal();
        shown = nullptr;
        if (endRequested)
            g_restartCode = RestartCode::kEnd;
    };
    RunRestartLoop(hooks);
    return g_programExitStatus.load();
}
