// What the More menu's instrument-wide items ask of the main window.
#include <algorithm>

#include "app/CVKAHXTDlg.h"
#include "app/DspAddressEditor.h"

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
        EnableSoftKeys(true);
}

void CVKAHXTDlg::EditDspAddress() { EditDspIpAddress(dspAddress_, guiType_, packet_); }
