#pragma once
// What the main window reads of a mode that reports the DSP's record/replay state with
// its results: the state (0 idle, 1 recording, 2 replaying), the current trace index and
// the number of traces. Read on the GUI thread while the work thread writes them.
#include <cstdint>

class RecordReplaySource {
public:
    virtual uint32_t RecordState() const = 0;
    virtual uint32_t RecordIndex() const = 0;
    virtual uint32_t RecordTraceCount() const = 0;

protected:
    ~RecordReplaySource() = default;
};
