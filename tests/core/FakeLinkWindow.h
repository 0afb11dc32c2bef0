#pragma once
// Records what the link asks of the main window.
#include <string>
#include <vector>

#include "core/DspLinkWindow.h"

class FakeLinkWindow : public DspLinkWindow {
public:
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void SetLastReplyTick(uint32_t tick) override { lastTick = tick; }
    void StopMeasurement(uint8_t reason) override { stopReasons.push_back(reason); }
    void SetPendingMode(uint8_t mode, const uint8_t* setup) override
    {
        pendingMode = mode;
        pendingSetup.assign(setup, setup + 64);
    }

    std::string LastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }

    std::vector<std::string> statusTexts;
    uint32_t lastTick = 0;
    std::vector<uint8_t> stopReasons;
    int pendingMode = -1;
    std::vector<uint8_t> pendingSetup;
};
