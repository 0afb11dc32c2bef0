// The operator's program with a file job that hangs on its drive, for the tests of the
// program's end: the program as vka/main.cpp makes it, whose window, once it has drawn
// results, starts the file manager's copy of "results\stuck.csv" to "export\" and prints
// "copying". The test makes that file a FIFO, feeds it and then leaves it open: the copy
// blocks in its read, as on a drive that hangs. Ended from outside (SIGTERM) it ends as
// VKA does. With the argument "insist" it closes by itself once the copy has written its
// first megabyte, as an operator does who is told that a file job runs ("refused: <the
// message>") and closes again ("insisting"). With the argument "capture" the window first
// turns to the block density display and turns on its automatic IQ and screen captures
// (key 117); once one of them has been written while the copy hangs it prints "captured",
// then whether the keys rest as during the job ("keys held") or not ("keys free"), and
// only then goes on (closing again where asked).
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
#include "modes/spectrum/DPX_block.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/EventLoop.h"
#include "platform/gui/TerminationRequest.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_SelectionDlg.h"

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

// The operator picks the list's item `item` (on its first page) from the dialog a key opens.
void PickFromKeyList(CVKAHXTDlg& window, int keyId, int item)
{
    ScopedModalResponder operatorPicks([item](CDialog& d) {
        d.ClickDlgItem(kSelectionFirstKeyId + item);
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    });
    window.OnCommand(keyId);
}

bool BlockDensityMeasuring(CVKAHXTDlg& window)
{
    const auto* block = dynamic_cast<DPX_block*>(window.Mode());
    return block && window.Measuring() && block->PointCount() > 0 && window.Packet().Code() == 0;
}

size_t CapturesInResults()
{
    size_t n = 0;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator("results", error))
        n += e.path().extension() == ".iqr";
    return n;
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
    bool insist = false, capture = false;
    for (int i = 1; i < argc; ++i) {
        insist = insist || std::string(argv[i]) == "insist";
        capture = capture || std::string(argv[i]) == "capture";
    }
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
        enum class Step {
            kAwaitResults,
            kAwaitBlockDensity,
            kAwaitCapturesOn,
            kCopying,
            kCaptured,
            kCaptureTold,
            kClosed
        };
        Step step = Step::kAwaitResults;
        size_t capturesBefore = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (step == Step::kAwaitResults && window.TracesDrawn() && std::filesystem::exists("results/stuck.csv")) {
                if (capture) {
                    step = Step::kAwaitBlockDensity;
                    PickFromKeyList(window, 120, DPX_block::kModeId);
                    return;
                }
                step = Step::kCopying;
                StartStuckCopy(window);
                Say("copying");
            } else if (step == Step::kAwaitBlockDensity && BlockDensityMeasuring(window)) {
                step = Step::kAwaitCapturesOn;
                PickFromKeyList(window, 117, 4); // "Auto IQ and screen cap in 20 sec"
            } else if (step == Step::kAwaitCapturesOn && window.Packet().Code() == 0) {
                step = Step::kCopying;
                capturesBefore = CapturesInResults();
                StartStuckCopy(window);
                Say("copying");
            } else if (step == Step::kCopying && capture && CapturesInResults() > capturesBefore &&
                       !g_captureWriting.load()) {
                step = Step::kCaptured; // the keys are looked at once what the end queued is done
                Say("captured");
            } else if (step == Step::kCaptured) {
                step = Step::kCaptureTold;
                const bool held =
                    !window.GetDlgItem(113)->IsWindowEnabled() && !window.GetDlgItem(IDOK)->IsWindowEnabled();
                Say(held ? "keys held" : "keys free");
            } else if (insist && ((step == Step::kCopying && !capture) || step == Step::kCaptureTold) &&
                       CopyHasWrittenItsFirstMegabyte()) {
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
