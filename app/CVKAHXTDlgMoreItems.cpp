// What the More menu's instrument-wide items ask of the main window.
#include <algorithm>

#include "app/CVKAHXTDlg.h"
#include "app/AppGlobals.h"
#include "app/DspAddressEditor.h"
#include "app/DspIpConfigFile.h"
#include "core/GlobalSettings.h"
#include "platform/Clock.h"

namespace {
constexpr SettingsField kCalibrationState{0, 27, 4};
// The instrument reports a calibration it runs in the echo of every result and answer; one
// not reported this long after it took the command is not waited for.
constexpr uint32_t kCalibrationReportMs = 5000;
enum CalibrationRest { kNoRest = 0, kAsked = 1, kRunning = 2, kTaken = 3 };
}

void CVKAHXTDlg::SetTraceColorIndex(int index)
{
    std::lock_guard lock(modeMutex_);
    traceColorIndex_ = std::clamp(index, 0, 2);
}

void CVKAHXTDlg::RestKeysForCalibration()
{
    // While the window waits for the operator no run sends the command, and none would
    // start while the status key and the mode menu rested: the keys stay as the idle
    // window has them. While the DSP is looked for they stay as the search has them (the
    // embedded window's way to its close), and while a boot owns the link (the status
    // key's resume looking for a silent DSP) as that boot has them. The run that follows
    // sends the command after its start, which would end a rest for it anyway; a mode
    // picked instead forgets it.
    if (idle_ || lookingForDsp_ || bootUnderWay_)
        return;
    keysRestForCalibration_ = kAsked;
    EnableSoftKeys(false);
}

void CVKAHXTDlg::CalibrationCommandTaken()
{
    calibrationTakenAt_ = GetTickCount();
    int phase = kAsked;
    keysRestForCalibration_.compare_exchange_strong(phase, kTaken);
}

void CVKAHXTDlg::EndUnshownCalibrationRest()
{
    for (int phase : {kAsked, kTaken})
        keysRestForCalibration_.compare_exchange_strong(phase, kNoRest);
}

void CVKAHXTDlg::WatchCalibrationEnd(const CommonSettingsBlock& echo)
{
    const bool running = echo.Get(kCalibrationState) != 0;
    int phase = keysRestForCalibration_.load();
    bool over = false;
    if ((phase == kAsked || phase == kTaken) && running)
        keysRestForCalibration_.compare_exchange_strong(phase, kRunning);
    else if (phase == kRunning && !running)
        over = keysRestForCalibration_.compare_exchange_strong(phase, kNoRest);
    else if (phase == kTaken && !running && GetTickCount() - calibrationTakenAt_.load() >= kCalibrationReportMs)
        over = keysRestForCalibration_.compare_exchange_strong(phase, kNoRest);
    if (over)
        PostMessage(kMsgKeyRulesBack); // the keys as the mode gives them, not all of them
}

void CVKAHXTDlg::CloseForRelaunch(int restartCode)
{
    g_restartCode = restartCode;
    if (runFlag_.load())
        StopMeasurement(StopReason::kLinkLost); // the window closes when the work thread has ended
    else
        EndDialog(IDCANCEL);
}

void CVKAHXTDlg::AdoptFileJobThread(std::shared_ptr<CWinThread> thread)
{
    if (fileJobThread_)
        fileJobThread_->WaitForEnd(); // it has ended: only one job runs at a time
    fileJobThread_ = std::move(thread);
}

void CVKAHXTDlg::EditDspAddress() { EditDspIpAddress(dspAddress_, FileGuiType(), packet_); }

int CVKAHXTDlg::FileGuiType() const { return GuiTypeAsWritten(guiType_, alternateTitle_, g_factoryMode != 0); }
