/*
 * Checks the E-UTRA band table that InitEutraBandTable fills: the band order of its rows, the full
 * contents of three rows, the duplex kind of every row, the conversion of published channel
 * numbers to frequencies, and that different bands' channel-number ranges stay apart. The fixture
 * re-initialises the table before each test and finds rows by band number. Offset, ChannelCount
 * and FrequencyKhz take an uplink flag that picks the direction.
 */
#include "core/EutraBandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

class EutraBandTableTest : public ::testing::Test {
protected:
    void SetUp() override { InitEutraBandTable(); }

    // Finds the row by band number; the expectation names the band when none has it.
    static const EutraBandRow& RowOfBand(uint32_t band)
    {
        auto it = std::find_if(EutraBandTable.begin(), EutraBandTable.end(),
                               [band](const EutraBandRow& r) { return r.band == band; });
        EXPECT_NE(it, EutraBandTable.end()) << "band " << band;
        return *it;
    }
};

// Compares all seven fields in the order band, downlink low kHz, downlink offset, downlink count,
// uplink low kHz, uplink offset, uplink count, naming the band on each failure.
void ExpectRow(const EutraBandRow& r, const EutraBandRow& expected)
{
    EXPECT_EQ(r.band, expected.band);
    EXPECT_EQ(r.dlLowKhz, expected.dlLowKhz) << "band " << expected.band;
    EXPECT_EQ(r.dlOffset, expected.dlOffset) << "band " << expected.band;
    EXPECT_EQ(r.channels, expected.channels) << "band " << expected.band;
    EXPECT_EQ(r.ulLowKhz, expected.ulLowKhz) << "band " << expected.band;
    EXPECT_EQ(r.ulOffset, expected.ulOffset) << "band " << expected.band;
    EXPECT_EQ(r.ulChannels, expected.ulChannels) << "band " << expected.band;
}

TEST_F(EutraBandTableTest, RowsFollowTheBandOrderOfTheMenus)
{
    std::vector<uint32_t> expected;
    // Bands 1–14, 17–54, 65–76, then seven high-numbered bands: 14 + 38 + 12 + 7 = 71. The count
    // is asserted before indexing, so a short table cannot be read past its end.
    for (uint32_t b = 1; b <= 14; ++b) expected.push_back(b);
    for (uint32_t b = 17; b <= 54; ++b) expected.push_back(b);
    for (uint32_t b = 65; b <= 76; ++b) expected.push_back(b);
    for (uint32_t b : {85u, 87u, 88u, 103u, 106u, 107u, 108u}) expected.push_back(b);
    ASSERT_EQ(expected.size(), size_t(kEutraBandRowCount));
    for (int i = 0; i < kEutraBandRowCount; ++i)
        EXPECT_EQ(EutraBandTable[i].band, expected[i]) << "row " << i;
}

TEST_F(EutraBandTableTest, FirstLastAndFirstHighNumberedRows)
{
    ExpectRow(EutraBandTable[0], {1, 2110000, 0, 600, 1920000, 18000, 600});
    // Row 52 is band 65 because 14 + 38 rows come before it; row 70, band 108, is the last and has
    // all-zero uplink fields.
    ExpectRow(EutraBandTable[52], {65, 2110000, 65536, 900, 1920000, 131072, 900});
    ExpectRow(EutraBandTable[70], {108, 470000, 71056, 2280, 0, 0, 0});
}

TEST_F(EutraBandTableTest, DuplexKindOfEveryRow)
{
    // Three kinds: the listed downlink-only bands have zero uplink offset and count; bands 33–54
    // are TDD, with uplink fields mirroring the downlink ones; every other row is paired, with a
    // nonzero uplink count.
    const std::set<uint32_t> downlinkOnly = {29, 32, 67, 69, 75, 76, 107, 108};
    for (const EutraBandRow& r : EutraBandTable) {
        SCOPED_TRACE(r.band);
        if (downlinkOnly.count(r.band)) {
            EXPECT_FALSE(r.HasUplink());
            EXPECT_EQ(r.ulOffset, 0u);
            EXPECT_EQ(r.ulChannels, 0u);
        } else if (r.band >= 33 && r.band <= 54) {
            EXPECT_TRUE(r.IsTdd());
            EXPECT_EQ(r.ulOffset, r.dlOffset);
            EXPECT_EQ(r.ulChannels, r.channels);
        } else {
            EXPECT_TRUE(r.HasUplink());
            EXPECT_FALSE(r.IsTdd());
            EXPECT_GT(r.ulChannels, 0u);
        }
    }
}

// Carriers published for conformance testing, given as channel number and frequency; each
// must fall inside its band and convert to the same frequency through the table.
TEST_F(EutraBandTableTest, PublishedCarriersConvertThroughTheTable)
{
    struct Carrier {
        uint32_t band;
        bool uplink;
        uint32_t channelNumber;
        uint32_t kHz;
    };
    const Carrier carriers[] = {
        {3, false, 1280, 1813000},    {3, true, 19280, 1718000},
        {8, true, 21793, 914300},     {8, false, 3793, 959300},
        {14, true, 23305, 790500},    {14, false, 5355, 765500},
        {23, true, 25693, 2019300},   {23, false, 7693, 2199300},
        {24, true, 25975, 1654000},   {24, false, 7735, 1528500},
        {33, false, 36175, 1917500},  {39, true, 38625, 1917500},
        {42, false, 43565, 3597500},  {47, false, 55190, 5920000},
        {48, false, 56715, 3697500},  {66, true, 131979, 1710700},
        {66, false, 66443, 2110700},  {68, true, 132947, 725500},
        {68, false, 67811, 780500},   {70, true, 133097, 1707500},
        {70, false, 68561, 2017500},  {73, true, 133565, 454300},
        {73, false, 69029, 464300},   {74, true, 133995, 1469300},
        {74, false, 69459, 1517300},  {85, true, 134157, 713500},
        {85, false, 70391, 730500},   {87, true, 134225, 414300},
        {87, false, 70553, 420700},   {88, true, 134275, 416300},
        {88, false, 70603, 422700},
    };
    for (const Carrier& c : carriers) {
        SCOPED_TRACE(::testing::Message() << "band " << c.band << " channel " << c.channelNumber);
        const EutraBandRow& r = RowOfBand(c.band);
        // Asserted first because the subtraction below is unsigned and would wrap for a channel
        // under the offset.
        ASSERT_GE(c.channelNumber, r.Offset(c.uplink));
        // The index within the direction must be below that direction's count and must convert
        // back to the published kHz.
        const uint32_t index = c.channelNumber - r.Offset(c.uplink);
        EXPECT_LT(index, r.ChannelCount(c.uplink));
        EXPECT_EQ(r.FrequencyKhz(c.uplink, index), c.kHz);
    }
}

// Channel numbers identify a carrier, so the ranges of different bands must not overlap.
// Downlink and uplink are checked separately; the broadcast band 107 is the one exception
// the standard makes, reusing numbers from band 106.
TEST_F(EutraBandTableTest, ChannelNumberRangesDoNotOverlap)
{
    for (bool uplink : {false, true}) {
        std::vector<const EutraBandRow*> rows;
        for (const EutraBandRow& r : EutraBandTable) {
            // TDD rows are skipped for the uplink because their uplink fields repeat the downlink
            // ones, and downlink-only rows have no uplink range.
            if (r.band == 107 || (uplink && (!r.HasUplink() || r.IsTdd())))
                continue;
            rows.push_back(&r);
        }
        for (size_t i = 1; i < rows.size(); ++i) {
            const EutraBandRow& prev = *rows[i - 1];
            // Each kept row must end, at offset plus count, at or before the next row's offset, so
            // the table's order must also be ascending in channel numbers.
            EXPECT_LE(prev.Offset(uplink) + prev.ChannelCount(uplink), rows[i]->Offset(uplink))
                << (uplink ? "uplink" : "downlink") << " of band " << prev.band << " runs into band "
                << rows[i]->band;
        }
    }
}

} // namespace
