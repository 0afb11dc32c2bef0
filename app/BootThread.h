#pragma once
// The boot thread: makes sure the DSP runs its program (handshake, sending the program
// image, pinging when sending fails) and then asks the main window to start measuring.
#include <atomic>
#include <functional>
#include <string>

#include "app/DspDiscovery.h"

// What the boot thread needs of the main window.
class BootThreadHost {
public:
    virtual ~BootThreadHost() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void PostPrivateMessage(unsigned message) = 0;
};

struct BootThreadParams {
    BootThreadHost* host = nullptr;
    DspConnection* connection = nullptr; // socket, sequence, last address, ping
    int guiType = 300;
    const std::atomic<bool>* cancel = nullptr; // the window is closing: end at the next step
    // The instrument's timing; tests shorten it.
    int stepMs = 20;
    int giveUpWaitMs = 5000;
    int maxHandshakeFailures = 100;
    // Sending the program image failed this often: the next failure gives up instead of
    // pinging again.
    int maxSendFailures = 3;
    // A missing or defective program image: false gives up (its text stays on the status
    // key); true leaves the text there and waits until the file changes (the operator
    // puts the image in place), then handshakes again.
    bool awaitImage = false;
    // The handshake; by default the time synchronisation on the connection's socket.
    std::function<int()> handshake;
};

// Runs the state machine to its end. Returns the message it posted: MSG_START_WORK_THREAD
// when the DSP is alive, MSG_STOP_REQUEST when it gave up, 0 when cancelled.
int RunBootThread(BootThreadParams params);

// The program image file for a "not loaded" handshake code.
const char* BootImageFor(int handshakeCode);
