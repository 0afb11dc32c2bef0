#pragma once
// The LTE blind scan of the simulated instrument (mode 13 of the RF analyser): the LTE cells
// the cell measurement hears (one world of cells for every mode), and a scan that walks a
// frequency range, or the band ranges the GUI packs into the setup, in 100-kHz raster
// steps. On each carrier it finds the strongest cell, with the identity, level and SINR
// that the LTE mode and the channel scan measure there; it hears that cell on its own
// carrier and, weaker, on the raster points 100 kHz below and 200 kHz above it.
// Each result carries the count of cells heard so far, whether the scan is idle, and the
// newest cell heard (level, SINR, identity, frequency).
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace sim {

inline constexpr uint8_t kBlindScanModeId = 13;
inline constexpr uint8_t kBlindScanExtraWords = 3;
inline constexpr uint16_t kBlindScanPoints = 504;
// Raster steps the scan walks per result when it hears nothing.
inline constexpr uint32_t kBlindScanStepsPerResult = 250;

struct BlindScanCell {
    uint16_t nid1;       // SSS identity 0..167
    uint8_t nid2;        // PSS identity 0..2
    uint32_t carrierKhz; // downlink centre frequency, on the 100-kHz raster
    double rsrpDbm;      // dBm per resource element
    double sinrDb;       // reference signals, against noise and the neighbours' load

    uint16_t Pci() const { return uint16_t(3 * nid1 + nid2); }
};

// The cells of the blind scan, by carrier: the strongest cell of each carrier of the LTE
// cell measurement's world, FDD and TDD, ascending.
const std::vector<BlindScanCell>& BlindScanDeployment();

// What the instrument reports on one raster point.
struct BlindScanDetection {
    uint16_t pci;
    int8_t levelDbm;
    int8_t sinrDb;
    uint32_t frequency; // 100-kHz units
};

// The ranges (kHz, inclusive) a setup asks for: the band ranges from packet byte 88 on
// (setup bytes 64..127) relative to F_start, or F_start .. F_end when there are none.
// An inverted range is scanned the other way up.
std::vector<std::pair<uint32_t, uint32_t>> BlindScanRanges(const std::array<uint8_t, 128>& setup);

// Every detection a whole scan of these ranges makes, in scan order.
std::vector<BlindScanDetection> BlindScanDetections(const std::vector<std::pair<uint32_t, uint32_t>>& ranges);

struct BlindScanRun {
    std::vector<BlindScanDetection> detections; // of the whole scan, in order
    std::vector<uint32_t> stepOfDetection;      // raster step of each detection
    uint32_t totalSteps = 0;
    uint32_t step = 0;  // raster steps walked
    size_t next = 0;    // next detection
    uint8_t found = 0;  // count reported, up to 255
    bool idle = false;
    bool announceNewScan = true; // the first result of a scan reports count 0
    BlindScanDetection newest{};
};

BlindScanRun PlanBlindScan(const std::array<uint8_t, 128>& setup);
// Command 5: setup byte 1 = 1 stops the scan, 0 starts it anew with the setup's ranges.
void ApplyBlindScanSetup(BlindScanRun& run, const std::array<uint8_t, 128>& setup);
// One result: the 12-byte record, then a 504-point correlation trace with a peak at the
// newest cell's identity.
std::vector<uint8_t> BlindScanResult(BlindScanRun& run, std::mt19937& random);

} // namespace sim
