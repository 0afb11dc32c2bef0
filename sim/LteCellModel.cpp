/*
 * Simulates the LTE cell measurement. A fixed deployment of cells, built once, is filtered by
 * carrier distance and duplex. Each heard cell gets a SINR, RSRQ and MIB word, all derived from
 * one shared sum of noise and loaded cell powers. LteResult, the entry point, packs the strongest
 * eight cells into a 234-byte cell record at the start of the result, with the display mode's
 * trace after it. LteResult also counts down the run's searching results, so right after a start
 * it reports no cells and sets the searching flag. The caller's random engine drives every trace's
 * noise.
 */
#include "sim/LteCellModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/ByteOrder.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
constexpr double kSpeedOfLight = 299792458.0;
constexpr double kNoiseFigureDb = 7.0;
// Byte offsets of the cell record fields. Each per-cell array has eight slots, so a 16-bit field
// spans 16 bytes (kPsPower covers 2..17), and the four quality arrays from kPsQuality take 64
// bytes, up to kIdentity.
constexpr size_t kPsPower = 2, kSsPower = 18, kRsPower = 34, kPbchPower = 50;
constexpr size_t kPsQuality = 66, kIdentity = 130, kDelayHigh = 146, kFrequencyOffset = 162;
constexpr size_t kDelayLow = 178, kRsrq = 186, kMib = 196, kDuration = 228, kDisplayMode = 230;
constexpr size_t kChannelList = 231, kRssi = 232;
// Uplink-downlink configuration 1: D S U U D D S U U D; the special subframe's first
// symbols carry the downlink.
constexpr char kTddSubframes[] = "DSUUDDSUUD";
// Only symbols 0..5 of an 'S' subframe count as downlink, so symbols 6..13 carry nothing but
// receiver noise in SymbolPowers.
constexpr int kDwPtsSymbols = 6;
constexpr int kSymbolsPerSubframe = 14;
// Points per constellation group, in the order PSS, SSS, reference signals, PBCH, which matches
// the index of kLteSinrOffsetDb. LtePoints turns them into the mode-2 size: 8 + 2 x 340 = 688
// bytes.
constexpr int kConstellationPoints[4] = {62, 62, 96, 120};
// Ideal symbol radius in signed-byte units, leaving room for noise below the ±127 clamp.
constexpr double kConstellationRadius = 40.0;

double Milliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }
double Dbm(double mw) { return 10.0 * std::log10(mw); }

bool Heard(const LteCell& c, uint32_t centreKhz, uint32_t searchMhz, bool tdd)
{
    // With 10 MHz, a carrier up to 5000 kHz from the centre is heard; a zero bandwidth counts as 1
    // MHz.
    const uint32_t halfKhz = std::max<uint32_t>(searchMhz, 1) * 500;
    // The larger value is subtracted from in either order, so the unsigned distance never wraps.
    const uint32_t distance = c.carrierKhz > centreKhz ? c.carrierKhz - centreKhz : centreKhz - c.carrierKhz;
    return c.tdd == tdd && distance <= halfKhz;
}

// The pointers refer into the static deployment vector, which lives as long as the program, so
// they stay valid after the call.
std::vector<const LteCell*> HeardCells(uint32_t centreKhz, uint32_t searchMhz, bool tdd)
{
    std::vector<const LteCell*> heard;
    for (const LteCell& c : LteDeployment())
        if (Heard(c, centreKhz, searchMhz, tdd))
            heard.push_back(&c);
    return heard;
}

// Quality word of a SINR: q = snr / (1 + snr) in 1/65535.
uint16_t QualityWord(double sinrDb)
{
    // At 0 dB, snr is 1 and 65535 x 0.5 = 32767.5, which rounds to 32768. The word nears 65535 for
    // strong signals and 0 for weak ones.
    const double snr = std::pow(10.0, sinrDb / 10.0);
    return uint16_t(std::clamp(std::lround(65535.0 * snr / (1.0 + snr)), 0L, 65535L));
}

// Scales to hundredths and saturates to int16, so -78.0 dBm becomes -7800.
int16_t Hundredths(double v) { return int16_t(std::clamp(std::lround(v * 100.0), -32768L, 32767L)); }

// The time-domain power of each of the 140 symbols of a frame, dBm per resource element.
std::vector<double> SymbolPowers(const std::vector<const LteCell*>& cells, bool tdd, std::mt19937& random)
{
    // Gaussian jitter with a 0.4 dB standard deviation, added to every symbol's level.
    std::normal_distribution<double> wobble(0.0, 0.4);
    std::vector<double> powers(140);
    const double noise = Milliwatts(LteNoisePerReDbm());
    for (int s = 0; s < 140; ++s) {
        // The 140 symbols are ten subframes of 14. In TDD the subframe index picks D, S or U from
        // the configuration string; FDD treats every symbol as downlink.
        const int subframe = s / kSymbolsPerSubframe, symbol = s % kSymbolsPerSubframe;
        const char kind = tdd ? kTddSubframes[subframe] : 'D';
        const bool downlink = kind == 'D' || (kind == 'S' && symbol < kDwPtsSymbols);
        // Every symbol starts from the receiver noise, so uplink symbols read the noise level
        // instead of Dbm(0).
        double mw = noise;
        if (downlink) {
            // Symbols 0, 4, 7 and 11 carry the reference signals of the first two ports.
            const bool reference = symbol % 7 == 0 || symbol % 7 == 4;
            for (const LteCell* c : cells)
                mw += Milliwatts(c->rsrpDbm) * (reference ? std::max(c->load, 1.0 / 3.0) : c->load);
        }
        powers[size_t(s)] = Dbm(mw) + wobble(random);
    }
    return powers;
}
} // namespace

const std::vector<LteCell>& LteDeployment()
{
    // Band 5 (869-894 MHz) at 875 MHz, band 3 at 1850 MHz, band 41 (TDD) at 2595 MHz, and
    // single cells on the channel scan's factory lists and presets (bands 2, 3, 8, 12, 13,
    // 14, 66 and, TDD, 39 and 40), far enough from the others not to be heard with them.
    // Then the single cells the blind scan finds besides: two more in band 5, six more in
    // band 3, a town of fifteen carriers 6 MHz apart in bands 1 and 65, one in band 7 and,
    // TDD, one more in band 40. No carrier lies within 5 MHz of another, so that a search
    // of the factory 10 MHz bandwidth on a carrier hears that carrier's cells only.
    static const std::vector<LteCell> cells = [] {
        // Fields are in LteCell order: nid1, nid2, carrier kHz, TDD, bandwidth code, ports, RSRP
        // dBm, load, distance m, frequency offset Hz, PHICH duration, PHICH resource.
        std::vector<LteCell> c = {
            {33, 2, 875000, false, 3, 2, -78.0, 0.25, 850.0, 35, 0, 1},
            {85, 2, 875000, false, 3, 4, -82.5, 0.20, 2400.0, -60, 0, 1},
            {4, 2, 875000, false, 3, 2, -87.0, 0.15, 4100.0, 120, 1, 2},
            {110, 2, 875000, false, 3, 1, -93.5, 0.10, 7200.0, -150, 0, 0},
            {150, 1, 875000, false, 3, 2, -99.0, 0.10, 9800.0, 80, 0, 0},
            {12, 2, 1850000, false, 5, 2, -80.0, 0.30, 1200.0, 20, 0, 1},
            {150, 1, 1850000, false, 5, 4, -84.0, 0.20, 3100.0, -45, 0, 3},
            {66, 2, 2595000, true, 5, 2, -85.0, 0.40, 1600.0, 60, 0, 1},
            {21, 0, 2595000, true, 5, 2, -91.0, 0.20, 3900.0, -90, 0, 1},
            {71, 2, 1870000, false, 4, 2, -95.5, 0.30, 2400.0, 40, 0, 1},
            {134, 0, 939000, false, 3, 2, -104.0, 0.40, 4100.0, -80, 0, 1},
            {96, 0, 1815000, false, 2, 1, -112.0, 0.20, 6500.0, 150, 0, 1},
            {22, 0, 723000, false, 2, 2, -83.0, 0.50, 1200.0, 25, 0, 1},
            {50, 0, 739000, false, 3, 2, -97.0, 0.40, 3300.0, -40, 0, 1},
            {6, 1, 751000, false, 3, 2, -90.0, 0.50, 2100.0, 70, 0, 1},
            {111, 0, 1935000, false, 5, 4, -86.0, 0.50, 1500.0, -15, 0, 1},
            {40, 0, 2350000, true, 5, 2, -81.0, 0.50, 700.0, 10, 0, 1},
            {4, 0, 1895000, true, 4, 2, -92.0, 0.30, 1900.0, -55, 0, 1},
            {71, 0, 881500, false, 2, 2, -91.0, 0.30, 3000.0, -40, 0, 1},
            {140, 1, 889000, false, 2, 1, -103.0, 0.20, 8000.0, 90, 0, 0},
            {120, 0, 2320000, true, 5, 2, -84.0, 0.40, 1300.0, 25, 0, 1},
            {101, 1, 2655000, false, 5, 2, -92.0, 0.30, 2700.0, -35, 0, 1},
        };
        // Band 3 between the carriers above, 1.4 and 3 MHz wide.
        const uint32_t band3[] = {1807000, 1821000, 1827000, 1833000, 1839000, 1861000};
        // Identities and levels are spread by modular formulas. For k = 3: nid1 = (159 + 17) % 168
        // = 8, nid2 = 1, bandwidth code 1 and RSRP -75 - 33 % 30 = -78 dBm.
        for (uint32_t k = 0; k < std::size(band3); ++k)
            c.push_back({uint16_t((53 * k + 17) % 168), uint8_t((k + 1) % 3), band3[k], false, uint8_t(k % 2), 2,
                         -75.0 - double((11 * k) % 30), 0.30, 1100.0 + 500.0 * k, int16_t(k % 2 ? -30 : 45), 0, 1});
        // Bands 1 and 65: 5 MHz carriers from 2113 MHz on, 6 MHz apart.
        for (uint32_t k = 0; k < 15; ++k)
            c.push_back({uint16_t((37 * k + 11) % 168), uint8_t(k % 3), 2113000 + 6000 * k, false, 2, 2,
                         -70.0 - double((13 * k) % 35), 0.35, 900.0 + 400.0 * k, int16_t(k % 2 ? 60 : -20), 0, 1});
        return c;
    }();
    return cells;
}

// Thermal noise of -174 dBm/Hz over one 15 kHz subcarrier (+41.76 dB), plus the noise figure,
// gives about -125.24 dBm.
double LteNoisePerReDbm() { return -174.0 + 10.0 * std::log10(15000.0) + kNoiseFigureDb; }

uint32_t LteMibWord(const LteCell& c, uint32_t frameNumber)
{
    // Each field is masked to its width except the port count, which fills the top byte; bits 0-9
    // stay zero. Frame 1023 puts 1023 >> 2 = 255 in bits 10-17, so the word stays the same for
    // four frames in a row.
    return uint32_t(c.bandwidthCode & 7) << 21 | uint32_t(c.phichDuration & 1) << 20 |
           uint32_t(c.phichResource & 3) << 18 | ((frameNumber >> 2) & 0xFF) << 10 | uint32_t(c.antennaPorts) << 24;
}

std::vector<LteMeasurement> MeasureLteCells(uint32_t centreKhz, uint32_t searchMhz, bool tdd, int snrThresholdDb,
                                            uint32_t frameNumber)
{
    const std::vector<const LteCell*> cells = HeardCells(centreKhz, searchMhz, tdd);
    const double noise = Milliwatts(LteNoisePerReDbm());
    // The per-resource-element total is the noise plus every heard cell's RSRP weighted by its
    // load; each cell's interference and its RSRQ both come from it.
    double total = noise;
    for (const LteCell* c : cells)
        total += Milliwatts(c->rsrpDbm) * c->load;
    std::vector<LteMeasurement> out;
    for (const LteCell* c : cells) {
        const double own = Milliwatts(c->rsrpDbm);
        const double interference = total - own * c->load; // the others' load and the noise
        // The cell's full RSRP is set against the others' loaded power. A cell alone at -80 dBm
        // sees only the -125.24 dBm noise and gets 45.24 dB.
        const double sinr = Dbm(own / interference);
        // Detection uses the PSS offset (+1 dB). A cell below the threshold is left out of the
        // result entirely, not just its MIB.
        if (sinr + kLteSinrOffsetDb[0] < snrThresholdDb)
            continue; // its synchronisation signal is not found
        // RSRQ = N x RSRP / RSSI over N resource blocks (12 N subcarriers).
        const double rsrq = Dbm(own / (12.0 * total));
        // The PBCH SINR sits 0.5 dB under the reference signals, so the MIB needs a reference SINR
        // of at least -5.5 dB.
        const uint32_t mib =
            sinr + kLteSinrOffsetDb[3] >= kLtePbchDecodeDb ? LteMibWord(*c, frameNumber) : 0xFFFFFFFFu;
        // For a lone cell at -80 dBm with load 0.3, the noise is negligible and RSRQ = own / (12 x
        // 0.3 x own), about -5.56 dB.
        out.push_back({c, sinr, rsrq, mib});
    }
    // Sorting comes after the threshold filter, so the cut to eight keeps the strongest detected
    // cells; eight is the slot count of the cell record.
    std::sort(out.begin(), out.end(),
              [](const LteMeasurement& a, const LteMeasurement& b) { return a.cell->rsrpDbm > b.cell->rsrpDbm; });
    if (out.size() > 8)
        out.resize(8);
    return out;
}

double LteRssi6RbDbm(uint32_t centreKhz, uint32_t searchMhz, bool tdd)
{
    double total = Milliwatts(LteNoisePerReDbm());
    for (const LteCell* c : HeardCells(centreKhz, searchMhz, tdd))
        total += Milliwatts(c->rsrpDbm) * c->load;
    // The 72 subcarriers (6 RB x 12) add 10 log10 72, about 18.57 dB, to the per-RE total.
    return Dbm(72.0 * total);
}

uint16_t LtePoints(uint8_t displayMode)
{
    switch (displayMode) {
    // One correlation point per physical cell identity, 168 x 3 = 504, indexed by Pci().
    case 0: return 504;
    case 2: {
        // Four 16-bit group counts come first, then an x byte and a y byte per point.
        size_t bytes = 8;
        for (int n : kConstellationPoints)
            bytes += 2 * size_t(n);
        return uint16_t(bytes);
    }
    default: return 140;
    }
}

std::vector<uint8_t> LteResult(LteRun& run, const std::array<uint8_t, 128>& setup,
                               const std::array<uint32_t, 5>& settings, uint16_t periodMs, int64_t nowMs,
                               std::mt19937& random)
{
    // Display modes above 3 are treated as 3.
    const uint8_t displayMode = std::min<uint8_t>(setup[0], 3);
    // The low 28 bits of settings word 1 hold the centre in kHz; the top bit of word 0 selects
    // TDD.
    const uint32_t centre = settings[1] & 0x0FFFFFFFu;
    const bool tdd = (settings[0] >> 31) != 0;
    const uint32_t searchMhz = setup[8];
    // Bits 4-9 of settings word 4 hold the threshold offset by 32, giving -32..31 dB.
    const int threshold = int((settings[4] >> 4) & 0x3F) - 32;
    // One frame per 10 ms of the clock, wrapping at 1024 like the system frame number.
    const uint32_t frame = uint32_t(nowMs / 10) % 1024;
    // LteRun starts at 1, so the first result carries no cells and sets the searching byte; only
    // later results measure.
    const bool searching = run.searchResults > 0;
    if (searching)
        --run.searchResults;
    const std::vector<LteMeasurement> cells =
        searching ? std::vector<LteMeasurement>{} : MeasureLteCells(centre, searchMhz, tdd, threshold, frame);
    // Every heard cell, detected or not, feeds the symbol power trace.
    const std::vector<const LteCell*> heard = HeardCells(centre, searchMhz, tdd);

    // The trace of the display mode.
    std::vector<uint8_t> result;
    const uint16_t points = LtePoints(displayMode);
    if (displayMode == 0) {
        // Identities without a detected cell show a random floor of 1..4 %.
        std::uniform_real_distribution<float> floor(1.0f, 4.0f);
        std::vector<float> correlation(points);
        for (float& v : correlation)
            v = floor(random);
        for (const LteMeasurement& m : cells) {
            const double snr = std::pow(10.0, (m.sinrDb + kLteSinrOffsetDb[1]) / 10.0);
            // A detected cell's peak uses the SSS offset; a cell at 0 dB after the offset peaks at
            // 50.
            correlation[m.cell->Pci()] = float(100.0 * snr / (1.0 + snr));
        }
        result = EncodeTraceResult(correlation, kLteExtraWords, 100.0f, 0.0f);
    } else if (displayMode == 2) {
        // Mode 2 builds its bytes directly rather than through EncodeTraceResult: the record area
        // comes first, followed by the raw constellation bytes, all starting at zero.
        result.assign(kLteRecordBytes + points, 0);
        uint8_t* groups = result.data() + kLteRecordBytes;
        // The strongest cell's signals: PSS on the unit circle, SSS on the real axis, the
        // reference signals and PBCH as QPSK, each spread by its SINR.
        const double sinr = cells.empty() ? -10.0 : cells.front().sinrDb;
        size_t offset = 8;
        std::uniform_int_distribution<int> pick(0, 3);
        std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
        for (int g = 0; g < 4; ++g) {
            WriteU16(groups + 2 * g, uint16_t(kConstellationPoints[g]));
            // Per-axis noise is the radius scaled by the group's SINR: at 20 dB with offset 0, 40
            // x 0.1 / 1.414 ≈ 2.83.
            const double sigma = kConstellationRadius * std::pow(10.0, -(sinr + kLteSinrOffsetDb[size_t(g)]) / 20.0) /
                                 std::sqrt(2.0);
            std::normal_distribution<double> noise(0.0, sigma);
            for (int n = 0; n < kConstellationPoints[g]; ++n) {
                double x, y;
                if (g == 0) {
                    const double a = phase(random);
                    x = std::cos(a);
                    y = std::sin(a);
                } else if (g == 1) {
                    // SSS is drawn as ±1 on the real axis, with even odds from pick's four values.
                    x = pick(random) < 2 ? 1.0 : -1.0;
                    y = 0.0;
                } else {
                    const int q = pick(random);
                    x = (q & 1) ? 0.7071 : -0.7071;
                    y = (q & 2) ? 0.7071 : -0.7071;
                }
                x = x * kConstellationRadius + noise(random);
                y = y * kConstellationRadius + noise(random);
                // Each coordinate is rounded, clamped to a signed byte and stored as its
                // two's-complement bits.
                groups[offset++] = uint8_t(int8_t(std::clamp(std::lround(x), -127L, 127L)));
                groups[offset++] = uint8_t(int8_t(std::clamp(std::lround(y), -127L, 127L)));
            }
        }
        // Pads the buffer to whole 32-bit words.
        while (result.size() % 4)
            result.push_back(0);
    } else {
        // Modes 1 and 3 share the 140 symbol powers. Mode 1 sends them in dBm in a window from
        // -140 to -40; mode 3 sends them as a percentage of the strongest symbol.
        const std::vector<double> powers = SymbolPowers(heard, tdd, random);
        std::vector<float> levels(powers.size());
        if (displayMode == 1) {
            for (size_t i = 0; i < powers.size(); ++i)
                levels[i] = float(powers[i]);
            result = EncodeTraceResult(levels, kLteExtraWords, -40.0f, -140.0f);
        } else {
            const double peak = *std::max_element(powers.begin(), powers.end());
            for (size_t i = 0; i < powers.size(); ++i)
                levels[i] = float(100.0 * std::pow(10.0, (powers[i] - peak) / 10.0));
            result = EncodeTraceResult(levels, kLteExtraWords, 100.0f, 0.0f);
        }
    }

    // The cell record.
    uint8_t* r = result.data();
    // The record is written at the start of the result, whatever the display mode built. Byte 0 is
    // the count of detected cells, at most eight.
    r[0] = uint8_t(cells.size());
    r[1] = searching ? 1 : 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const LteMeasurement& m = cells[i];
        const LteCell& c = *m.cell;
        const size_t powerOffsets[4] = {kPsPower, kSsPower, kRsPower, kPbchPower};
        for (size_t s = 0; s < 4; ++s) {
            // Each of the four signals gets its power (RSRP plus its offset, in hundredths of dBm)
            // and its quality word; the 16-byte stride between signals holds the eight cell slots.
            WriteU16(r + powerOffsets[s] + 2 * i, uint16_t(Hundredths(c.rsrpDbm + kLtePowerOffsetDb[s])));
            WriteU16(r + kPsQuality + 16 * s + 2 * i, QualityWord(m.sinrDb + kLteSinrOffsetDb[s]));
        }
        WriteU16(r + kIdentity + 2 * i, c.Pci());
        // Delay in 1/256 µs: 850 m gives 2.835 µs x 256 ≈ 726, sent as high word 2 and low byte
        // 214.
        const long delay = std::lround(c.distanceM / kSpeedOfLight * 1e6 * 256.0); // 1/256 us
        WriteU16(r + kDelayHigh + 2 * i, uint16_t(int16_t(delay >> 8)));
        r[kDelayLow + i] = uint8_t(delay & 0xFF);
        WriteU16(r + kFrequencyOffset + 2 * i, uint16_t(c.frequencyOffsetHz));
        // RSRQ is clamped to -127..126 so that 127 stays free to mark an empty slot.
        r[kRsrq + i] = uint8_t(int8_t(std::clamp(std::lround(m.rsrqDb), -127L, 126L)));
        WriteU32(r + kMib + 4 * i, m.mib);
    }
    // Unused slots get the empty markers, RSRQ 127 and an all-ones MIB; their other fields are
    // left as they were.
    for (size_t i = cells.size(); i < 8; ++i) {
        r[kRsrq + i] = 127;
        WriteU32(r + kMib + 4 * i, 0xFFFFFFFFu);
    }
    WriteU16(r + kDuration, periodMs);
    r[kDisplayMode] = displayMode;
    r[kChannelList] = 0;
    // The RSSI covers every heard cell, detected or not, in hundredths of dBm.
    WriteU16(r + kRssi, uint16_t(Hundredths(LteRssi6RbDbm(centre, searchMhz, tdd))));
    return result;
}

} // namespace sim
