#pragma once
// The 5G NR cell measurement of the simulated instrument (mode 9 of the RF analyser): NR
// cells whose synchronisation signal blocks (SSB) sit on the synchronisation raster, each
// SSB beam reported as one row of the LTE cell record. A cell's physical cell identity is
// made of its SSS and PSS identities (3 x N_ID(1) + N_ID(2), 0..1007); the instrument
// reports PCI x 8 + SSB index, with the SSB index below the case's L_max. SINR, RSRQ and
// the SSB's RSSI follow from the same powers as in the LTE model; the MIB word carries
// the master information block and the further PBCH payload bits.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/LteCellModel.h"

namespace sim {

inline constexpr uint8_t kNrModeId = 9;
inline constexpr uint8_t kNrExtraWords = kLteExtraWords;
inline constexpr uint16_t kNrPciCount = 1008;

struct NrCell {
    uint16_t nid1;     // SSS identity 0..335
    uint8_t nid2;      // PSS identity 0..2
    uint32_t ssbKhz;   // SS_ref of the SSB, on the synchronisation raster
    uint8_t ssbCase;   // 0 Case A (15 kHz), 3 Case C TDD (30 kHz)
    uint8_t bestBeam;  // the SSB index pointing at the instrument
    double rsrpDbm;    // SS-RSRP of the best beam, dBm per resource element
    double load;       // share of resource elements in use, 0..1
    double distanceM;
    int16_t frequencyOffsetHz;
    uint8_t kSsb;            // ssb-SubcarrierOffset, 0..23 (CORESET#0 present); 24..31 none
    uint8_t pdcchConfigSib1; // controlResourceSetZero (4 bits) and searchSpaceZero (4 bits)
    uint8_t dmrsTypeAPosition; // 0 pos2, 1 pos3

    uint16_t Pci() const { return uint16_t(3 * nid1 + nid2); }
};

// The cells the instrument can hear.
const std::vector<NrCell>& NrDeployment();

// The global synchronisation channel number of an SS_ref frequency (kHz), or -1 when the
// frequency is not on the synchronisation raster (FR1: N x 1200 kHz + M x 50 kHz with
// M in 1, 3, 5 below 3000 MHz; 3000 MHz + N x 1.44 MHz above).
int NrGscn(uint32_t ssRefKhz);
// The SS_ref frequency (kHz) of a GSCN of FR1 (2..26639), 0 outside.
uint32_t NrGscnKhz(int gscn);
// L_max, the most SSBs in a half frame: 4, or 8 above 3 GHz (Case C unpaired: above
// 2.4 GHz).
uint8_t NrMaxBeams(uint8_t ssbCase, uint32_t ssbKhz);
// Subcarrier spacing of the case's SSB, kHz.
uint32_t NrSubcarrierKhz(uint8_t ssbCase);

// The MIB word: the message choice (0) in bit 31, the frame number's upper six bits in
// bits 25-30, subCarrierSpacingCommon in bit 24, k_SSB's lower four bits in bits 20-23,
// dmrs-TypeA-Position in bit 19, pdcch-ConfigSIB1 in bits 11-18, cellBarred (1 not
// barred) in bit 10, intraFreqReselection (0 allowed) in bit 9; the frame number's lower
// four bits in bits 4-7, the half-frame bit in bit 3, k_SSB's fifth bit in bit 2, bit 0
// clear (a cell-defining SSB).
uint32_t NrMibWord(const NrCell& cell, uint32_t frameNumber);

// What the instrument measures of one SSB beam.
struct NrMeasurement {
    const NrCell* cell;
    uint8_t beam;    // SSB index
    double rsrpDbm;  // this beam's SS-RSRP
    double sinrDb;   // its demodulation reference signals
    double rsrqDb;
    uint32_t mib;    // 0xFFFFFFFF when the broadcast channel was not decoded

    uint16_t Identity() const { return uint16_t(cell->Pci() * 8 + beam); }
};

// Noise per resource element at the case's subcarrier spacing (7 dB noise figure), dBm.
double NrNoisePerReDbm(uint8_t ssbCase);

// The beams heard at `centreKhz` within half the search bandwidth, searched with the
// case, above the SNR threshold and, with a lock below 1008, of that identity only;
// strongest first, at most eight.
std::vector<NrMeasurement> MeasureNrCells(uint32_t centreKhz, uint32_t searchMhz, uint8_t ssbCase,
                                          int snrThresholdDb, uint16_t pciLock, uint32_t frameNumber);
// The RSSI over the 240 subcarriers of the strongest SSB, dBm.
double NrRssiSsbDbm(uint32_t centreKhz, uint32_t searchMhz, uint8_t ssbCase);
// The SSB frequencies (kHz, ascending, at most eight) a frequency search of the case finds.
std::vector<uint32_t> NrSsbSearch(uint32_t centreKhz, uint32_t searchMhz, uint8_t ssbCase);

// Trace geometry: 1008 identities (0), the symbols of a frame (1, 3: 140 of Case A, 280
// of 30 kHz cases), the constellation bytes (2).
uint16_t NrPoints(uint8_t displayMode, uint8_t ssbCase);

struct NrRun {
    uint8_t searchResults = 1;   // results still reported as searching
    uint8_t searchBandwidth = 0; // the bandwidth of the last search; a new one starts a frequency search
    bool listPending = false;    // a frequency search's channel list is due
};

// One result: the cell record, then the display mode's trace (or a channel list after a
// frequency search).
std::vector<uint8_t> NrResult(NrRun& run, const std::array<uint8_t, 128>& setup,
                              const std::array<uint32_t, 5>& settings, uint16_t periodMs, int64_t nowMs,
                              std::mt19937& random);

} // namespace sim
