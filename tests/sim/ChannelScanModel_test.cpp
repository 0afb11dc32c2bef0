// The channel scan's simulated cells agree with the rules of the air interface: LTE
// identities below 504, NR identities below 1008 with a beam index below the number of
// SS blocks the band's case allows, every NR channel on the synchronisation raster, and
// levels, qualities and decoded MIBs that follow from one another.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/ChannelScanModel.h"

namespace {

TEST(ChannelScanModel, CellsAreConsistent)
{
    for (const sim::ScanCell& c : sim::ScanDeployment()) {
        SCOPED_TRACE(c.channelKhz);
        const bool nr = c.technology >= 2;
        EXPECT_LT(c.pci, nr ? 1008 : 504);
        if (nr) {
            // The synchronisation raster: N x 1200 kHz + M x 50 kHz (M = 1, 3, 5) below
            // 3 GHz, 3000 MHz + N x 1.44 MHz above.
            const uint32_t k = c.channelKhz;
            const bool onRaster = k < 3000000 ? (k % 1200 == 50 || k % 1200 == 150 || k % 1200 == 250)
                                              : (k - 3000000) % 1440 == 0;
            EXPECT_TRUE(onRaster) << "SS block off the synchronisation raster";
            EXPECT_LT(c.beam, c.channelKhz < 3000000 ? 4 : 8);
        } else {
            EXPECT_EQ(c.beam, 0);
            EXPECT_EQ(c.channelKhz % 100, 0u) << "LTE carriers sit on the 100 kHz raster";
        }
        const sim::ScanMeasurement m = sim::MeasureScanChannel(c.technology, c.channelKhz, -6);
        ASSERT_NE(m.identity, 0xFFFF);
        EXPECT_EQ(m.identity, nr ? c.pci * 8 + c.beam : c.pci);
        // RS power is the RSRP; PS and SS above it, PBCH below; SNR falls with the level.
        EXPECT_EQ(int(m.powerPlus150[2]), int(std::lround(c.rsrpDbm + 150.0)));
        EXPECT_GE(m.powerPlus150[0], m.powerPlus150[2]);
        EXPECT_GE(m.snrDb[0], m.snrDb[3]);
        EXPECT_GE(m.rsrqDb, -20);
        EXPECT_LE(m.rsrqDb, -3);
        EXPECT_EQ(m.mib, m.snrDb[3] >= -6 ? c.mib : 0xFFFFFFFFu);
        EXPECT_NEAR(m.delayUs, c.distanceM / 299.792458, 0.001);
    }
    // Nothing on a channel without a cell, nor on a cell of another technology.
    EXPECT_EQ(sim::MeasureScanChannel(0, 1234500, -6).identity, 0xFFFF);
    EXPECT_EQ(sim::MeasureScanChannel(1, 1850000, -6).identity, 0xFFFF);
    // A threshold above the cell's PS SNR hides it.
    EXPECT_NE(sim::MeasureScanChannel(0, 1815000, 3).identity, 0xFFFF);
    EXPECT_EQ(sim::MeasureScanChannel(0, 1815000, 15).identity, 0xFFFF);
}

} // namespace
