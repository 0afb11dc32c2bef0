#pragma once
// Tells a DSP that has stopped sending from one whose results only come slowly.
//
// While a measurement runs, every datagram of the DSP is a sign of life. The DSP counts as
// gone when none has come for four result periods, and never sooner than 4 s: the slowest
// rates the DSP announces (one trace a second, a sync-trigger period of at most 255 ms)
// stay well inside that. A mode whose results come more slowly than that (a scan) shows
// its period in the run itself: the longest interval between two results of the run
// stretches the limit. Until the run has shown an interval (fewer than two results), the
// DSP is given as long as an unacknowledged command is: about 15 s.
#include <cstdint>

class SilenceWatch {
public:
    static constexpr uint32_t kMinimumMs = 4000;
    static constexpr uint32_t kPeriods = 4;
    static constexpr uint32_t kBeforeFirstIntervalMs = 15000;

    // A run has started (its start was acknowledged).
    void Start();
    // A complete result arrived at `now` (ms).
    void OnResult(uint32_t now);
    // A command exchange held the loop: the time it took is no result interval.
    void OnExchange() { haveLastResult_ = false; }
    // The time without any datagram after which the DSP counts as gone.
    uint32_t LimitMs() const;
    // True when the last sign of life (ms, same clock as `now`) lies further back than
    // the limit.
    bool Silent(uint32_t now, uint32_t lastSignOfLife) const { return now - lastSignOfLife > LimitMs(); }

private:
    uint32_t lastResult_ = 0;
    bool haveLastResult_ = false;
    uint32_t longestInterval_ = 0;
    bool intervalShown_ = false;
};
