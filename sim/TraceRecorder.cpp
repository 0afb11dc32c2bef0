#include "sim/TraceRecorder.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint32_t kIdle = 0, kRecording = 1, kReplaying = 2;
constexpr uint8_t kByHand = 2;
// The index travels in 24 bits of the result word.
constexpr uint32_t kMaxTraces = 1u << 24;
} // namespace

void TraceRecorder::Apply(uint8_t subCommand, uint8_t pauseState, uint32_t traceField)
{
    switch (subCommand) {
    case 0: // stop
        state_ = kIdle;
        index_ = 0;
        byHand_ = false;
        break;
    case 1: // start recording traceField traces
        state_ = kRecording;
        index_ = 0;
        count_ = 0;
        target_ = std::clamp<uint32_t>(traceField, 1, kMaxTraces);
        byHand_ = false;
        break;
    case 2:
        byHand_ = pauseState == kByHand;
        break;
    case 3:
        if (state_ == kReplaying && count_)
            index_ = (index_ + 1) % count_;
        break;
    case 4:
        if (state_ == kReplaying && count_)
            index_ = (index_ + count_ - 1) % count_;
        break;
    case 5:
        if (state_ == kReplaying && count_)
            index_ = std::min(traceField, count_ - 1);
        break;
    default: break; // 6: the interval only paces the replay
    }
}

void TraceRecorder::OnResult()
{
    if (state_ == kRecording) {
        index_ = ++count_;
        if (count_ >= target_) { // the memory is full: replay what was recorded
            state_ = kReplaying;
            index_ = 0;
        }
    } else if (state_ == kReplaying && !byHand_ && count_) {
        index_ = (index_ + 1) % count_;
    }
}

} // namespace sim
