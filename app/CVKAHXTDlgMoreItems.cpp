// What the More menu's instrument-wide items ask of the main window.
#include <algorithm>

#include "app/CVKAHXTDlg.h"
#include "app/AppGlobals.h"
#include "app/DspAddressEditor.h"
#include "app/DspIpConfigFile.h"
#include "core/GlobalSettings.h"

namespace {
constexpr SettingsField kCalibrationState{0, 27, 4};
}

void CVKAHXTDlg::SetTraceColorIndex(int index)
{
    std::lock_guard lock(modeMutex_);
    traceColorIndex_ = std::clamp(index, 0, 2);
}

void CVKAHXTDlg::RestKeysForCalibration()
{
    keysRestForCalibration_ = 1;
    EnableSoftKeys(false);
}

void CVKAHXTDlg::WatchCalibrationEnd(const CommonSettingsBlock& echo)
{
    const bool running = echo.Get(kCalibrationState) != 0;
    int phase = keysRestForCalibration_.load();
    if (phase == 1 && running)
        keysRestForCalibration_.compare_exchange_strong(phase, 2);
    else if (phase == 2 && !running && keysRestForCalibration_.compare_exchange_strong(phase, 0))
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
