// The simulated NR cells: the synchronisation raster both ways, identities and SSB indexes
// within their ranges, MIB words a decoder can take apart, and levels that agree.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sim/NrCellModel.h"

namespace {

TEST(NrCellModel, SynchronisationRasterBothWays)
{
    struct Point {
        uint32_t khz;
        int gscn;
    } const points[] = {
        {1250, 2},       {873750, 2184}, {763250, 1907},  {2524950, 6312}, {2999050, 7498},
        {3000000, 7499}, {3509760, 7853}, {3408960, 7783}, {873700, -1},    {3000720, -1},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.khz);
        EXPECT_EQ(sim::NrGscn(p.khz), p.gscn);
        if (p.gscn >= 0) {
            EXPECT_EQ(sim::NrGscnKhz(p.gscn), p.khz);
        }
    }
    for (int g = 2; g <= 22255; g += 37)
        EXPECT_EQ(sim::NrGscn(sim::NrGscnKhz(g)), g) << g;
}

TEST(NrCellModel, CellsAndBeamsAreConsistent)
{
    std::set<uint16_t> pcis;
    for (const sim::NrCell& c : sim::NrDeployment()) {
        SCOPED_TRACE(c.Pci());
        EXPECT_LT(c.nid1, 336);
        EXPECT_LT(c.nid2, 3);
        EXPECT_LT(c.Pci(), sim::kNrPciCount);
        EXPECT_TRUE(pcis.insert(c.Pci()).second) << "identities differ";
        EXPECT_GE(sim::NrGscn(c.ssbKhz), 0) << "on the raster";
        EXPECT_LT(c.bestBeam, sim::NrMaxBeams(c.ssbCase, c.ssbKhz));
        EXPECT_LT(c.kSsb, 32); // five bits; 24 and above announce no system information
        // The MIB word taken apart again.
        for (uint32_t sfn : {0u, 613u, 1023u}) {
            const uint32_t w = sim::NrMibWord(c, sfn);
            EXPECT_EQ(w >> 31, 0u);
            EXPECT_EQ(((w >> 25) & 0x3F) << 4 | ((w >> 4) & 0xF), sfn);
            EXPECT_EQ(((w >> 20) & 0xF) + 16 * ((w >> 2) & 1), c.kSsb);
            EXPECT_EQ((w >> 11) & 0xFF, c.pdcchConfigSib1);
            EXPECT_EQ((w >> 24) & 1, c.ssbCase == 0 ? 0u : 1u);
            EXPECT_EQ(w & 1, 0u);
        }
    }
    struct Search {
        uint32_t centreKhz, mhz;
        uint8_t ssbCase;
    } const searches[] = {{875000, 40, 0}, {2525000, 40, 3}, {3500000, 100, 3}, {3500000, 100, 0}};
    for (const Search& s : searches) {
        SCOPED_TRACE(s.centreKhz);
        const auto beams = sim::MeasureNrCells(s.centreKhz, s.mhz, s.ssbCase, -6, 65535, 0);
        if (s.centreKhz == 3500000 && s.ssbCase == 0)
            EXPECT_TRUE(beams.empty()) << "Case C cells are not found with Case A";
        else
            EXPECT_FALSE(beams.empty());
        const double noise = sim::NrNoisePerReDbm(s.ssbCase);
        for (size_t i = 0; i < beams.size(); ++i) {
            const sim::NrMeasurement& m = beams[i];
            EXPECT_LT(m.beam, sim::NrMaxBeams(s.ssbCase, m.cell->ssbKhz));
            EXPECT_EQ(m.Identity() / 8, m.cell->Pci());
            EXPECT_LE(m.sinrDb, m.rsrpDbm - noise) << "no better than against the noise alone";
            EXPECT_GE(m.sinrDb + 1.0, -6.0) << "above the threshold";
            // SS-RSRQ = N x SS-RSRP / RSSI, with the RSSI the instrument reports: measured
            // over the SSB's symbols and its N = 20 resource blocks. SS-RSRP is the SSS's
            // power per resource element, the record's SS column.
            const double rssi = sim::NrRssiSsbDbm(s.centreKhz, s.mhz, s.ssbCase);
            const double ssRsrp = m.rsrpDbm + sim::kLtePowerOffsetDb[1];
            EXPECT_NEAR(m.rsrqDb, 10.0 * std::log10(20.0) + ssRsrp - rssi, 1e-9);
            EXPECT_GE(m.rsrqDb, -43.0); // the reporting range
            if (i > 0) {
                EXPECT_LE(m.rsrpDbm, beams[i - 1].rsrpDbm);
            }
            EXPECT_EQ(m.mib != 0xFFFFFFFFu, m.sinrDb - 0.5 >= -6.0);
        }
        // The lock leaves one identity.
        if (!beams.empty()) {
            const uint16_t pci = beams.back().cell->Pci();
            for (const auto& m : sim::MeasureNrCells(s.centreKhz, s.mhz, s.ssbCase, -6, pci, 0))
                EXPECT_EQ(m.cell->Pci(), pci);
        }
    }
}

} // namespace
