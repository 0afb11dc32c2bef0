#pragma once
// The instrument's trace memory as the replay command drives it: it records the traces it
// sends, then replays them continuously or one step at a time. Results report the state
// (0 idle, 1 recording, 2 replaying), the trace index and the number of traces.
#include <cstdint>

namespace sim {

class TraceRecorder {
public:
    // The replay command's fields: packet bytes 96 (sub-command), 97 (pause state) and
    // 100..103 (traces to record, or a trace index).
    void Apply(uint8_t subCommand, uint8_t pauseState, uint32_t traceField);
    // One result goes out: recording takes it, continuous replay moves on.
    void OnResult();

    uint32_t State() const { return state_; }
    uint32_t Index() const { return index_; }
    uint32_t Count() const { return count_; }
    // The two leading words of a spectrum result: state in bits 0-1 and the index from
    // bit 8 in the first, the trace count in the second.
    uint32_t Word0() const { return state_ | (index_ << 8); }
    uint32_t Word1() const { return state_ ? count_ : 0; }

private:
    uint32_t state_ = 0;
    uint32_t index_ = 0;
    uint32_t count_ = 0;
    uint32_t target_ = 0;
    bool byHand_ = false;
};

} // namespace sim
