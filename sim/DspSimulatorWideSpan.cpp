// The wide-span analyser's side of the simulated instrument (mode 1 of the RF variants).
#include "sim/DspSimulator.h"

#include <algorithm>

namespace sim {
namespace {
constexpr uint32_t kCentreKhzMask = 0x0FFFFFFFu;
constexpr uint32_t kLowBandEvent = 14;
constexpr int kEventCodeShift = 23, kEventCounterShift = 28;
} // namespace

void DspSimulator::PlanWideSpanRun()
{
    wideSweep_ = PlanWideSpanSweep(deviceInfo_, setup_, settings_[1] & kCentreKhzMask);
    // The sweep's centre is the instrument's centre frequency from now on (an entered
    // range's centre, or one raised off the bottom of the band), as the echo tells.
    if (wideSweep_.centreKhz != (settings_[1] & kCentreKhzMask))
        settings_[1] = wideSweep_.centreKhz;
    traces_ = 1;
    extraWords_ = 2; // the detection words, empty
    points_ = uint16_t(wideSweep_.points);
    // A sweep into the low band needs 50 MHz steps: with 100 MHz steps the instrument says
    // so with an event (code 14, the next counter) in echo word 2.
    if (wideSweep_.stepKhz > 50000 && wideSweep_.centreKhz - wideSweep_.spanKhz / 2 < kLowBandKhz) {
        const uint32_t counter = ((settings_[2] >> kEventCounterShift) + 1) & 0xFu;
        settings_[2] = (settings_[2] & ~(0x1Fu << kEventCodeShift) & ~(0xFu << kEventCounterShift)) |
                       (kLowBandEvent << kEventCodeShift) | (counter << kEventCounterShift);
    }
}

void DspSimulator::KeepWideSpanCentre()
{
    const uint32_t lowest = LowestWideSpanCentreKhz(wideSweep_.spanKhz);
    if ((settings_[1] & kCentreKhzMask) < lowest)
        settings_[1] = lowest;
}

} // namespace sim
