#include "core/FileJobEnd.h"

#include "core/DspLinkWindow.h"
#include "core/GlobalSettings.h"
#include "resources/StringTable.h"

namespace {
constexpr int kFileProcessingDone = 4804;
}

void EndFileJob(DspLinkWindow* window, const std::string& text, bool succeeded)
{
    if (window) {
        window->SetLastingStatusText(text);
        if (succeeded)
            window->SetLastingStatusText(LoadUiString(kFileProcessingDone));
        window->EnableCaptureKeys(true);
    }
    g_fileJobState.store(FileJobState::kIdle);
}

bool AskFileJobStop()
{
    uint8_t running = FileJobState::kRunning;
    return g_fileJobState.compare_exchange_strong(running, FileJobState::kStopAsked);
}
