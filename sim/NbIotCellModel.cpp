/*
 * Simulates NB-IoT anchor-carrier measurements and packs them into one byte result. HeardCells
 * picks the anchors of the fixed deployment that lie within the capture window of the tuned
 * centre. MeasureNbIotCells turns their NRSRP and load into SINR, RSRQ, frequency offset and
 * MIB-NB word. NbIotRssi6RbDbm sums the same powers over six resource blocks. NbIotResult first
 * counts down the run's searching results, then builds a random NSSS correlation trace with a peak
 * at each reported NCellID, then writes the record fields at fixed byte offsets.
 */
#include "sim/NbIotCellModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/LteCellModel.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr double kSpeedOfLight = 299792458.0;
constexpr size_t kPsPower = 2, kPsQuality = 66, kIdentity = 130, kDelayHigh = 146, kFrequencyOffset = 162;
constexpr size_t kDelayLow = 178, kRsrq = 186, kMib = 196, kDuration = 228, kDisplayMode = 230;
constexpr size_t kChannelList = 231, kRssi = 232;
constexpr double kReceiverFloor = 0.00316; // -25 dB

double Milliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }
double Dbm(double mw) { return 10.0 * std::log10(mw); }

bool Heard(const NbIotCell& c, uint32_t centreKhz)
{
    // For example, the anchor at 874000 kHz + 2500 Hz is 2500 Hz from centre 874000 and is heard;
    // the anchor at 876000 kHz − 2500 Hz is 1997.5 kHz away and is not.
    return std::llabs(c.CarrierHz() - int64_t(centreKhz) * 1000) <= kNbIotCaptureHz;
}

std::vector<const NbIotCell*> HeardCells(uint32_t centreKhz)
{
    std::vector<const NbIotCell*> heard;
    for (const NbIotCell& c : NbIotDeployment())
        if (Heard(c, centreKhz))
            heard.push_back(&c);
    return heard;
}

// Maps SINR to snr/(1+snr) on 0..65535: 0 dB gives 0.5 × 65535, rounded to 32768; high SINR
// approaches 65535 and very low SINR approaches 0.
uint16_t QualityWord(double sinrDb)
{
    const double snr = std::pow(10.0, sinrDb / 10.0);
    return uint16_t(std::clamp(std::lround(65535.0 * snr / (1.0 + snr)), 0L, 65535L));
}

int16_t Hundredths(double v) { return int16_t(std::clamp(std::lround(v * 100.0), -32768L, 32767L)); }

// Two-bit code for the MIB-NB raster field; 0 Hz (standalone) and any unlisted offset share code 0
// with -7500 Hz.
uint32_t RasterCode(int16_t offsetHz)
{
    switch (offsetHz) {
    case -7500: return 0;
    case -2500: return 1;
    case 2500: return 2;
    case 7500: return 3;
    default: return 0;
    }
}
} // namespace

const std::vector<NbIotCell>& NbIotDeployment()
{
    // In-band anchors in resource blocks 19 (874002.5 kHz) and 30 (875997.5 kHz) of the
    // 10 MHz LTE carrier at 875 MHz: the first one carries the LTE cell's own identity;
    // an in-band anchor in block 42 of a 15 MHz carrier at 1842.5 MHz (1843407.5 kHz) and
    // a guard-band anchor beside it (1834992.5 kHz); a standalone carrier in band 8.
    static const std::vector<NbIotCell> cells = {
        {101, NbIotOperation::kInbandSamePci, 874000, 2500, -76.0, 0.30, 850.0, 35, 2},
        {257, NbIotOperation::kInbandDifferentPci, 874000, 2500, -81.5, 0.25, 2400.0, -60, 2},
        {13, NbIotOperation::kInbandDifferentPci, 874000, 2500, -84.0, 0.15, 4100.0, 120, 1},
        {12, NbIotOperation::kInbandDifferentPci, 876000, -2500, -80.0, 0.30, 1200.0, 20, 2},
        {460, NbIotOperation::kInbandDifferentPci, 1843400, 7500, -84.0, 0.20, 3100.0, -45, 2},
        {300, NbIotOperation::kGuardband, 1835000, -7500, -88.0, 0.20, 5200.0, 70, 1},
        {42, NbIotOperation::kStandalone, 935200, 0, -83.0, 0.40, 2900.0, -25, 1},
    };
    return cells;
}

uint32_t NbIotMibWord(const NbIotCell& c, uint32_t frameNumber)
{
    const uint32_t hyperframe = 0;
    const uint32_t sib1 = 2, valueTag = 5, abEnabled = 0;
    // Frame 700 gives 700 >> 6 = 10, so bits 0-3 hold 0xA; the frame's lower six bits are not
    // carried.
    return ((frameNumber >> 6) & 0xF) | (hyperframe & 3) << 4 | sib1 << 6 | valueTag << 10 | abEnabled << 15 |
           uint32_t(c.operation) << 16 | RasterCode(c.rasterOffsetHz) << 18 | uint32_t(c.nrsPorts) << 24;
}

std::vector<NbIotMeasurement> MeasureNbIotCells(uint32_t centreKhz, int snrThresholdDb, uint32_t frameNumber)
{
    const std::vector<const NbIotCell*> cells = HeardCells(centreKhz);
    const double noise = Milliwatts(LteNoisePerReDbm());
    // Noise plus every heard anchor's NRSRP weighted by its load, per resource element; both the
    // SINR and the RSRQ of each cell are taken against this one total.
    double total = noise;
    for (const NbIotCell* c : cells)
        total += Milliwatts(c->nrsrpDbm) * c->load;
    std::vector<NbIotMeasurement> out;
    for (const NbIotCell* c : cells) {
        const double own = Milliwatts(c->nrsrpDbm);
        // The receiver's own distortion keeps even a lone anchor's SINR below 25 dB.
        const double sinr = Dbm(own / (total - own * c->load + own * kReceiverFloor));
        // Cells are dropped on their NPSS SINR (offset index 0), not on the NRS SINR computed
        // above.
        if (sinr + kNbIotSinrOffsetDb[0] < snrThresholdDb)
            continue;
        const double rsrq = Dbm(own / (12.0 * total));
        // Cell 101 at centre 874000: 874002500 − 874000000 + 35 = 2535 Hz.
        const int64_t df = c->CarrierHz() - int64_t(centreKhz) * 1000 + c->oscillatorErrorHz;
        const uint32_t mib =
            sinr + kNbIotSinrOffsetDb[3] >= kNbIotPbchDecodeDb ? NbIotMibWord(*c, frameNumber) : 0xFFFFFFFFu;
        out.push_back({c, sinr, rsrq, int16_t(df), mib});
    }
    // Ordered by the cell's configured NRSRP, not by SINR; the result keeps at most eight rows.
    std::sort(out.begin(), out.end(), [](const NbIotMeasurement& a, const NbIotMeasurement& b) {
        return a.cell->nrsrpDbm > b.cell->nrsrpDbm;
    });
    if (out.size() > 8)
        out.resize(8);
    return out;
}

double NbIotRssi6RbDbm(uint32_t centreKhz)
{
    double total = Milliwatts(LteNoisePerReDbm());
    for (const NbIotCell* c : HeardCells(centreKhz))
        total += Milliwatts(c->nrsrpDbm) * c->load;
    // 72 resource elements (6 blocks × 12 subcarriers) add about 18.6 dB to the per-element total.
    return Dbm(72.0 * total);
}

std::vector<uint8_t> NbIotResult(NbIotRun& run, const std::array<uint32_t, 5>& settings, uint16_t periodMs,
                                 int64_t nowMs, std::mt19937& random)
{
    const uint32_t centre = settings[1] & 0x0FFFFFFFu;
    // Bits 4-9 of settings[4] hold the threshold with a bias of 32, giving -32..31 dB.
    const int threshold = int((settings[4] >> 4) & 0x3F) - 32;
    const uint32_t frame = uint32_t(nowMs / 10) % 1024;
    // NbIotRun starts at 1, so the first result reports searching with no cells; each such result
    // uses up one count.
    const bool searching = run.searchResults > 0;
    if (searching)
        --run.searchResults;
    const std::vector<NbIotMeasurement> cells =
        searching ? std::vector<NbIotMeasurement>{} : MeasureNbIotCells(centre, threshold, frame);

    // The NSSS correlation, 0..100 on a linear scale, with a peak at each found NCellID.
    std::uniform_real_distribution<float> floor(1.0f, 4.0f);
    std::vector<float> correlation(kNbIotPoints);
    for (float& v : correlation)
        v = floor(random);
    for (const NbIotMeasurement& m : cells) {
        const double snr = std::pow(10.0, (m.sinrDb + kNbIotSinrOffsetDb[1]) / 10.0);
        correlation[m.cell->ncellId] = float(100.0 * snr / (1.0 + snr));
    }
    std::vector<uint8_t> result = EncodeTraceResult(correlation, kLteExtraWords, 100.0f, 0.0f);

    uint8_t* r = result.data();
    r[0] = uint8_t(cells.size());
    r[1] = searching ? 1 : 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const NbIotMeasurement& m = cells[i];
        const NbIotCell& c = *m.cell;
        for (size_t s = 0; s < 4; ++s) {
            WriteU16(r + kPsPower + 16 * s + 2 * i, uint16_t(Hundredths(c.nrsrpDbm + kNbIotPowerOffsetDb[s])));
            WriteU16(r + kPsQuality + 16 * s + 2 * i, QualityWord(m.sinrDb + kNbIotSinrOffsetDb[s]));
        }
        WriteU16(r + kIdentity + 2 * i, c.ncellId);
        // Delay in 1/256 µs: 850 m is 2.835 µs, × 256 = 726, which is split into 2 (whole µs,
        // 16-bit) and 214 (low byte).
        const long delay = std::lround(c.distanceM / kSpeedOfLight * 1e6 * 256.0);
        WriteU16(r + kDelayHigh + 2 * i, uint16_t(int16_t(delay >> 8)));
        r[kDelayLow + i] = uint8_t(delay & 0xFF);
        WriteU16(r + kFrequencyOffset + 2 * i, uint16_t(m.dfHz));
        // Clamped to 126 at most because 127 marks an empty row below.
        r[kRsrq + i] = uint8_t(int8_t(std::clamp(std::lround(m.rsrqDb), -127L, 126L)));
        WriteU32(r + kMib + 4 * i, m.mib);
    }
    for (size_t i = cells.size(); i < 8; ++i) {
        r[kRsrq + i] = 127;
        WriteU32(r + kMib + 4 * i, 0xFFFFFFFFu);
    }
    WriteU16(r + kDuration, periodMs);
    r[kDisplayMode] = 0;
    r[kChannelList] = 0;
    WriteU16(r + kRssi, uint16_t(Hundredths(NbIotRssi6RbDbm(centre))));
    return result;
}

} // namespace sim
