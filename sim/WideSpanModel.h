#pragma once
// The wide-band swept analyser (mode 1 of the RF instrument): the span is swept in
// captures of the instrument's 100 MHz real-time bandwidth whose local oscillator steps by
// 50 or 100 MHz. With 100 MHz steps every capture is used to its edges, where its filter
// droops; with 50 MHz steps only its flat middle is kept.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

struct WideSpanSweep {
    uint32_t spanKhz = 0;
    double spacingKhz = 0;  // kHz per trace point
    uint32_t points = 0;
    uint32_t stepKhz = 0;   // local-oscillator step
    uint32_t centreKhz = 0; // where the sweep is centred
};

// The most points of a wide-span trace.
inline constexpr uint32_t kMaxWideSpanPoints = 16000;
// Sweeps that reach below this need 50 MHz steps.
inline constexpr uint32_t kLowBandKhz = 50000;

// The sweep a start asks for, completing the setup (packet bytes 24.., words s0..s4) as
// the instrument does: a span index past the table becomes 0; the RBW choices that keep
// the trace within kMaxWideSpanPoints are counted into s2 bits 0-7 (choices - 1) and a
// finer choice is brought back to the finest of them; the point count goes into s0 bits
// 9-27. An entered range (s1 bit 31) gives its centre (s4) as the new centre frequency and
// the flag is cleared. The centre is raised where the sweep would start below 0 Hz.
WideSpanSweep PlanWideSpanSweep(const std::array<uint8_t, 256>& deviceInfo, std::array<uint8_t, 128>& setup,
                                uint32_t centreKhz);

// The lowest centre a sweep of this span may have.
inline uint32_t LowestWideSpanCentreKhz(uint32_t spanKhz) { return spanKhz / 2; }

// The swept trace in dBm: the analyser's carriers and noise at the sweep's spacing, less
// the capture filter's droop at each point's distance from its capture's oscillator.
std::vector<float> WideSpanTrace(const WideSpanSweep& sweep, uint32_t averaging, int gainDb, std::mt19937& random);

// dB lost by the capture filter at this distance (kHz) from the capture's oscillator.
double CaptureDroopDb(double offsetKhz);

} // namespace sim
