#pragma once
// The time-domain power and spectrum measurement of the simulated instrument (mode 5 of
// the RF analyser): a bursty, time-division signal measured as power against time over a
// time span of 10..40 ms, with the spectrum of a focal window inside it. Levels and timing
// are fixed so that tests can check what the operator reads.
#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "sim/AmplitudeScale.h"

namespace sim {

inline constexpr uint8_t kTdsaModeId = 5;
// One burst of 1 ms every 5 ms at -30 dBm; -90 dBm between the bursts.
inline constexpr double kTdsaBurstPeriodMs = 5.0, kTdsaBurstLengthMs = 1.0;
inline constexpr float kTdsaBurstDbm = -30.0f, kTdsaIdleDbm = -90.0f;
// The first burst's rising edge after a start.
inline constexpr double kTdsaFirstEdgeMs = 1.0;
// The burst's spectrum: a carrier 18 MHz wide around the centre at -40 dBm per point
// while the focal window lies wholly on a burst, over a floor of -100 dBm.
inline constexpr double kTdsaCarrierHalfWidthKhz = 9000.0;
inline constexpr float kTdsaCarrierDbm = -40.0f, kTdsaFloorDbm = -100.0f;
inline constexpr float kTdsaTop = -20.0f, kTdsaBottom = -120.0f;

struct TdsaRun {
    uint16_t points = 410;
    uint32_t spanMs = 20;
    double spacingKhz = 122.0703125;
    uint32_t focalStartUs = 0, focalWidthUs = 250;
    uint8_t replay = 0;
    // The rising edge of the bursts, 0 <= edge < period.
    double edgeMs = kTdsaFirstEdgeMs;
    // The maximum of the focal window's spectrum since the start or the last setup.
    std::vector<float> maxHold;
    // The last three result sets measured, newest first; replay k sends set k.
    std::deque<std::vector<float>> kept;

    // Time of point i of the time trace in ms.
    double PointMs(uint32_t i) const { return points > 1 ? i * double(spanMs) / (points - 1) : 0.0; }
    // The power at time t (ms) without noise.
    float PowerDbm(double tMs) const;
    // The share (0..1) of the focal window that lies on a burst.
    double FocalShareOnBurst() const;
};

// The run the setup asks for: its time span, focal window and replay index, and the
// spectrum's point count and spacing, which the instrument completes in setup word 0
// (bits 9-27) from the span table and the rate factors (R x 1000 / (2^(e + row) x F) kHz
// per point). Fields it cannot measure with are replaced and written back.
TdsaRun PlanTdsa(std::array<uint8_t, 128>& setup, const std::array<uint8_t, 256>& deviceInfo);
// A new setup during the run (command 5): focal window and replay index.
void ApplyTdsaSetup(TdsaRun& run, const std::array<uint8_t, 128>& setup);
// Command 23: 100 moves the signal 100 us to the left, 0xFFFF aligns a rising edge with
// the pulse per second (t = 0).
void MoveTdsaEdge(TdsaRun& run, uint16_t move);
// One result: two zero words, top and bottom, then the focal spectrum, its maximum and the
// power against time (one byte per point each), in the display's amplitude scale.
std::vector<uint8_t> TdsaResult(TdsaRun& run, uint32_t centreKhz, std::mt19937& random,
                                const AmplitudeScale& scale = {});

} // namespace sim
