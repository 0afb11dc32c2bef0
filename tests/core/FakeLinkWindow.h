#pragma once
// Records what the link asks of the main window.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/DspLinkWindow.h"
#include "platform/WakeEvent.h"

class FakeLinkWindow : public DspLinkWindow {
public:
    void SetStatusText(const std::string& text) override
    {
        std::lock_guard lock(mutex);
        statusTexts.push_back(text);
    }
    void SetLastReplyTick(uint32_t tick) override { lastTick = tick; }
    void EnableCaptureKeys(bool enable) override
    {
        std::lock_guard lock(mutex);
        keyStates.push_back(enable);
    }
    void EnableFileJobKeys(bool enable) override
    {
        std::lock_guard lock(mutex);
        jobKeyStates.push_back(enable);
    }
    void SetLastCaptureName(const std::string& name) override { lastCapture = name; }
    void PostRetrieveRecording() override { ++retrieveRequests; }
    std::vector<bool> KeyStates()
    {
        std::lock_guard lock(mutex);
        return keyStates;
    }
    std::vector<bool> JobKeyStates()
    {
        std::lock_guard lock(mutex);
        return jobKeyStates;
    }
    void StopMeasurement(uint8_t reason) override { stopReasons.push_back(reason); }
    void SetPendingMode(uint8_t mode, const uint8_t* setup) override
    {
        pendingMode = mode;
        pendingSetup.assign(setup, setup + 64);
    }

    bool Closing() const override { return closing.load(); }
    const WakeEvent* ClosingSignal() const override { return &closingSignal; }
    // Any thread: the window begins to close, as its close key or a signal makes it.
    void BeginClosing()
    {
        closing = true;
        closingSignal.Raise();
    }

    std::string LastStatus()
    {
        std::lock_guard lock(mutex);
        return statusTexts.empty() ? std::string() : statusTexts.back();
    }

    std::mutex mutex; // the capture writer thread enables keys too
    std::vector<bool> keyStates;    // the captures' hold on the keys
    std::vector<bool> jobKeyStates; // the file jobs' hold on the keys
    std::string lastCapture;
    int retrieveRequests = 0;
    std::vector<std::string> statusTexts;
    uint32_t lastTick = 0;
    std::vector<uint8_t> stopReasons;
    int pendingMode = -1;
    std::vector<uint8_t> pendingSetup;
    std::atomic<bool> closing{false};
    WakeEvent closingSignal;
};
