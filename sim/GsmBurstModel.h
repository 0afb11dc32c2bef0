#pragma once
// The GSM/EDGE burst measurement of the simulated instrument (mode 11 of the RF analyser):
// a few BCCH carriers around the instrument, each of a base station with its BSIC (network
// colour code NCC and base station colour code BCC), and per result the eight bursts of
// one TDMA frame on the carrier at the centre frequency with the burst power against time
// across that frame.
//
// The carrier is found from the centre frequency's ARFCN (GSM 900: 935 + 0.2 n MHz for n
// 1..124, 0.2 (n - 1024) for n 975..1023; DCS 1800: 1805.2 + 0.2 (n - 512) MHz for n
// 512..885), within 20 kHz of the channel. Timeslot 0 carries the BCCH multiframe of 51
// frames: the frequency correction burst in frames 0, 10, 20, 30 and 40, the
// synchronisation burst (with the BSIC, and as SBC its place 0..4 among the five) in
// frames 1, 11, 21, 31 and 41, normal bursts (training sequence = BCC) otherwise.
// Timeslots 1 and 4 carry GMSK normal bursts, 2 and 3 EDGE (8PSK) bursts, 5 a dummy
// burst, 6 and 7 are idle (no burst). The frame number counts TDMA frames of 120/26 ms
// from the instrument's clock, modulo 2715648.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace sim {

inline constexpr uint8_t kGsmModeId = 11;
inline constexpr uint16_t kGsmPoints = 1250; // 8 x 156.25 symbols
inline constexpr uint8_t kGsmExtraWords = 65; // 8 x 32 bytes and the last BSIC
inline constexpr int32_t kGsmHyperframe = 2715648;

struct GsmCell {
    uint16_t arfcn;
    uint8_t ncc, bcc;
    double powerDbm;       // burst power at the instrument
    double frequencyErrorHz;
    uint8_t Bsic() const { return uint8_t(ncc * 8 + bcc); }
};

const std::vector<GsmCell>& GsmDeployment();

// The ARFCN of a downlink frequency, when it lies within 20 kHz of a channel.
std::optional<uint16_t> GsmArfcnOfKhz(uint32_t khz);
uint32_t GsmDownlinkKhz(uint16_t arfcn);

struct GsmBurst {
    int8_t tsc = -1, sbc = -1, bsic = -1, type = -1;
    float powerDbm = 300.0f;
    int32_t frameNumber = -1;
    float frequencyErrorHz = 0, evm = 0, phaseErrorDeg = 0;
};

// What the instrument measures of timeslot `slot` of frame `frameNumber` of the cell.
GsmBurst GsmBurstOf(const GsmCell& cell, int32_t frameNumber, int slot);
// The cell on the centre frequency, if any.
const GsmCell* GsmCellAt(uint32_t centreKhz);
int32_t GsmFrameNumber(int64_t nowMs);

struct GsmRun {
    int32_t previousFrame = -1;
    int8_t lastBsic = -1; // the BSIC of the last synchronisation burst seen
};

// One result: the burst record (257 bytes and 3 pad bytes) and the power trace.
std::vector<uint8_t> GsmResult(GsmRun& run, const std::array<uint32_t, 5>& settings, int64_t nowMs,
                               std::mt19937& random);

} // namespace sim
