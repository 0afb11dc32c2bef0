/*
 * Builds the operator's band pick lists in one pass over the band table per list. A filter picks
 * the rows, and each kept row adds a caption and its row index at the same position. A picked text
 * therefore maps back to its table row by index.
 */
#include "core/EutraBandLists.h"

#include "core/EutraBandTable.h"
#include "core/TextFormat.h"

namespace {

// Both ends of a range in whole MHz, rounded up.
unsigned RoundedUpMhz(uint32_t kHz) { return unsigned((uint64_t(kHz) + 999) / 1000); }

template <typename Take>
int ListBands(const char* format, bool uplink, Take take, std::vector<std::string>& texts, std::vector<int>& rows)
{
    // Both vectors start empty, so the count returned is each list's length.
    texts.clear();
    rows.clear();
    for (int i = 0; i < kEutraBandRowCount; ++i) {
        const EutraBandRow& row = EutraBandTable[size_t(i)];
        if (!take(row))
            continue;
        const uint32_t low = row.LowKhz(uplink);
        // The high end is the low end plus 100 kHz per channel. For band 1 downlink, 2110000 + 600
        // x 100 = 2170000 kHz, and the caption reads "FDDL-B1\n2110--2170".
        const uint32_t high = low + row.ChannelCount(uplink) * 100;
        texts.push_back(FormatText(format, unsigned(row.band), RoundedUpMhz(low), RoundedUpMhz(high)));
        rows.push_back(i);
    }
    return int(rows.size());
}

} // namespace

int ListFddBands(std::vector<std::string>& texts, std::vector<int>& rows)
{
    return ListBands("FDDL-B%u\n%u--%u", false, [](const EutraBandRow& r) { return !r.IsTdd(); }, texts, rows);
}

int ListFddUplinkBands(std::vector<std::string>& texts, std::vector<int>& rows)
{
    // Downlink-only rows have an uplink low of zero, so HasUplink drops them here.
    return ListBands(
        "FDUL-B%u\n%u--%u", true, [](const EutraBandRow& r) { return r.HasUplink() && !r.IsTdd(); }, texts, rows);
}

int ListTddBands(std::vector<std::string>& texts, std::vector<int>& rows)
{
    return ListBands("TDD-B%u\n%u--%u", false, [](const EutraBandRow& r) { return r.IsTdd(); }, texts, rows);
}
