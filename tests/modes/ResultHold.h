#pragma once
// Holds the window's work thread with its next complete result in hand, before the mode
// takes the result and its settings echo: what the test does meanwhile on the GUI thread
// comes after that echo was made and before it is taken.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/CVKAHXTDlg.h"
#include "tests/support/QtTestApp.h"

class ResultHold {
public:
    // Installs the hold; the next result the work thread completes waits in it.
    explicit ResultHold(CVKAHXTDlg& window) : window_(window)
    {
        // The work thread may still be in the hold when this object goes: what it uses
        // lives as long as the hold does.
        window_.SetResultEchoHoldForTesting([state = state_] {
            std::unique_lock lock(state->mutex);
            if (state->used)
                return;
            state->used = true;
            state->held = true;
            state->released.wait(lock, [&] { return state->release; });
        });
    }
    ~ResultHold()
    {
        Release();
        window_.SetResultEchoHoldForTesting(nullptr);
    }
    ResultHold(const ResultHold&) = delete;
    ResultHold& operator=(const ResultHold&) = delete;

    // True once a result waits in the hold (the GUI thread pumps its events meanwhile).
    bool WaitUntilHeld()
    {
        return Pump([this] {
            std::lock_guard lock(state_->mutex);
            return state_->held;
        });
    }
    // The result goes on to the mode.
    void Release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->release = true;
        }
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool used = false, held = false, release = false;
    };
    CVKAHXTDlg& window_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
