/*
 * Simulates the LTE blind scan in stages. BlindScanDeployment takes, once, the strongest measured
 * cell of each carrier, and BlindScanRanges turns the setup into inclusive kHz ranges.
 * PlanBlindScan lists every raster point where a cell is heard and gives each detection its step
 * along the ranges walked back to back. BlindScanResult then advances the run that PlanBlindScan
 * or ApplyBlindScanSetup last built, one result at a time.
 */
#include "sim/BlindScanModel.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/ByteOrder.h"
#include "sim/LteCellModel.h"
#include "sim/SignalModel.h"

namespace sim {
namespace {
// Raster offsets at which a cell is also heard, with what they cost its level and SINR.
struct Neighbour {
    int32_t offsetKhz;
    double levelLossDb;
    double sinrLossDb;
};
// A cell at 700000 kHz is thus reported at 699900, 700000 and 700200 kHz, weakest at 700200.
constexpr Neighbour kHeardAt[3] = {{-100, 1.0, 2.0}, {0, 0.0, 0.0}, {200, 2.0, 4.0}};
// The band-range entries the setup holds (packet bytes 88..151).
constexpr size_t kRangeEntriesOffset = 64;
constexpr size_t kRangeEntries = 32;
// No scan walks more than the instrument's whole range.
constexpr uint32_t kMaxSteps = 60000;
// The scan hears a carrier's cells as a search of one channel does, with the cell
// family's factory SNR threshold.
constexpr uint32_t kOneChannelMhz = 1;
constexpr int kSnrThresholdDb = -6;

// Rounds, then clamps to the int8 range: -130.4 gives -128.
int8_t Round8(double v) { return int8_t(std::clamp(std::lround(v), -128L, 127L)); }
} // namespace

const std::vector<BlindScanCell>& BlindScanDeployment()
{
    // Built once on first call. Carriers come from an ordered set, so they ascend, and carriers
    // where nothing is heard are left out.
    static const std::vector<BlindScanCell> cells = [] {
        std::set<std::pair<uint32_t, bool>> carriers;
        for (const LteCell& c : LteDeployment())
            carriers.insert({c.carrierKhz, c.tdd});
        std::vector<BlindScanCell> found;
        for (const auto& [khz, tdd] : carriers) {
            const auto heard = MeasureLteCells(khz, kOneChannelMhz, tdd, kSnrThresholdDb, 0);
            if (heard.empty())
                continue;
            const LteMeasurement& best = heard.front(); // strongest first
            found.push_back({best.cell->nid1, best.cell->nid2, khz, best.cell->rsrpDbm, best.sinrDb});
        }
        return found;
    }();
    return cells;
}

std::vector<std::pair<uint32_t, uint32_t>> BlindScanRanges(const std::array<uint8_t, 128>& setup)
{
    // F_start and F_end are whole MHz, scaled here to kHz.
    uint32_t start = uint32_t(ReadU16(&setup[4])) * 1000u;
    uint32_t end = uint32_t(ReadU16(&setup[6])) * 1000u;
    if (start > end)
        std::swap(start, end);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    const uint16_t first = ReadU16(&setup[kRangeEntriesOffset]);
    if (first == 0) {
        ranges.emplace_back(start, end);
        return ranges;
    }
    // Width + 1, then (gap - 1, width + 1) per further range, in 100-kHz steps.
    uint32_t low = start;
    // The first entry counts the first range's raster points: start 700000 and entry 51 give
    // 700000..705000 kHz, 51 points.
    uint32_t high = low + (uint32_t(first) - 1) * 100;
    ranges.emplace_back(low, high);
    // Reads entries in (gap, width) pairs, giving at most 15 more ranges; a zero in either ends
    // the list.
    for (size_t i = 1; i + 1 < kRangeEntries; i += 2) {
        const uint16_t gap = ReadU16(&setup[kRangeEntriesOffset + 2 * i]);
        const uint16_t width = ReadU16(&setup[kRangeEntriesOffset + 2 * i + 2]);
        if (gap == 0 || width == 0)
            break;
        // Gap 9 after a range ending at 705000 starts the next one at 706000.
        low = high + (uint32_t(gap) + 1) * 100;
        high = low + (uint32_t(width) - 1) * 100;
        ranges.emplace_back(low, high);
    }
    return ranges;
}

std::vector<BlindScanDetection> BlindScanDetections(const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    std::vector<BlindScanDetection> out;
    for (const auto& [low, high] : ranges) {
        // The first raster point at or above low, in 100-kHz units: 700050 gives 7001. Each range
        // walks at most kMaxSteps points.
        const uint32_t first = (low + 99) / 100;
        for (uint32_t f = first; f * 100 <= high && f - first < kMaxSteps; ++f) {
            for (const BlindScanCell& c : BlindScanDeployment())
                for (const Neighbour& n : kHeardAt)
                    if (int64_t(c.carrierKhz) + n.offsetKhz == int64_t(f) * 100)
                        out.push_back({c.Pci(), Round8(c.rsrpDbm - n.levelLossDb), Round8(c.sinrDb - n.sinrLossDb), f});
        }
    }
    return out;
}

BlindScanRun PlanBlindScan(const std::array<uint8_t, 128>& setup)
{
    BlindScanRun run;
    const auto ranges = BlindScanRanges(setup);
    run.detections = BlindScanDetections(ranges);
    // The raster step of each detection along the ranges walked one after the other.
    uint32_t before = 0;
    size_t d = 0;
    for (const auto& [low, high] : ranges) {
        const uint32_t first = (low + 99) / 100;
        // Counts the raster points in this range, capped like the walk, and gives 0 when the range
        // holds no raster point.
        const uint32_t steps = high >= first * 100 ? std::min(kMaxSteps, (high - first * 100) / 100 + 1) : 0;
        // Detections come in scan order, so each range takes the run of them that falls inside it,
        // offset by the steps of the ranges before it.
        for (; d < run.detections.size() && run.detections[d].frequency >= first &&
               run.detections[d].frequency < first + steps;
             ++d)
            run.stepOfDetection.push_back(before + (run.detections[d].frequency - first));
        before += steps;
    }
    // Keeps detections parallel to stepOfDetection, which BlindScanResult indexes with the same
    // next.
    run.detections.resize(run.stepOfDetection.size());
    run.totalSteps = before;
    return run;
}

void ApplyBlindScanSetup(BlindScanRun& run, const std::array<uint8_t, 128>& setup)
{
    if (setup[1] == 1) {
        run.idle = true; // stopped: the cells found so far stay
        return;
    }
    run = PlanBlindScan(setup);
}

std::vector<uint8_t> BlindScanResult(BlindScanRun& run, std::mt19937& random)
{
    if (run.announceNewScan) {
        run.announceNewScan = false;
    } else if (!run.idle) {
        const uint32_t reach = run.step + kBlindScanStepsPerResult;
        // Jumps to just past the next detection if it lies within 250 steps, else walks 250. From
        // step 0 with a detection at step 300, the first result after the announcement reaches 250
        // and the second reaches 301.
        if (run.next < run.detections.size() && run.stepOfDetection[run.next] < reach) {
            run.step = run.stepOfDetection[run.next] + 1;
            run.newest = run.detections[run.next++];
            run.found = uint8_t(std::min(255, run.found + 1));
        } else {
            run.step = reach;
        }
        if (run.step >= run.totalSteps && run.next >= run.detections.size())
            run.idle = true;
    }
    // The SSS correlation over the 504 identities: a floor, and the newest cell's peak.
    std::uniform_real_distribution<float> floor(2.0f, 6.0f);
    std::vector<float> levels(kBlindScanPoints);
    for (float& v : levels)
        v = floor(random);
    if (run.found != 0 && run.newest.pci < kBlindScanPoints)
        levels[run.newest.pci] = float(std::clamp(50.0 + 2.0 * run.newest.sinrDb, 20.0, 100.0));
    std::vector<uint8_t> result = EncodeTraceResult(levels, kBlindScanExtraWords, 100.0f, 0.0f);
    uint8_t* r = result.data();
    r[0] = run.found;
    r[1] = run.idle ? 1 : 0;
    r[2] = uint8_t(run.newest.levelDbm);
    r[3] = uint8_t(run.newest.sinrDb);
    WriteU16(r + 4, run.newest.pci);
    WriteU16(r + 6, 0);
    WriteU32(r + 8, run.newest.frequency);
    return result;
}

} // namespace sim
