#pragma once
// The LTE cell measurement of the simulated instrument (mode 8 of the RF analyser): a few
// cells on E-UTRA carriers around the instrument, and the result records that report
// them. Each cell has a physical cell identity made of its SSS and PSS identities, a level
// at the instrument (RSRP, dBm per resource element), a load, a distance, a frequency
// offset and a master information block. What the instrument reports of a cell follows
// from those: its SINR from the other cells' load and the receiver noise, its RSRQ and the
// 6-RB RSSI from the same powers, its MIB only when the broadcast channel's SINR allows.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

inline constexpr uint8_t kLteModeId = 8;
inline constexpr size_t kLteRecordBytes = 236; // the 234-byte cell record and 2 pad bytes
inline constexpr uint8_t kLteExtraWords = kLteRecordBytes / 4;

struct LteCell {
    uint16_t nid1;       // SSS identity 0..167
    uint8_t nid2;        // PSS identity 0..2
    uint32_t carrierKhz; // downlink centre frequency
    bool tdd;
    uint8_t bandwidthCode; // dl-Bandwidth: 0 6 RB, 1 15, 2 25, 3 50, 4 75, 5 100
    uint8_t antennaPorts;  // 1, 2 or 4
    double rsrpDbm;        // dBm per resource element
    double load;           // share of resource elements in use, 0..1
    double distanceM;
    int16_t frequencyOffsetHz;
    uint8_t phichDuration; // 0 normal, 1 extended
    uint8_t phichResource; // Ng code 0..3 (1/6, 1/2, 1, 2)

    uint16_t Pci() const { return uint16_t(3 * nid1 + nid2); }
};

// The cells the instrument can hear.
const std::vector<LteCell>& LteDeployment();

// What the instrument measures of one cell heard on the centre frequency.
struct LteMeasurement {
    const LteCell* cell;
    double sinrDb;   // reference signals
    double rsrqDb;
    uint32_t mib;    // 0xFFFFFFFF when the broadcast channel was not decoded
};

// Receiver noise per resource element (15 kHz, 7 dB noise figure), dBm.
double LteNoisePerReDbm();
// SINR offsets of the four signals against the reference signals, dB, and their powers
// against the RSRP (PSS, SSS, RS, PBCH).
inline constexpr std::array<double, 4> kLteSinrOffsetDb = {1.0, 0.5, 0.0, -0.5};
inline constexpr std::array<double, 4> kLtePowerOffsetDb = {1.0, 0.5, 0.0, -0.3};
// The broadcast channel is decoded from this SINR up.
inline constexpr double kLtePbchDecodeDb = -6.0;

// The master information block word: dl-Bandwidth in bits 21-23, phich-Duration in bit
// 20, phich-Resource in bits 18-19, the frame number's upper eight bits in bits 10-17,
// schedulingInfoSIB1-BR (0) in bits 5-9, the antenna ports in bits 24-31.
uint32_t LteMibWord(const LteCell& cell, uint32_t frameNumber);

// The cells heard at `centreKhz` with the search bandwidth (MHz; carriers within half of
// it), the duplex (TDD or FDD cells only) and the SNR threshold (dB; weaker PSS hidden),
// strongest first, at most eight.
std::vector<LteMeasurement> MeasureLteCells(uint32_t centreKhz, uint32_t searchMhz, bool tdd, int snrThresholdDb,
                                            uint32_t frameNumber);

// The 6-RB RSSI at the centre frequency, dBm: 72 subcarriers of every heard cell's load
// and the noise.
double LteRssi6RbDbm(uint32_t centreKhz, uint32_t searchMhz, bool tdd);

// Trace geometry of a display mode: 504 points (0), 140 symbols (1, 3), the constellation
// bytes (2).
uint16_t LtePoints(uint8_t displayMode);

struct LteRun {
    uint8_t searchResults = 1; // results still reported as searching
};

// One result: the cell record, then the display mode's trace. `setup` is the mode's
// setup area, `settings` the five settings words, `periodMs` the time the result covers,
// `nowMs` the instrument's clock (the frame number runs with it).
std::vector<uint8_t> LteResult(LteRun& run, const std::array<uint8_t, 128>& setup,
                               const std::array<uint32_t, 5>& settings, uint16_t periodMs, int64_t nowMs,
                               std::mt19937& random);

} // namespace sim
