#pragma once
// Results that keep coming but are all refused (damaged, shorter than the mode needs, an
// echo out of range) would leave "Running" over an empty or stale graph: after a few
// seconds of nothing but refusals the operator is told, and the notice gives way to
// "Running" again with the next result taken.
#include <cstdint>

class RefusedResultsWatch {
public:
    static constexpr uint32_t kNoticeAfterMs = 3000;

    explicit RefusedResultsWatch(uint32_t startTick) : lastTaken_(startTick) {}

    // A result was taken (drawn, or added to what builds up over several results): true
    // when the notice was shown and is to give way.
    bool OnTaken(uint32_t now)
    {
        lastTaken_ = now;
        const bool shown = noticeShown_;
        noticeShown_ = false;
        return shown;
    }
    // A result was refused: true once, when the notice is due.
    bool OnRefused(uint32_t now)
    {
        if (noticeShown_ || now - lastTaken_ < kNoticeAfterMs)
            return false;
        noticeShown_ = true;
        return true;
    }
    // Another text took the status line: the notice is no longer what it shows.
    void OnOtherText() { noticeShown_ = false; }

private:
    uint32_t lastTaken_;
    bool noticeShown_ = false;
};
