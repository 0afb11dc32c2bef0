#pragma once
// The NB-IoT cell measurement of the simulated instrument (mode 10 of the RF analyser):
// anchor carriers of NB-IoT cells around the instrument and the result records that
// report them in the layout of the LTE cell record. An anchor carrier sits on the 100 kHz
// channel raster plus an offset: 2.5 or 7.5 kHz either way for a carrier inside or beside
// an LTE carrier, where the 180 kHz resource block grid does not meet the raster; none for
// a standalone carrier. The instrument tuned to a raster point hears the anchors within
// 10 kHz of it; the frequency offset it reports is the raster offset plus the cell's own
// oscillator error. Each cell has its NCellID (0..503, carried by NSSS; NPSS is common),
// its NRSRP, load, distance and MIB-NB. The NPSS, NSSS, NRS and NPBCH go into the PS, SS,
// RS and PBCH fields.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

inline constexpr uint8_t kNbIotModeId = 10;
inline constexpr uint16_t kNbIotPoints = 504; // the NSSS correlation per NCellID

enum class NbIotOperation : uint8_t { kInbandSamePci = 0, kInbandDifferentPci = 1, kGuardband = 2, kStandalone = 3 };

struct NbIotCell {
    uint16_t ncellId;      // 0..503
    NbIotOperation operation;
    uint32_t rasterKhz;    // the 100 kHz raster point the anchor belongs to
    int16_t rasterOffsetHz; // -7500, -2500, 2500, 7500 (0 standalone)
    double nrsrpDbm;       // dBm per resource element
    double load;
    double distanceM;
    int16_t oscillatorErrorHz;
    uint8_t nrsPorts;      // 1 or 2

    int64_t CarrierHz() const { return int64_t(rasterKhz) * 1000 + rasterOffsetHz; }
};

const std::vector<NbIotCell>& NbIotDeployment();

struct NbIotMeasurement {
    const NbIotCell* cell;
    double sinrDb;     // NRS
    double rsrqDb;
    int16_t dfHz;      // raster offset against the centre plus the oscillator error
    uint32_t mib;      // 0xFFFFFFFF when NPBCH was not decoded
};

// SINR and power offsets of NPSS, NSSS, NRS, NPBCH against the NRS, dB.
inline constexpr std::array<double, 4> kNbIotSinrOffsetDb = {1.5, 1.0, 0.0, -0.5};
inline constexpr std::array<double, 4> kNbIotPowerOffsetDb = {0.8, 0.4, 0.0, -0.2};
inline constexpr double kNbIotPbchDecodeDb = -6.0;
inline constexpr int kNbIotCaptureHz = 10000;

// MIB-NB as one word: bits 0-3 the frame number's four upper bits, 4-5 the hyperframe
// number's two lower bits, 6-9 schedulingInfoSIB1, 10-14 systemInfoValueTag, 15
// ab-Enabled, 16-17 the operation mode, 18-19 the raster offset code (0 -7.5 kHz, 1 -2.5,
// 2 +2.5, 3 +7.5; 0 standalone), 24-31 the NRS ports.
uint32_t NbIotMibWord(const NbIotCell& cell, uint32_t frameNumber);

// The anchors heard at `centreKhz`, strongest first, at most eight, those whose NPSS SINR
// is below the threshold (dB) hidden.
std::vector<NbIotMeasurement> MeasureNbIotCells(uint32_t centreKhz, int snrThresholdDb, uint32_t frameNumber);

// The 6-RB RSSI at the centre, dBm.
double NbIotRssi6RbDbm(uint32_t centreKhz);

struct NbIotRun {
    uint8_t searchResults = 1; // results still reported as searching
};

// One result: the cell record (with two pad bytes) and the 504-point NSSS correlation.
std::vector<uint8_t> NbIotResult(NbIotRun& run, const std::array<uint32_t, 5>& settings, uint16_t periodMs,
                                 int64_t nowMs, std::mt19937& random);

} // namespace sim
