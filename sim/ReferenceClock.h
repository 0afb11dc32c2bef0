#pragma once
// The instrument's clock reference and GNSS receiver as the reference command (16) sets
// them: the reference state the settings echo reports (w4 bits 0-3) and the fixes (0xF3)
// the receiver reports once a second while it is on.
#include <cstdint>
#include <vector>

#include "sim/ApiResults.h"

namespace sim {

class ReferenceClock {
public:
    // The echo's reference nibble for each choice of the command (packet byte 95): 0 none,
    // 1 the external 10 MHz, 2 GNSS with the PLL locked to it, 4 GNSS without the PLL.
    static uint8_t StateOf(uint8_t choice);

    // Takes the command: choice, flags (packet byte 94: bit 0 the time in bytes 88..93 is
    // valid, bit 1 start from the stored position) and the time. False for a choice it
    // does not know (nothing changes).
    bool Apply(const uint8_t* request, int64_t nowMs);
    uint8_t State() const { return state_; }
    bool ReceiverOn() const { return state_ == 2 || state_ == 4; }

    // The payload (32 bytes) of the next fix when one is due; empty when none is, with
    // `waitMs` the time until the next (-1: none while the receiver is off).
    std::vector<uint8_t> NextFix(int64_t nowMs, int& waitMs);

    // A cold start reports this many fixes without a position before the first one; a
    // start from the stored position has a position from the first report on.
    static constexpr int kColdStartReports = 3;
    static constexpr int kFixIntervalMs = 1000;
    // The first reports with a position give the stored one; then the receiver walks.
    static constexpr int kStillReports = 2;
    static constexpr int32_t kLatitudeStepE6 = 10;
    static constexpr int32_t kLongitudeStepE6 = 13;

private:
    uint8_t state_ = 0;
    SimulatedFix fix_;
    int64_t nextFixMs_ = 0;
    int reportsSent_ = 0;
    int reportsWithoutPosition_ = 0;
};

} // namespace sim
