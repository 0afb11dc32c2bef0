/*
 * Checks the three band lists built from the E-UTRA band table: FDD downlink, FDD uplink and TDD.
 * Each list function returns its entry count and fills a text vector and a parallel vector of
 * table row indices. The test finds bands by row to see which lists hold them and what text each
 * carries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/EutraBandLists.h"
#include "core/EutraBandTable.h"

namespace {

// Linear scan for the row holding this band number; -1 when no row does, which then matches no
// list entry.
int RowOf(uint32_t band)
{
    for (int i = 0; i < kEutraBandRowCount; ++i)
        if (EutraBandTable[size_t(i)].band == band)
            return i;
    return -1;
}

// True when the band's row index is among the rows a list returned.
bool Lists(const std::vector<int>& rows, uint32_t band)
{
    return std::find(rows.begin(), rows.end(), RowOf(band)) != rows.end();
}

TEST(EutraBandLists, EachBandKindInItsListsWithItsRangeInMhz)
{
    InitEutraBandTable();
    std::vector<std::string> fddTexts, uplinkTexts, tddTexts;
    std::vector<int> fdd, uplink, tdd;
    // The 71 table rows split into 22 TDD rows and 49 others, all in the downlink list; the 8
    // downlink-only bands leave 41 in the uplink list.
    EXPECT_EQ(ListFddBands(fddTexts, fdd), 49);
    EXPECT_EQ(ListFddUplinkBands(uplinkTexts, uplink), 41);
    EXPECT_EQ(ListTddBands(tddTexts, tdd), 22);
    ASSERT_EQ(fddTexts.size(), fdd.size());
    ASSERT_EQ(uplinkTexts.size(), uplink.size());
    ASSERT_EQ(tddTexts.size(), tdd.size());
    EXPECT_TRUE(std::is_sorted(fdd.begin(), fdd.end())) << "in table order";

    struct Case {
        uint32_t band;
        bool inFdd, inUplink, inTdd;
    } const cases[] = {
        {1, true, true, false},   // paired
        {66, true, true, false},  // paired, narrower uplink
        {29, true, false, false}, // downlink only
        {108, true, false, false},
        {41, false, false, true}, // unpaired
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        EXPECT_EQ(Lists(fdd, c.band), c.inFdd);
        EXPECT_EQ(Lists(uplink, c.band), c.inUplink);
        EXPECT_EQ(Lists(tdd, c.band), c.inTdd);
    }

    EXPECT_EQ(fddTexts.front(), "FDDL-B1\n2110--2170");
    EXPECT_EQ(uplinkTexts.front(), "FDUL-B1\n1920--1980");
    EXPECT_EQ(tddTexts.front(), "TDD-B33\n1900--1920");
    // Takes the text at the same position as the band's row, or an empty string when the band is
    // not listed, so a missing band fails the comparison instead of indexing out of range.
    auto textOf = [](const std::vector<std::string>& texts, const std::vector<int>& rows, uint32_t band) {
        const auto at = std::find(rows.begin(), rows.end(), RowOf(band));
        return at == rows.end() ? std::string() : texts[size_t(at - rows.begin())];
    };
    EXPECT_EQ(textOf(fddTexts, fdd, 9), "FDDL-B9\n1845--1880") << "both ends rounded up";
    EXPECT_EQ(textOf(uplinkTexts, uplink, 66), "FDUL-B66\n1710--1780") << "the uplink's own width";
    EXPECT_EQ(textOf(fddTexts, fdd, 29), "FDDL-B29\n717--728");
    EXPECT_EQ(textOf(tddTexts, tdd, 41), "TDD-B41\n2496--2690");
}

} // namespace
