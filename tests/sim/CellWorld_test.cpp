// One world of cells: every cell the simulated instrument hears is reported with the same
// identity, levels, quality and MIB by each mode that measures it. The LTE mode, the
// channel scan and the blind scan are compared on every LTE carrier, the NR mode and the
// channel scan on every SS block, each through the result bytes the mode sends. The NR
// mode's SS-RSRQ is N x SS-RSRP / RSSI with the SS-RSRP (the SSS column) and the RSSI the
// same record carries.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "platform/ByteOrder.h"
#include "sim/BlindScanModel.h"
#include "sim/ChannelScanModel.h"
#include "sim/LteCellModel.h"
#include "sim/NrCellModel.h"

namespace {

constexpr int kThresholdDb = -6;    // the cell family's factory SNR threshold
constexpr uint32_t kSearchMhz = 10; // the LTE and NR modes' factory search bandwidth
constexpr int64_t kNowMs = 123456;  // one moment for every mode: one frame number
constexpr uint8_t kLteFdd = 0, kLteTdd = 1, kNr15 = 2, kNr30 = 3;

// The cell record of the LTE and NR modes: per signal (PS, SS, RS, PBCH) eight powers in
// 0.01 dBm, the identities, RSRQ, MIB words, the RSSI in 0.01 dBm.
constexpr size_t kPower = 2, kIdentity = 130, kRsrq = 186, kMib = 196, kChannelList = 231, kRssi = 232;

// The first (strongest) row of a cell record.
struct CellRow {
    uint16_t identity = 0xFFFF;
    std::array<double, 4> powerDbm{};
    int rsrqDb = 0;
    uint32_t mib = 0;
    double rssiDbm = 0;
};

CellRow FirstRow(const std::vector<uint8_t>& r)
{
    CellRow row;
    if (r.size() < kRssi + 2 || r[0] == 0)
        return row;
    row.identity = ReadU16(&r[kIdentity]);
    for (size_t s = 0; s < 4; ++s)
        row.powerDbm[s] = int16_t(ReadU16(&r[kPower + 16 * s])) * 0.01;
    row.rsrqDb = int8_t(r[kRsrq]);
    row.mib = ReadU32(&r[kMib]);
    row.rssiDbm = int16_t(ReadU16(&r[kRssi])) * 0.01;
    return row;
}

std::array<uint32_t, 5> Settings(uint32_t centreKhz, bool tdd)
{
    std::array<uint32_t, 5> settings{};
    settings[0] = tdd ? 1u << 31 : 0;
    settings[1] = centreKhz;
    settings[4] = uint32_t(kThresholdDb + 32) << 4;
    return settings;
}

// The LTE mode's record at the carrier, once its search is over.
CellRow LteModeRow(uint32_t khz, bool tdd)
{
    std::array<uint8_t, 128> setup{};
    setup[8] = kSearchMhz;
    sim::LteRun run;
    std::mt19937 random(1);
    std::vector<uint8_t> r;
    for (int k = 0; k < 4 && (r.empty() || r[1] != 0); ++k)
        r = sim::LteResult(run, setup, Settings(khz, tdd), 100, kNowMs, random);
    return FirstRow(r);
}

// The NR mode's record at the SS block, once its search and frequency search are over.
CellRow NrModeRow(uint32_t khz, uint8_t ssbCase)
{
    std::array<uint8_t, 128> setup{};
    setup[1] = ssbCase;
    setup[3] = kSearchMhz;
    setup[4] = 0xFF; // no identity lock
    setup[5] = 0xFF;
    sim::NrRun run;
    std::mt19937 random(1);
    std::vector<uint8_t> r;
    for (int k = 0; k < 6 && (r.empty() || r[1] != 0 || r[kChannelList] != 0); ++k)
        r = sim::NrResult(run, setup, Settings(khz, false), 100, kNowMs, random);
    return FirstRow(r);
}

// The channel scan's record for a list of one channel.
struct ScanRow {
    uint16_t identity;
    uint32_t mib;
    int rsrqDb;
    std::array<int, 4> powerDbm;
    std::array<int, 4> snrDb;
};

ScanRow ChannelScanRow(uint8_t technology, uint32_t khz)
{
    std::array<uint8_t, 128> setup{};
    setup[20] = technology;
    setup[22] = 1;
    WriteU32(&setup[24], khz);
    sim::ChannelScanRun run;
    std::mt19937 random(1);
    const std::vector<uint8_t> r = sim::ChannelScanResult(run, setup, Settings(khz, technology == kLteTdd), 100,
                                                          kNowMs, random);
    ScanRow row{ReadU16(&r[2]), ReadU32(&r[4]), int8_t(r[10]), {}, {}};
    for (size_t s = 0; s < 4; ++s) {
        row.powerDbm[s] = int(r[12 + s]) - 150;
        row.snrDb[s] = int8_t(r[16 + s]);
    }
    return row;
}

// What the blind scan's results report on each raster point of a scan from `lowMhz` to
// `highMhz`: the newest cell of every result that found one more (100-kHz units).
std::map<uint32_t, sim::BlindScanDetection> BlindScanReports(uint16_t lowMhz, uint16_t highMhz)
{
    std::array<uint8_t, 128> setup{};
    WriteU16(&setup[4], lowMhz);
    WriteU16(&setup[6], highMhz);
    sim::BlindScanRun run = sim::PlanBlindScan(setup);
    std::mt19937 random(1);
    std::map<uint32_t, sim::BlindScanDetection> reports;
    uint8_t found = 0;
    for (int k = 0; k < 10000; ++k) {
        const std::vector<uint8_t> r = sim::BlindScanResult(run, random);
        if (r[0] != found && r[0] != 0) {
            found = r[0];
            reports[ReadU32(&r[8])] = {ReadU16(&r[4]), int8_t(r[2]), int8_t(r[3]), ReadU32(&r[8])};
        }
        if (r[1] != 0)
            break;
    }
    return reports;
}

TEST(CellWorld, EveryLteCarrierReadsTheSameInTheLteModeTheChannelScanAndTheBlindScan)
{
    std::set<std::pair<uint32_t, bool>> carriers;
    for (const sim::LteCell& c : sim::LteDeployment())
        carriers.insert({c.carrierKhz, c.tdd});
    ASSERT_GT(carriers.size(), 20u);
    for (const auto& [khz, tdd] : carriers) {
        SCOPED_TRACE(::testing::Message() << khz << (tdd ? " TDD" : " FDD"));
        const CellRow lte = LteModeRow(khz, tdd);
        ASSERT_NE(lte.identity, 0xFFFF) << "the LTE mode hears no cell";
        ASSERT_LT(lte.identity, 504);

        const ScanRow scan = ChannelScanRow(tdd ? kLteTdd : kLteFdd, khz);
        EXPECT_EQ(scan.identity, lte.identity);
        for (size_t s = 0; s < 4; ++s)
            EXPECT_NEAR(scan.powerDbm[s], lte.powerDbm[s], 0.5) << "signal " << s;
        EXPECT_EQ(scan.rsrqDb, lte.rsrqDb);
        EXPECT_EQ(scan.mib, lte.mib);

        const uint16_t lowMhz = uint16_t(khz / 1000 - 1), highMhz = uint16_t(khz / 1000 + 2);
        const auto reports = BlindScanReports(lowMhz, highMhz);
        const auto onCarrier = reports.find(khz / 100);
        ASSERT_NE(onCarrier, reports.end()) << "the blind scan did not report the carrier";
        EXPECT_EQ(onCarrier->second.pci, lte.identity);
        EXPECT_NEAR(onCarrier->second.levelDbm, lte.powerDbm[2], 0.5) << "the RSRP";
        EXPECT_EQ(onCarrier->second.sinrDb, scan.snrDb[2]) << "the reference signals' SINR";
        for (const auto& [frequency, report] : reports)
            EXPECT_EQ(report.pci, lte.identity) << "at " << frequency << ": a cell of its own";
    }
}

TEST(CellWorld, EveryNrBlockReadsTheSameInTheNrModeAndTheChannelScan)
{
    std::set<std::pair<uint32_t, uint8_t>> blocks;
    for (const sim::NrCell& c : sim::NrDeployment())
        blocks.insert({c.ssbKhz, c.ssbCase});
    ASSERT_GT(blocks.size(), 5u);
    for (const auto& [khz, ssbCase] : blocks) {
        SCOPED_TRACE(::testing::Message() << khz << " case " << int(ssbCase));
        const CellRow nr = NrModeRow(khz, ssbCase);
        ASSERT_NE(nr.identity, 0xFFFF) << "the NR mode hears no beam";

        const ScanRow scan = ChannelScanRow(ssbCase == 0 ? kNr15 : kNr30, khz);
        EXPECT_EQ(scan.identity, nr.identity);
        for (size_t s = 0; s < 4; ++s)
            EXPECT_NEAR(scan.powerDbm[s], nr.powerDbm[s], 0.5) << "signal " << s;
        EXPECT_EQ(scan.rsrqDb, nr.rsrqDb);
        EXPECT_EQ(scan.mib, nr.mib) << std::hex << scan.mib << " vs " << nr.mib;

        // SS-RSRQ = N x SS-RSRP / RSSI over the SSB's N = 20 resource blocks, from the
        // SSS column and the RSSI of the record, as the operator reads them.
        const double expected = 10.0 * std::log10(20.0) + nr.powerDbm[1] - nr.rssiDbm;
        EXPECT_NEAR(nr.rsrqDb, expected, 0.5 + 0.02) << "SS-RP " << nr.powerDbm[1] << ", RSSI " << nr.rssiDbm;
    }
}

} // namespace
