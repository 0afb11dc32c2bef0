// The channel scan's simulated cells are the LTE and NR measurements' own: on every
// carrier and SS block of the simulated world the scan reports the strongest cell the
// cell measurement hears there, with its levels, quality, MIB and delay, and it follows
// the rules of the air interface.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sim/ChannelScanModel.h"
#include "sim/LteCellModel.h"
#include "sim/NrCellModel.h"

namespace {

constexpr int kThresholdDb = -6;

TEST(ChannelScanModel, LteChannelsReportTheLteMeasurementsStrongestCell)
{
    std::set<std::pair<uint32_t, bool>> carriers;
    for (const sim::LteCell& c : sim::LteDeployment())
        carriers.insert({c.carrierKhz, c.tdd});
    for (const auto& [khz, tdd] : carriers) {
        SCOPED_TRACE(khz);
        EXPECT_EQ(khz % 100, 0u) << "LTE carriers sit on the 100 kHz raster";
        const auto lte = sim::MeasureLteCells(khz, 1, tdd, kThresholdDb, 0);
        ASSERT_FALSE(lte.empty());
        const sim::ScanMeasurement m = sim::MeasureScanChannel(tdd ? 1 : 0, khz, kThresholdDb);
        ASSERT_EQ(m.identity, lte.front().cell->Pci());
        EXPECT_LT(m.identity, 504);
        // RS power is the RSRP; PS and SS above it, PBCH below; SNR falls with the level.
        EXPECT_EQ(int(m.powerPlus150[2]), int(std::lround(lte.front().cell->rsrpDbm + 150.0)));
        EXPECT_GE(m.powerPlus150[0], m.powerPlus150[2]);
        EXPECT_GE(m.snrDb[0], m.snrDb[3]);
        EXPECT_EQ(m.rsrqDb, int8_t(std::lround(lte.front().rsrqDb)));
        EXPECT_EQ(m.mib, lte.front().mib);
        EXPECT_EQ(m.mib != 0xFFFFFFFFu, m.snrDb[3] >= -6);
        EXPECT_NEAR(m.delayUs, lte.front().cell->distanceM / 299.792458, 0.001);
        // The other duplex hears nothing there.
        EXPECT_EQ(sim::MeasureScanChannel(tdd ? 0 : 1, khz, kThresholdDb).identity, 0xFFFF);
    }
}

TEST(ChannelScanModel, NrChannelsReportTheNrMeasurementsStrongestBeam)
{
    std::set<std::pair<uint32_t, uint8_t>> blocks;
    for (const sim::NrCell& c : sim::NrDeployment())
        blocks.insert({c.ssbKhz, c.ssbCase});
    for (const auto& [khz, ssbCase] : blocks) {
        SCOPED_TRACE(khz);
        // The synchronisation raster: N x 1200 kHz + M x 50 kHz (M = 1, 3, 5) below 3 GHz,
        // 3000 MHz + N x 1.44 MHz above.
        const bool onRaster = khz < 3000000 ? (khz % 1200 == 50 || khz % 1200 == 150 || khz % 1200 == 250)
                                            : (khz - 3000000) % 1440 == 0;
        EXPECT_TRUE(onRaster) << "SS block off the synchronisation raster";
        const auto nr = sim::MeasureNrCells(khz, 1, ssbCase, kThresholdDb, sim::kNrPciCount, 0);
        ASSERT_FALSE(nr.empty());
        const uint8_t technology = ssbCase == 0 ? 2 : 3;
        const sim::ScanMeasurement m = sim::MeasureScanChannel(technology, khz, kThresholdDb);
        ASSERT_EQ(m.identity, nr.front().Identity());
        EXPECT_LT(m.identity / 8, 1008);
        EXPECT_LT(m.identity % 8, sim::NrMaxBeams(ssbCase, khz));
        EXPECT_EQ(int(m.powerPlus150[2]), int(std::lround(nr.front().rsrpDbm + 150.0)));
        EXPECT_EQ(m.rsrqDb, int8_t(std::lround(nr.front().rsrqDb)));
        // The NR mode's MIB word, pdcch-ConfigSIB1 and the frame number included.
        EXPECT_EQ(m.mib, nr.front().mib);
        const sim::ScanMeasurement later = sim::MeasureScanChannel(technology, khz, kThresholdDb, 517);
        EXPECT_EQ(later.mib, sim::MeasureNrCells(khz, 1, ssbCase, kThresholdDb, sim::kNrPciCount, 517).front().mib);
        if (m.mib != 0xFFFFFFFFu) {
            EXPECT_EQ(((m.mib >> 20) & 15) + 16 * ((m.mib >> 2) & 1), nr.front().cell->kSsb);
            EXPECT_EQ((m.mib >> 11) & 0xFF, nr.front().cell->pdcchConfigSib1);
        }
    }
}

TEST(ChannelScanModel, EmptyChannelsAndTheThreshold)
{
    // Nothing on a channel without a cell, nor on a cell of another technology.
    EXPECT_EQ(sim::MeasureScanChannel(0, 1234500, kThresholdDb).identity, 0xFFFF);
    EXPECT_EQ(sim::MeasureScanChannel(1, 1850000, kThresholdDb).identity, 0xFFFF);
    EXPECT_EQ(sim::MeasureScanChannel(2, 2524950, kThresholdDb).identity, 0xFFFF) << "a Case C block";
    // A threshold above the cell's PS SNR hides it.
    const int8_t snr = sim::MeasureScanChannel(0, 1815000, kThresholdDb).snrDb[0];
    EXPECT_NE(sim::MeasureScanChannel(0, 1815000, snr).identity, 0xFFFF);
    EXPECT_EQ(sim::MeasureScanChannel(0, 1815000, snr + 1).identity, 0xFFFF);
}

} // namespace
