#include "sim/ChannelScanModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr double kSpeedOfLight = 299792458.0;
constexpr double kNoiseFigureDb = 7.0;
constexpr double kPbchDecodeDb = -6.0;

// LTE master information block: dl-Bandwidth (bits 21-23), phich (18-20), antenna ports
// (24-31); the frame number's bits are left 0.
constexpr uint32_t LteMib(uint32_t bandwidthCode, uint32_t ports) { return bandwidthCode << 21 | 1u << 18 | ports << 24; }
// NR master information block as the instrument packs it: k_SSB's low four bits in bits
// 20-23 and its fifth bit in bit 2, the subcarrier spacing of the common channels in bit
// 1, the DMRS position in bit 0.
constexpr uint32_t NrMib(uint32_t kSsb, uint32_t scsCommon) { return (kSsb & 15) << 20 | (kSsb >> 4) << 2 | scsCommon << 1 | 0x00045000u; }

double NoisePerReDbm(uint8_t technology)
{
    const double spacingHz = technology == 3 ? 30000.0 : 15000.0;
    return -174.0 + 10.0 * std::log10(spacingHz) + kNoiseFigureDb;
}
double Milliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }
} // namespace

const std::vector<ScanCell>& ScanDeployment()
{
    // Levels from a strong urban cell to one at the edge of coverage. Every NR channel is
    // an SS block on the synchronisation raster; one of them announces that no system
    // information follows (k_SSB 24 and above).
    static const std::vector<ScanCell> cells = {
        // FDD-LTE: bands 3, 5 and 8, 2 (US), 12, 13, 14, 71
        {0, 1850000, 101, 0, -78.0, 0.5, 850.0, LteMib(5, 2)},
        {0, 1870000, 215, 0, -95.5, 0.3, 2400.0, LteMib(4, 2)},
        {0, 874200, 37, 0, -88.0, 0.6, 1600.0, LteMib(3, 4)},
        {0, 939000, 402, 0, -104.0, 0.4, 4100.0, LteMib(3, 2)},
        {0, 1815000, 288, 0, -112.0, 0.2, 6500.0, LteMib(2, 1)},
        {0, 723000, 66, 0, -83.0, 0.5, 1200.0, LteMib(2, 2)},
        {0, 739000, 150, 0, -97.0, 0.4, 3300.0, LteMib(3, 2)},
        {0, 751000, 19, 0, -90.0, 0.5, 2100.0, LteMib(3, 2)},
        {0, 1935000, 333, 0, -86.0, 0.5, 1500.0, LteMib(5, 4)},
        // TDD-LTE: bands 39, 40, 41
        {1, 2350000, 120, 0, -81.0, 0.5, 700.0, LteMib(5, 2)},
        {1, 2595000, 477, 0, -99.0, 0.4, 3000.0, LteMib(5, 2)},
        {1, 1895000, 12, 0, -92.0, 0.3, 1900.0, LteMib(4, 2)},
        // NR, 15 kHz SCS (Case A): n28, n5, n71, n25
        {2, 763250, 512, 1, -84.0, 0.4, 1300.0, NrMib(6, 0)},
        {2, 873750, 87, 0, -101.0, 0.3, 3800.0, NrMib(0, 0)},
        {2, 627650, 901, 2, -93.0, 0.4, 2600.0, NrMib(11, 0)},
        {2, 1965650, 45, 3, -107.0, 0.2, 5200.0, NrMib(24, 0)},
        // NR, 30 kHz SCS (Case C): n41, n78, n77
        {3, 2524950, 640, 2, -87.0, 0.5, 1100.0, NrMib(4, 1)},
        {3, 3408960, 33, 5, -96.0, 0.5, 900.0, NrMib(0, 1)},
        {3, 3509760, 1003, 7, -109.0, 0.3, 1750.0, NrMib(25, 1)},
        {3, 2506950, 222, 0, -91.0, 0.4, 2000.0, NrMib(2, 1)},
        {3, 3730080, 768, 4, -99.0, 0.4, 1400.0, NrMib(0, 1)},
    };
    return cells;
}

ScanMeasurement MeasureScanChannel(uint8_t technology, uint32_t channelKhz, int snrThresholdDb)
{
    ScanMeasurement m;
    const ScanCell* best = nullptr;
    for (const ScanCell& c : ScanDeployment())
        if (c.technology == technology && c.channelKhz == channelKhz && (!best || c.rsrpDbm > best->rsrpDbm))
            best = &c;
    if (!best)
        return m;
    // The other cells' load on the same channel is modelled as a share of the cell's own
    // power: interference = load x RSRP x 0.1, noise of one subcarrier.
    const double noise = Milliwatts(NoisePerReDbm(technology));
    const double signal = Milliwatts(best->rsrpDbm);
    const double interference = signal * best->load * 0.1;
    const double sinrDb = 10.0 * std::log10(signal / (noise + interference));
    if (sinrDb + kScanSnrOffsetDb[0] < snrThresholdDb)
        return m;
    const bool nr = technology >= 2;
    m.identity = nr ? uint16_t(best->pci * 8 + best->beam) : best->pci;
    for (size_t s = 0; s < 4; ++s) {
        m.powerPlus150[s] = uint8_t(std::clamp(std::lround(best->rsrpDbm + kScanPowerOffsetDb[s] + 150.0), 0L, 255L));
        m.snrDb[s] = int8_t(std::clamp(std::lround(sinrDb + kScanSnrOffsetDb[s]), -127L, 127L));
    }
    // RSRQ = N x RSRP / RSSI over N resource blocks of 12 subcarriers: the cell's reference
    // signals and its load, the interference and the noise.
    const double rssiPerRe = signal * (2.0 / 12.0 + best->load * 10.0 / 12.0) + interference + noise;
    m.rsrqDb = int8_t(std::clamp(std::lround(10.0 * std::log10(signal / (12.0 * rssiPerRe))), -34L, 3L));
    m.mib = sinrDb + kScanSnrOffsetDb[3] >= kPbchDecodeDb ? best->mib : 0xFFFFFFFFu;
    m.delayUs = float(best->distanceM / kSpeedOfLight * 1e6);
    return m;
}

uint16_t ChannelScanPoints(uint8_t technology) { return technology >= 2 && technology <= 3 ? 1008 : 504; }

std::vector<uint8_t> ChannelScanResult(ChannelScanRun& run, const std::array<uint8_t, 128>& setup,
                                       const std::array<uint32_t, 5>& settings, uint16_t periodMs,
                                       std::mt19937& random)
{
    const uint8_t technology = setup[20];
    const uint8_t count = uint8_t(std::clamp<int>(setup[22], 1, 8));
    if (run.next >= count)
        run.next = 0;
    const uint8_t index = run.next;
    run.next = uint8_t((index + 1) % count);
    const uint32_t khz = ReadU32(&setup[24 + 4 * size_t(index)]);
    const int threshold = int((settings[4] >> 4) & 0x3F) - 32;
    const ScanMeasurement m = MeasureScanChannel(technology, khz, threshold);

    // The correlation over the identities: a floor and the cell's peak.
    const uint16_t points = ChannelScanPoints(technology);
    std::uniform_real_distribution<float> floor(1.0f, 4.0f);
    std::vector<float> correlation(points);
    for (float& v : correlation)
        v = floor(random);
    if (m.identity != 0xFFFF) {
        const size_t at = technology >= 2 ? m.identity / 8 : m.identity;
        const double snr = std::pow(10.0, m.snrDb[1] / 10.0);
        if (at < correlation.size())
            correlation[at] = float(100.0 * snr / (1.0 + snr));
    }
    std::vector<uint8_t> result = EncodeTraceResult(correlation, kChannelScanExtraWords, 100.0f, 0.0f);
    uint8_t* r = result.data();
    r[0] = index;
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
    std::memcpy(r + 20, &m.delayUs, 4);
    return result;
}

} // namespace sim
