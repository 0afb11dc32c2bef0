/*
 * Ends a file job or a capture write by showing its outcome, giving back the keys that kind of
 * work held, then clearing its own state. It also lets the window ask a job to stop and test
 * whether file work remains.
 */
#include "core/FileJobEnd.h"

#include "core/DspLinkWindow.h"
#include "core/GlobalSettings.h"
#include "resources/StringTable.h"

namespace {
constexpr int kFileProcessingDone = 4804;

void ShowEnd(DspLinkWindow* window, const std::string& text, bool succeeded)
{
    window->ShowOutcome(text, succeeded ? Outcome::kDone : Outcome::kFailed);
    if (succeeded)
        window->ShowOutcome(LoadUiString(kFileProcessingDone), Outcome::kDone);
}
} // namespace

void EndFileJob(DspLinkWindow* window, const std::string& text, bool succeeded)
{
    if (window) {
        ShowEnd(window, text, succeeded);
        window->EnableFileJobKeys(true);
    }
    // Reset last, after the keys are back, and also when no window is given.
    g_fileJobState.store(FileJobState::kIdle);
}

void EndCaptureWrite(DspLinkWindow* window, const std::string& text, bool written)
{
    if (window) {
        ShowEnd(window, text, written);
        window->EnableCaptureKeys(true);
    }
    g_captureWriting.store(false);
}

bool AskFileJobStop()
{
    uint8_t running = FileJobState::kRunning;
    // Only kRunning turns into kStopAsked. kIdle or an earlier stop request is left as it is, and
    // the call returns false.
    return g_fileJobState.compare_exchange_strong(running, FileJobState::kStopAsked);
}

bool FileWorkRunning() { return g_fileJobState.load() != FileJobState::kIdle || g_captureWriting.load(); }
