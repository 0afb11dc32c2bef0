#pragma once
// What the DSP link needs of the main window while a measurement runs. The main window
// implements it; tests fake it.
#include <cstdint>
#include <string>

#include "core/StatusOutcome.h"

class WakeEvent;

class DspLinkWindow {
public:
    virtual ~DspLinkWindow() = default;

    // Text on the wide status key (UTF-8).
    virtual void SetStatusText(const std::string& text) = 0;
    // A text that reports how an operation ended (core/StatusOutcome.h): it stays on the
    // status key until the operator's next action.
    virtual void ShowOutcome(const std::string& text, Outcome) { SetStatusText(text); }
    // How far an operation has come ("Capturing", "Copying"): it replaces a success's
    // text, never a failure's.
    virtual void ShowProgress(const std::string& text) { SetStatusText(text); }
    // Soft keys 107-120 and the status key rest while a capture is received and written
    // (EnableCaptureKeys) and while a file job runs (EnableFileJobKeys). Each holds them
    // for itself: they come back when neither holds them.
    virtual void EnableCaptureKeys(bool enable) = 0;
    virtual void EnableFileJobKeys(bool enable) = 0;
    // An IQ capture was written to this file.
    virtual void SetLastCaptureName(const std::string& name) = 0;
    // A stored spectrum recording could not be received: ask again.
    virtual void PostRetrieveRecording() = 0;
    // GetTickCount of the latest reply to the current request.
    virtual void SetLastReplyTick(uint32_t tick) = 0;
    // Ends the running measurement for the reason given: the reason is set first, then
    // the run flag is cleared.
    virtual void StopMeasurement(uint8_t stopReason) = 0;
    // The instrument switched to another mode (or pushed a setup for one): the next mode
    // to create and the 64-byte setup it starts with.
    virtual void SetPendingMode(uint8_t modeId, const uint8_t* setup64) = 0;
    // True once the window is closing (its close key, Escape, a signal): the link gives up
    // whatever it waits for (an acknowledgement through its resends, the rest of a
    // capture), so that the program ends at once.
    virtual bool Closing() const { return false; }
    // Raised when the window begins to close and never lowered, so that a wait of the link
    // ends then; null when nothing raises it.
    virtual const WakeEvent* ClosingSignal() const { return nullptr; }
};

// Why a measurement ended, as the main window acts on it.
namespace StopReason {
enum : uint8_t {
    kStopped = 0,
    kRestartSameMode = 1,
    kClose = 2,
    kSwitchMode = 3,
    kSwitchModeByDsp = 4,
    kStopRequest = 7,
    kLinkLost = 8,
    // The instrument fell silent: the window stays, finds it again and runs the same mode.
    kReconnect = 9,
};
}
