/*
 * Measures the strongest cell on one channel and turns it into one channel-scan result.
 * ChannelScanResult takes the channels of the setup's list in turn through run.next, derives the
 * SNR threshold and the frame number, and calls MeasureScanChannel. That function hands LTE
 * technologies (0, 1) to MeasureLteCells and NR technologies (2, 3) to MeasureNrCells, and keeps
 * the first, strongest entry. The result is a correlation trace over the identities, a noise floor
 * plus one peak at the cell, whose first 24 bytes are then overwritten with the channel record. A
 * ScanMeasurement left at its defaults stands for no cell.
 */
#include "sim/ChannelScanModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/LteCellModel.h"
#include "sim/NrCellModel.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
// Metres per second, used to turn the cell's distance into a propagation delay.
constexpr double kSpeedOfLight = 299792458.0;
// One channel at a time: a search this narrow hears the cells on that carrier or that SS
// block only.
constexpr uint32_t kOneChannelMhz = 1;
// SS block cases handed to MeasureNrCells: technology 2 uses the first, technology 3 the second.
constexpr uint8_t kCaseA = 0, kCaseCUnpaired = 3;

// Derives the four signal levels from the reference power and SINR by adding each signal's offset.
// Powers are stored as dBm + 150, rounded and clamped to 0..255, so -90 dBm gives 61 for the first
// signal (offset 1.0). SNRs are rounded and clamped to -127..127. The delay is the distance over
// the speed of light in microseconds: 3000 m gives about 10.0 us.
void FillLevels(ScanMeasurement& m, double rsrpDbm, double sinrDb, double distanceM)
{
    for (size_t s = 0; s < 4; ++s) {
        m.powerPlus150[s] = uint8_t(std::clamp(std::lround(rsrpDbm + kScanPowerOffsetDb[s] + 150.0), 0L, 255L));
        m.snrDb[s] = int8_t(std::clamp(std::lround(sinrDb + kScanSnrOffsetDb[s]), -127L, 127L));
    }
    m.delayUs = float(distanceM / kSpeedOfLight * 1e6);
}
} // namespace

ScanMeasurement MeasureScanChannel(uint8_t technology, uint32_t channelKhz, int snrThresholdDb, uint32_t frameNumber)
{
    ScanMeasurement m;
    // Technologies 0 and 1 are LTE, and only the flag technology == 1 tells them apart to the cell
    // measurement. Values above 3 match neither branch and return the default, no cell.
    if (technology <= 1) {
        const auto cells = MeasureLteCells(channelKhz, kOneChannelMhz, technology == 1, snrThresholdDb, frameNumber);
        // No cell heard: m keeps identity 0xFFFF, MIB 0xFFFFFFFF and zero levels.
        if (cells.empty())
            return m;
        const LteMeasurement& best = cells.front(); // strongest first
        m.identity = best.cell->Pci();
        // RSRQ is rounded into -34..3 dB for LTE; the NR branch uses -43..20 instead.
        m.rsrqDb = int8_t(std::clamp(std::lround(best.rsrqDb), -34L, 3L));
        m.mib = best.mib;
        FillLevels(m, best.cell->rsrpDbm, best.sinrDb, best.cell->distanceM);
    } else if (technology <= 3) {
        // Technology 2 selects case A, technology 3 the unpaired case C.
        const uint8_t ssbCase = technology == 2 ? kCaseA : kCaseCUnpaired;
        const auto beams =
            MeasureNrCells(channelKhz, kOneChannelMhz, ssbCase, snrThresholdDb, kNrPciCount, frameNumber);
        if (beams.empty())
            return m;
        const NrMeasurement& best = beams.front(); // strongest first
        // The NR identity combines PCI and beam; ChannelScanResult divides it by 8 to find the
        // PCI's correlation point.
        m.identity = best.Identity();
        m.rsrqDb = int8_t(std::clamp(std::lround(best.rsrqDb), -43L, 20L));
        m.mib = best.mib;
        FillLevels(m, best.rsrpDbm, best.sinrDb, best.cell->distanceM);
    }
    return m;
}

// NR technologies 2 and 3 get 1008 points, one per PCI; every other value gets 504.
uint16_t ChannelScanPoints(uint8_t technology) { return technology >= 2 && technology <= 3 ? 1008 : 504; }

std::vector<uint8_t> ChannelScanResult(ChannelScanRun& run, const std::array<uint8_t, 128>& setup,
                                       const std::array<uint32_t, 5>& settings, uint16_t periodMs, int64_t nowMs,
                                       std::mt19937& random)
{
    // Setup byte 20 is the technology and byte 22 the channel count, clamped to 1..8. From byte 24
    // on there is one 32-bit kHz value per channel, so the list spans bytes 24..55.
    const uint8_t technology = setup[20];
    const uint8_t count = uint8_t(std::clamp<int>(setup[22], 1, 8));
    // If the list has shrunk, the stored index would read past the channels in use, so the sweep
    // starts over at the first channel.
    if (run.next >= count)
        run.next = 0;
    const uint8_t index = run.next;
    // Round robin: with three channels the results come for channels 0, 1, 2, 0 and so on.
    run.next = uint8_t((index + 1) % count);
    const uint32_t khz = ReadU32(&setup[24 + 4 * size_t(index)]);
    // Settings word 4 bits 4-9 hold threshold + 32, as command 13 writes them: 0..63 becomes
    // -32..31 dB.
    const int threshold = int((settings[4] >> 4) & 0x3F) - 32;
    // Frames are 10 ms long and counted modulo 1024: at 12345 ms the frame is 1234 % 1024 = 210.
    const uint32_t frame = uint32_t(nowMs / 10) % 1024; // the cell measurements' clock
    const ScanMeasurement m = MeasureScanChannel(technology, khz, threshold, frame);

    // The correlation over the identities: a floor and the cell's peak.
    const uint16_t points = ChannelScanPoints(technology);
    // Every point starts at a random floor between 1 and 4; only the measured cell's point rises
    // above it.
    std::uniform_real_distribution<float> floor(1.0f, 4.0f);
    std::vector<float> correlation(points);
    for (float& v : correlation)
        v = floor(random);
    if (m.identity != 0xFFFF) {
        // NR identities are PCI x 8 + beam, so dividing by 8 gives the PCI's point; an LTE
        // identity is the point itself.
        const size_t at = technology >= 2 ? m.identity / 8 : m.identity;
        // The peak is 100 x snr / (1 + snr), taken from the second signal's SNR. 10 dB gives 100 x
        // 10 / 11 = 90.9 and 0 dB gives 50, so the peak stays below the window top of 100.
        const double snr = std::pow(10.0, m.snrDb[1] / 10.0);
        // Keeps an identity beyond the trace from writing outside the vector.
        if (at < correlation.size())
            correlation[at] = float(100.0 * snr / (1.0 + snr));
    }
    // The six extra words reserve the 24 bytes that the record below fills; the trace window runs
    // from 100 down to 0.
    std::vector<uint8_t> result = EncodeTraceResult(correlation, kChannelScanExtraWords, 100.0f, 0.0f);
    uint8_t* r = result.data();
    r[0] = index;
    // Set on the last channel of the list, marking the end of one sweep through it.
    r[1] = index + 1 == count ? 1 : 0;
    WriteU16(r + 2, m.identity);
    WriteU32(r + 4, m.mib);
    WriteU16(r + 8, periodMs);
    r[10] = uint8_t(m.rsrqDb);
    r[11] = 0;
    for (size_t s = 0; s < 4; ++s) {
        r[12 + s] = m.powerPlus150[s];
        r[16 + s] = uint8_t(m.snrDb[s]);
    }
    // The delay's float bytes are copied as they lie in memory, not through the byte-order
    // helpers.
    std::memcpy(r + 20, &m.delayUs, 4);
    return result;
}

} // namespace sim
