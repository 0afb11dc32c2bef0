#pragma once
// The phase-noise measurement of the simulated instrument (mode 7 of the RF analyser):
// the noise of its principal tone as a synthesiser's would look, and the result records
// that carry it.
#include <array>
#include <cstdint>
#include <vector>

namespace sim {

// Single-sideband phase noise in dBc/Hz at `offsetHz` from a tone at `centreKhz`: close-in
// flicker noise falling 30 dB per decade, the loop's plateau of -86 dBc/Hz out to 30 kHz,
// the oscillator's noise falling 20 dB per decade beyond it and a floor of -150 dBc/Hz, all
// referred to a 1 GHz tone and rising 20 dB per decade of tone frequency.
double PhaseNoiseDbcPerHz(double offsetHz, uint32_t centreKhz);

// The offsets of a run: from 10^startDecade Hz over `decades` decades.
struct PhaseNoiseRun {
    uint8_t startDecade = 1;
    uint8_t decades = 4;

    // The record's rows: one per decade point, the last decade's end included.
    uint8_t Rows() const { return uint8_t(decades + 1); }
    // Extra words: the record's first word and one level per row.
    uint8_t ExtraWords() const { return uint8_t(1 + Rows()); }
    // Trace points: 1..9 x 10^d for each decade, and the end of the last.
    uint16_t Points() const { return uint16_t(9 * decades + 1); }
    // Offset of trace point j in Hz.
    double PointOffsetHz(uint32_t j) const;
};

// The run the setup asks for (setup byte 2 the start decade, byte 3 the stop decade). A
// span the instrument cannot measure (a start above 10^4 Hz, which its 16-bit first
// offset cannot carry, no decade or more than six) is replaced by the four decades from
// the start (from 10 Hz when the start itself is out of range) and written back into the
// setup, which the start acknowledgement returns.
PhaseNoiseRun PlanPhaseNoise(std::array<uint8_t, 128>& setup);

// One result: the record (u16 first offset in Hz, an unused byte, the row count, then one
// f32 level per row) in the extra words, then the trace over the offsets between 0 and
// -170 dB (two thirds of a dB per step).
std::vector<uint8_t> PhaseNoiseResult(const PhaseNoiseRun& run, uint32_t centreKhz);

inline constexpr uint8_t kPhaseNoiseModeId = 7;
inline constexpr float kPhaseNoiseTop = 0.0f, kPhaseNoiseBottom = -170.0f;

} // namespace sim
