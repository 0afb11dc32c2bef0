#pragma once
// The channel scan of the simulated instrument (mode 12 of the RF analyser): the strongest
// cell on each channel of the list in the setup area, one result per channel, channel
// after channel. The cells are those the LTE and NR cell measurements hear (one world of
// cells for every mode): on an LTE channel the strongest LTE cell of that duplex on that
// carrier, with its physical cell identity 0..503; on an NR channel the strongest beam of
// the SS blocks there, PCI 0..1007 with its SSB index. A channel without a cell reports
// none. Levels, SNR, RSRQ and the MIB word (frame number included) are the cell
// measurements' own.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace sim {

inline constexpr uint8_t kChannelScanModeId = 12;
inline constexpr uint8_t kChannelScanExtraWords = 6; // the 24-byte channel record

// What the instrument reports for one channel.
struct ScanMeasurement {
    uint16_t identity = 0xFFFF; // LTE PCI, NR PCI x 8 + beam, 0xFFFF none
    uint32_t mib = 0xFFFFFFFFu;
    int8_t rsrqDb = 0;
    std::array<uint8_t, 4> powerPlus150{}; // PS, SS, RS, PBCH
    std::array<int8_t, 4> snrDb{};
    float delayUs = 0;
};

// Power of the PS, SS and PBCH against the reference signals (dB) and their SNR offsets.
inline constexpr std::array<double, 4> kScanPowerOffsetDb = {1.0, 0.5, 0.0, -0.3};
inline constexpr std::array<double, 4> kScanSnrOffsetDb = {1.0, 0.5, 0.0, -0.5};

// The measurement of the strongest cell of the technology on the channel (kHz): none when
// no cell is there or its PS SNR is below the threshold (dB). The MIB carries the frame
// number `frameNumber` (0..1023).
ScanMeasurement MeasureScanChannel(uint8_t technology, uint32_t channelKhz, int snrThresholdDb,
                                   uint32_t frameNumber = 0);

struct ChannelScanRun {
    uint8_t next = 0; // the channel of the next result
};

// Correlation points of the technology: 504 LTE identities, 1008 NR identities.
uint16_t ChannelScanPoints(uint8_t technology);

// The next result: the channel record, then the correlation trace over the identities.
// `setup` is the mode's setup area (the channel list), `settings` the settings words,
// `nowMs` the instrument's clock (the frame number runs with it, as in the cell modes).
std::vector<uint8_t> ChannelScanResult(ChannelScanRun& run, const std::array<uint8_t, 128>& setup,
                                       const std::array<uint32_t, 5>& settings, uint16_t periodMs, int64_t nowMs,
                                       std::mt19937& random);

} // namespace sim
