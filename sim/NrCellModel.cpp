/*
 * Simulates NR SSB beam measurements and packs them into one byte result for one of four display
 * modes. HeardCells filters a fixed deployment by SSB case and search window. Per-resource-element
 * power sums over the heard cells drive the per-beam SINR and RSRQ in MeasureNrCells, the SSB RSSI
 * and the per-symbol power trace. NrGscn and NrGscnKhz convert between SS_ref frequencies and
 * synchronisation channel numbers, and NrSsbSearch uses NrGscn to keep only SSBs on the raster.
 * NrResult keeps NrRun state between calls, so a changed search bandwidth yields one searching
 * result, then one channel list, then beam rows.
 */
#include "sim/NrCellModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr double kSpeedOfLight = 299792458.0;
constexpr double kNoiseFigureDb = 7.0;
// Each SSB index further from the best beam is this much weaker at the instrument.
constexpr double kBeamStepDb = 6.0;
constexpr size_t kPsPower = 2, kPsQuality = 66, kIdentity = 130, kDelayHigh = 146, kFrequencyOffset = 162;
constexpr size_t kDelayLow = 178, kRsrq = 186, kMib = 196, kDuration = 228, kDisplayMode = 230;
constexpr size_t kChannelList = 231, kRssi = 232;
constexpr int kSymbolsPerSlot = 14;
constexpr int kSsbSubcarriers = 240;
// Points per constellation group for PSS, SSS, DMRS and PBCH, in that order; each point takes two
// bytes after an 8-byte header.
constexpr int kConstellationPoints[4] = {62, 62, 96, 120};
constexpr double kConstellationRadius = 40.0;
// 30 kHz TDD: D D D S U every 2.5 ms; the special slot's first ten symbols carry the downlink.
constexpr char kTddSlots[] = "DDDSU";
constexpr int kSpecialDownlinkSymbols = 10;

double Milliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }
double Dbm(double mw) { return 10.0 * std::log10(mw); }
uint16_t QualityWord(double sinrDb)
{
    const double snr = std::pow(10.0, sinrDb / 10.0);
    return uint16_t(std::clamp(std::lround(65535.0 * snr / (1.0 + snr)), 0L, 65535L));
}
int16_t Hundredths(double v) { return int16_t(std::clamp(std::lround(v * 100.0), -32768L, 32767L)); }

std::vector<const NrCell*> HeardCells(uint32_t centreKhz, uint32_t searchMhz, uint8_t ssbCase)
{
    // Half the search bandwidth in kHz: 20 MHz gives ±10000 kHz; a zero bandwidth is raised to 1
    // MHz, so it still searches ±500 kHz.
    const uint32_t halfKhz = std::max<uint32_t>(searchMhz, 1) * 500;
    std::vector<const NrCell*> heard;
    for (const NrCell& c : NrDeployment()) {
        // The distance is taken by branch because both frequencies are unsigned.
        const uint32_t distance = c.ssbKhz > centreKhz ? c.ssbKhz - centreKhz : centreKhz - c.ssbKhz;
        // The search correlates with the case's subcarrier spacing and SSB pattern.
        if (c.ssbCase == ssbCase && distance <= halfKhz)
            heard.push_back(&c);
    }
    return heard;
}

// The power per resource element on the SSB symbols: every heard cell's SSB at full power
// (the cells are synchronised, so their SSBs share the symbols), over the noise.
double SsbSymbolsPerRe(const std::vector<const NrCell*>& cells, uint8_t ssbCase)
{
    double mw = Milliwatts(NrNoisePerReDbm(ssbCase));
    for (const NrCell* c : cells)
        mw += Milliwatts(c->rsrpDbm);
    return mw;
}

// Like SsbSymbolsPerRe, but each cell is weighted by its load: the average per-RE power outside
// the SSB symbols, from which MeasureNrCells derives interference.
double TotalPerRe(const std::vector<const NrCell*>& cells, uint8_t ssbCase)
{
    double total = Milliwatts(NrNoisePerReDbm(ssbCase));
    for (const NrCell* c : cells)
        total += Milliwatts(c->rsrpDbm) * c->load;
    return total;
}

// The first symbols of the SSBs of a half frame: Case A {2, 8} + 14 n, Case B
// {4, 8, 16, 20} + 28 n, Case C {2, 8} + 14 n (TS 38.213, 4.1).
std::vector<int> SsbFirstSymbols(uint8_t ssbCase, uint8_t beams)
{
    std::vector<int> first;
    // Case 1 (Case B) adds four starts per 28 symbols and every other case adds two per 14,
    // stopping at `beams` entries: case 3 with 8 beams gives 2, 8, 16, 22, 30, 36, 44, 50.
    for (int n = 0; int(first.size()) < beams; ++n) {
        if (ssbCase == 1) {
            for (int s : {4, 8, 16, 20})
                if (int(first.size()) < beams)
                    first.push_back(s + 28 * n);
        } else {
            for (int s : {2, 8})
                if (int(first.size()) < beams)
                    first.push_back(s + 14 * n);
        }
    }
    return first;
}

// The time-domain power of each symbol of a frame, dBm per resource element.
std::vector<double> SymbolPowers(const std::vector<const NrCell*>& cells, uint8_t ssbCase, std::mt19937& random)
{
    std::normal_distribution<double> wobble(0.0, 0.4);
    // One 10 ms frame: 10 slots at 15 kHz (Case A), 20 slots at 30 kHz.
    const int slots = ssbCase == 0 ? 10 : 20;
    std::vector<double> powers(size_t(slots * kSymbolsPerSlot));
    const double noise = Milliwatts(NrNoisePerReDbm(ssbCase));
    const bool tdd = ssbCase == 3;
    std::vector<bool> ssb(powers.size(), false);
    // Each SSB covers four consecutive symbols; only the first half frame's positions are marked,
    // and positions past the frame's end are skipped.
    for (const NrCell* c : cells)
        for (int first : SsbFirstSymbols(ssbCase, NrMaxBeams(ssbCase, c->ssbKhz)))
            for (int k = 0; k < 4 && size_t(first + k) < ssb.size(); ++k)
                ssb[size_t(first + k)] = true;
    for (size_t s = 0; s < powers.size(); ++s) {
        const int slot = int(s) / kSymbolsPerSlot, symbol = int(s) % kSymbolsPerSlot;
        // Only case 3 is TDD; at 30 kHz, five slots span 2.5 ms, so DDDSU repeats four times per
        // frame.
        const char kind = tdd ? kTddSlots[slot % 5] : 'D';
        const bool downlink = kind == 'D' || (kind == 'S' && symbol < kSpecialDownlinkSymbols);
        // Uplink symbols hold noise only. Downlink symbols add each cell at full power on marked
        // SSB symbols and at its load elsewhere.
        double mw = noise;
        if (downlink)
            for (const NrCell* c : cells)
                mw += Milliwatts(c->rsrpDbm) * (ssb[s] ? 1.0 : c->load);
        powers[s] = Dbm(mw) + wobble(random);
    }
    return powers;
}
} // namespace

const std::vector<NrCell>& NrDeployment()
{
    // n5 (Case A) at GSCN 2184, n28 (Case A) at GSCN 1907, n41 (Case C, unpaired) at
    // GSCN 6312, n78 (Case C, unpaired) at GSCN 7853, and single cells on the channel
    // scan's presets: n71 and n25 (Case A; the n25 cell announces k_SSB 24, no system
    // information), n77 and n78 (Case C).
    static const std::vector<NrCell> cells = {
        {167, 1, 873750, 0, 1, -80.0, 0.30, 900.0, 40, 6, 0x24, 0},
        {40, 2, 873750, 0, 3, -86.0, 0.20, 2600.0, -70, 2, 0x24, 0},
        {5, 0, 873750, 0, 0, -95.0, 0.10, 6100.0, 110, 18, 0x51, 1},
        {100, 1, 763250, 0, 2, -84.0, 0.25, 1500.0, -25, 4, 0x12, 0},
        {200, 0, 2524950, 3, 5, -82.0, 0.35, 700.0, 55, 0, 0x03, 0},
        {310, 2, 2524950, 3, 2, -88.0, 0.20, 3300.0, -95, 10, 0x03, 1},
        {300, 1, 3509760, 3, 6, -79.0, 0.40, 500.0, 30, 0, 0xC4, 0},
        {12, 0, 3509760, 3, 1, -90.0, 0.20, 4200.0, -60, 8, 0xC4, 0},
        {299, 1, 627650, 0, 2, -93.0, 0.40, 2600.0, 50, 11, 0x24, 0},
        {15, 0, 1965650, 0, 3, -107.0, 0.20, 5200.0, -20, 24, 0x00, 0},
        {11, 0, 3408960, 3, 5, -96.0, 0.50, 900.0, 30, 0, 0xC4, 0},
        {256, 0, 3730080, 3, 4, -99.0, 0.40, 1400.0, -45, 0, 0xC4, 0},
    };
    return cells;
}

int NrGscn(uint32_t f)
{
    // Below 3 GHz, f = N × 1200 + M × 50 with M in 1, 3, 5. 873750 fails M = 1 (remainder 100) and
    // matches M = 3 with N = 728, giving 3 × 728 + 0 = 2184.
    if (f < 3000000) {
        for (int m : {1, 3, 5}) {
            const uint32_t rest = uint32_t(m) * 50;
            if (f > rest && (f - rest) % 1200 == 0) {
                const int n = int((f - rest) / 1200);
                if (n >= 1 && n <= 2499)
                    return 3 * n + (m - 3) / 2;
            }
        }
        return -1;
    }
    // 3509760 − 3000000 = 509760 = 354 × 1440, so GSCN 7499 + 354 = 7853; beyond N = 14756 the
    // result is −1.
    if ((f - 3000000) % 1440 != 0)
        return -1;
    const int n = int((f - 3000000) / 1440);
    return n <= 14756 ? 7499 + n : -1;
}

uint32_t NrGscnKhz(int gscn)
{
    // Inverse of the lower branch: 2184 gives n = 2185 / 3 = 728 and m = 3, so 728 × 1200 + 150 =
    // 873750 kHz; GSCN 2 gives 1250 kHz.
    if (gscn >= 2 && gscn <= 7498) {
        const int n = (gscn + 1) / 3;
        const int m = 2 * (gscn - 3 * n) + 3;
        return uint32_t(n) * 1200 + uint32_t(m) * 50;
    }
    // Numbers outside 2..22255 return 0.
    if (gscn >= 7499 && gscn <= 22255)
        return 3000000 + uint32_t(gscn - 7499) * 1440;
    return 0;
}

uint8_t NrMaxBeams(uint8_t ssbCase, uint32_t ssbKhz)
{
    // A Case C cell at 2524950 kHz gets 8 beams; a Case A cell at 873750 kHz gets 4.
    const uint32_t limit = ssbCase == 3 ? 2400000 : 3000000;
    return ssbKhz > limit ? 8 : 4;
}

uint32_t NrSubcarrierKhz(uint8_t ssbCase) { return ssbCase == 0 ? 15 : 30; }

double NrNoisePerReDbm(uint8_t ssbCase)
{
    // Thermal noise of −174 dBm/Hz over one subcarrier, plus the noise figure: about −125.2 dBm at
    // 15 kHz and −122.2 dBm at 30 kHz.
    return -174.0 + 10.0 * std::log10(double(NrSubcarrierKhz(ssbCase)) * 1000.0) + kNoiseFigureDb;
}

uint32_t NrMibWord(const NrCell& c, uint32_t frameNumber)
{
    const uint32_t sfn = frameNumber & 0x3FF;
    const uint32_t scsCommon = c.ssbCase == 0 ? 0 : 1; // scs15or60 / scs30or120
    // Bits 31, 9, 3 and 0 stay clear. k_SSB 24 (0x18) puts 8 in bits 20-23 and sets bit 2.
    return (sfn >> 4) << 25 | scsCommon << 24 | uint32_t(c.kSsb & 0xF) << 20 | uint32_t(c.dmrsTypeAPosition & 1) << 19 |
           uint32_t(c.pdcchConfigSib1) << 11 | 1u << 10 /* not barred */ | (sfn & 0xF) << 4 |
           uint32_t((c.kSsb >> 4) & 1) << 2;
}

std::vector<NrMeasurement> MeasureNrCells(uint32_t centreKhz, uint32_t searchMhz, uint8_t ssbCase,
                                          int snrThresholdDb, uint16_t pciLock, uint32_t frameNumber)
{
    const std::vector<const NrCell*> cells = HeardCells(centreKhz, searchMhz, ssbCase);
    const double total = TotalPerRe(cells, ssbCase);
    // SS-RSRQ = N x SS-RSRP / RSSI, with the RSSI measured over the SSB's symbols and its
    // N = 20 resource blocks (12 resource elements each), as the reported RSSI is. SS-RSRP
    // is the power of the secondary synchronisation signal's resource elements: the SSS
    // column of the record, not the reference signals'.
    const double ssbSymbols = SsbSymbolsPerRe(cells, ssbCase);
    std::vector<NrMeasurement> out;
    for (const NrCell* c : cells) {
        // A lock of 1008 or more means no lock; otherwise only that PCI's beams are kept.
        if (pciLock < kNrPciCount && c->Pci() != pciLock)
            continue;
        // The load-weighted total minus this cell's own loaded share; all beams of the cell are
        // compared against the same interference.
        const double interference = total - Milliwatts(c->rsrpDbm) * c->load;
        const uint8_t beams = NrMaxBeams(ssbCase, c->ssbKhz);
        for (uint8_t b = 0; b < beams; ++b) {
            // Power falls 6 dB per index from the best beam. PCI 502 (best beam 1, −80 dBm, 4
            // beams) gives −86, −80, −86, −92 dBm for beams 0..3.
            const double rsrp = c->rsrpDbm - kBeamStepDb * std::abs(int(b) - int(c->bestBeam));
            const double own = Milliwatts(rsrp);
            const double sinr = Dbm(own / interference);
            // The threshold tests the PSS SINR (offset index 0); the MIB decode below tests the
            // PBCH SINR (index 3).
            if (sinr + kLteSinrOffsetDb[0] < snrThresholdDb)
                continue;
            const double ssRsrp = Milliwatts(rsrp + kLtePowerOffsetDb[1]);
            // Dividing by 12 resource elements of per-RE SSB-symbol power equals N × RSRP over the
            // RSSI of N resource blocks, with N cancelled.
            const double rsrq = Dbm(ssRsrp / (12.0 * ssbSymbols));
            const uint32_t mib = sinr + kLteSinrOffsetDb[3] >= kLtePbchDecodeDb ? NrMibWord(*c, frameNumber) : 0xFFFFFFFFu;
            out.push_back({c, b, rsrp, sinr, rsrq, mib});
        }
    }
    // Stable, so equal powers keep deployment order, then beam order: beams 0 and 2 of the example
    // above, both −86 dBm, stay 0 before 2.
    std::stable_sort(out.begin(), out.end(),
                     [](const NrMeasurement& a, const NrMeasurement& b) { return a.rsrpDbm > b.rsrpDbm; });
    if (out.size() > 8)
        out.resize(8);
    return out;
}

double NrRssiSsbDbm(uint32_t centreKhz, uint32_t searchMhz, uint8_t ssbCase)
{
    // The SSB's own symbols over its 240 subcarriers.
    return Dbm(kSsbSubcarriers * SsbSymbolsPerRe(HeardCells(centreKhz, searchMhz, ssbCase), ssbCase));
}

std::vector<uint32_t> NrSsbSearch(uint32_t centreKhz, uint32_t searchMhz, uint8_t ssbCase)
{
    std::vector<uint32_t> found;
    for (const NrCell* c : HeardCells(centreKhz, searchMhz, ssbCase))
        if (NrGscn(c->ssbKhz) >= 0 && std::find(found.begin(), found.end(), c->ssbKhz) == found.end())
            found.push_back(c->ssbKhz);
    std::sort(found.begin(), found.end());
    if (found.size() > 8)
        found.resize(8);
    return found;
}

uint16_t NrPoints(uint8_t displayMode, uint8_t ssbCase)
{
    switch (displayMode) {
    case 0: return kNrPciCount;
    case 2: {
        size_t bytes = 8;
        // 8 header bytes plus two per point: 8 + 2 × (62 + 62 + 96 + 120) = 688.
        for (int n : kConstellationPoints)
            bytes += 2 * size_t(n);
        return uint16_t(bytes);
    }
    // Modes 1 and 3 take one point per symbol of a frame: 140 for Case A, 280 otherwise.
    default: return uint16_t((ssbCase == 0 ? 10 : 20) * kSymbolsPerSlot);
    }
}

std::vector<uint8_t> NrResult(NrRun& run, const std::array<uint8_t, 128>& setup,
                              const std::array<uint32_t, 5>& settings, uint16_t periodMs, int64_t nowMs,
                              std::mt19937& random)
{
    const uint8_t displayMode = std::min<uint8_t>(setup[0], 3);
    const uint8_t ssbCase = setup[1];
    const uint32_t centre = settings[1] & 0x0FFFFFFFu;
    // The window is clamped to 5..100 MHz, while the change test below compares the raw setup
    // byte.
    const uint32_t searchMhz = std::clamp<uint32_t>(setup[3], 5, 100);
    // The PCI lock is read little-endian from setup bytes 4 and 5.
    const uint16_t lock = uint16_t(setup[4] | setup[5] << 8);
    const int threshold = int((settings[4] >> 4) & 0x3F) - 32;
    const uint32_t frame = uint32_t(nowMs / 10) % 1024;
    // NrRun starts with bandwidth 0, so the first non-zero bandwidth also starts a search.
    if (setup[3] != run.searchBandwidth) {
        // A new search bandwidth: search the SSB frequencies within it.
        run.searchBandwidth = setup[3];
        run.searchResults = 1;
        run.listPending = true;
    }
    const bool searching = run.searchResults > 0;
    if (searching)
        --run.searchResults;
    const uint16_t points = NrPoints(displayMode, ssbCase);

    // The frequency search ends with a channel list instead of cells.
    const bool list = !searching && run.listPending;
    // Cleared once the list is produced, so each search yields one list.
    run.listPending = run.listPending && !list;
    const std::vector<NrMeasurement> beams =
        searching || list ? std::vector<NrMeasurement>{} : MeasureNrCells(centre, searchMhz, ssbCase, threshold, lock, frame);
    // Taken even while searching or listing, because the symbol-power trace is drawn from the
    // heard cells rather than from the measured beams.
    const std::vector<const NrCell*> heard = HeardCells(centre, searchMhz, ssbCase);

    std::vector<uint8_t> result;
    if (displayMode == 0) {
        std::uniform_real_distribution<float> floor(1.0f, 4.0f);
        std::vector<float> correlation(points);
        for (float& v : correlation)
            v = floor(random);
        for (const NrMeasurement& m : beams) {
            const double snr = std::pow(10.0, (m.sinrDb + kLteSinrOffsetDb[1]) / 10.0);
            float& v = correlation[m.cell->Pci()];
            // Several beams share a PCI; the peak keeps the largest of their values.
            v = std::max(v, float(100.0 * snr / (1.0 + snr)));
        }
        result = EncodeTraceResult(correlation, kNrExtraWords, 100.0f, 0.0f);
    } else if (displayMode == 2) {
        result.assign(kLteRecordBytes + points, 0);
        uint8_t* groups = result.data() + kLteRecordBytes;
        // The scatter follows the strongest beam's SINR, or −10 dB when no beam is reported.
        const double sinr = beams.empty() ? -10.0 : beams.front().sinrDb;
        size_t offset = 8;
        std::uniform_int_distribution<int> pick(0, 3);
        for (int g = 0; g < 4; ++g) {
            WriteU16(groups + 2 * g, uint16_t(kConstellationPoints[g]));
            // Per-axis noise: at 20 dB SINR plus offset, sigma = 40 × 0.1 / √2 ≈ 2.83 units.
            const double sigma = kConstellationRadius * std::pow(10.0, -(sinr + kLteSinrOffsetDb[size_t(g)]) / 20.0) /
                                 std::sqrt(2.0);
            std::normal_distribution<double> noise(0.0, sigma);
            for (int n = 0; n < kConstellationPoints[g]; ++n) {
                // PSS and SSS are BPSK m-sequences; DMRS and PBCH are QPSK.
                const int q = pick(random);
                // Bit 0 of q picks the in-phase sign and bit 1 the quadrature sign for groups 2
                // and 3; both are scaled by 0.7071 to keep the radius.
                double x = (q & 1) ? 1.0 : -1.0, y = 0.0;
                if (g >= 2) {
                    x *= 0.7071;
                    y = (q & 2) ? 0.7071 : -0.7071;
                }
                x = x * kConstellationRadius + noise(random);
                y = y * kConstellationRadius + noise(random);
                groups[offset++] = uint8_t(int8_t(std::clamp(std::lround(x), -127L, 127L)));
                groups[offset++] = uint8_t(int8_t(std::clamp(std::lround(y), -127L, 127L)));
            }
        }
        // Pads the result to a multiple of four bytes.
        while (result.size() % 4)
            result.push_back(0);
    } else {
        const std::vector<double> powers = SymbolPowers(heard, ssbCase, random);
        std::vector<float> levels(powers.size());
        if (displayMode == 1) {
            for (size_t i = 0; i < powers.size(); ++i)
                levels[i] = float(powers[i]);
            result = EncodeTraceResult(levels, kNrExtraWords, -40.0f, -140.0f);
        } else {
            // Mode 3 is linear relative to the frame's strongest symbol: a symbol 3 dB down shows
            // about 50.
            const double peak = *std::max_element(powers.begin(), powers.end());
            for (size_t i = 0; i < powers.size(); ++i)
                levels[i] = float(100.0 * std::pow(10.0, (powers[i] - peak) / 10.0));
            result = EncodeTraceResult(levels, kNrExtraWords, 100.0f, 0.0f);
        }
    }

    uint8_t* r = result.data();
    if (list) {
        // The SSB frequencies found, in kHz, in the MIB words; the technology is the case.
        const std::vector<uint32_t> found = NrSsbSearch(centre, searchMhz, ssbCase);
        // Byte 0 counts the frequencies; the MIB slots carry kHz values, and RSRQ 127 marks every
        // row as holding no cell.
        r[0] = uint8_t(found.size());
        r[1] = 0;
        for (size_t i = 0; i < 8; ++i) {
            WriteU32(r + kMib + 4 * i, i < found.size() ? found[i] : 0);
            r[kRsrq + i] = 127;
        }
        WriteU16(r + kDuration, periodMs);
        r[kDisplayMode] = displayMode;
        // 0x10 flags a channel list; the low nibble carries the SSB case.
        r[kChannelList] = uint8_t(0x10 | (ssbCase & 0x0F));
        return result;
    }
    r[0] = uint8_t(beams.size());
    r[1] = searching ? 1 : 0;
    for (size_t i = 0; i < beams.size(); ++i) {
        const NrMeasurement& m = beams[i];
        const NrCell& c = *m.cell;
        for (size_t s = 0; s < 4; ++s) {
            WriteU16(r + kPsPower + 16 * s + 2 * i, uint16_t(Hundredths(m.rsrpDbm + kLtePowerOffsetDb[s])));
            WriteU16(r + kPsQuality + 16 * s + 2 * i, QualityWord(m.sinrDb + kLteSinrOffsetDb[s]));
        }
        // PCI × 8 + beam: PCI 502, beam 1 gives 4017.
        WriteU16(r + kIdentity + 2 * i, m.Identity());
        // 500 m is 1.668 µs, × 256 = 427, which is split into 1 and 171.
        const long delay = std::lround(c.distanceM / kSpeedOfLight * 1e6 * 256.0);
        WriteU16(r + kDelayHigh + 2 * i, uint16_t(int16_t(delay >> 8)));
        r[kDelayLow + i] = uint8_t(delay & 0xFF);
        // The cell's configured offset is reported for every beam, whatever the centre.
        WriteU16(r + kFrequencyOffset + 2 * i, uint16_t(c.frequencyOffsetHz));
        r[kRsrq + i] = uint8_t(int8_t(std::clamp(std::lround(m.rsrqDb), -127L, 126L)));
        WriteU32(r + kMib + 4 * i, m.mib);
    }
    // Rows past the reported beams get RSRQ 127 and an undecoded MIB.
    for (size_t i = beams.size(); i < 8; ++i) {
        r[kRsrq + i] = 127;
        WriteU32(r + kMib + 4 * i, 0xFFFFFFFFu);
    }
    WriteU16(r + kDuration, periodMs);
    r[kDisplayMode] = displayMode;
    r[kChannelList] = 0;
    WriteU16(r + kRssi, uint16_t(Hundredths(NrRssiSsbDbm(centre, searchMhz, ssbCase))));
    return result;
}

} // namespace sim
