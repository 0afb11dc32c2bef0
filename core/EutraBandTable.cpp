/*
 * Holds the band rows as a constexpr array built by three helpers, one per band kind.
 * InitEutraBandTable copies that array into the shared EutraBandTable, and every reader indexes
 * the shared table by row. The order of rows here is therefore the order in which band lists show
 * them, and counting the entries gives all 71 rows filled.
 */
#include "core/EutraBandTable.h"

// Value-initialized, so every field is zero until InitEutraBandTable runs. A zero row counts as
// TDD, because both low frequencies are equal, and it has no uplink.
std::array<EutraBandRow, kEutraBandRowCount> EutraBandTable{};

namespace {

// Paired band: separate downlink and uplink ranges.
constexpr EutraBandRow Fdd(uint32_t band, uint32_t dlLowKhz, uint32_t dlOffset, uint32_t channels,
                           uint32_t ulLowKhz, uint32_t ulOffset, uint32_t ulChannels)
{
    // Values go in EutraBandRow's field order. Example: band 3 downlink channel 1300 is index 1300
    // - 1200 = 100, and 1805000 + 100 x 100 = 1815000 kHz.
    return {band, dlLowKhz, dlOffset, channels, ulLowKhz, ulOffset, ulChannels};
}
constexpr EutraBandRow Fdd(uint32_t band, uint32_t dlLowKhz, uint32_t dlOffset, uint32_t channels,
                           uint32_t ulLowKhz, uint32_t ulOffset)
{
    // Gives the uplink as many channels as the downlink. Bands 66 and 70 use the seven-argument
    // form for their narrower uplink: 700 of 900 and 150 of 250 channels.
    return Fdd(band, dlLowKhz, dlOffset, channels, ulLowKhz, ulOffset, channels);
}
// Unpaired band: both directions on one range with one set of channel numbers.
constexpr EutraBandRow Tdd(uint32_t band, uint32_t lowKhz, uint32_t offset, uint32_t channels)
{
    // An equal low frequency in both directions is exactly what IsTdd tests.
    return {band, lowKhz, offset, channels, lowKhz, offset, channels};
}
// Supplemental downlink band: no uplink at all.
constexpr EutraBandRow DownlinkOnly(uint32_t band, uint32_t dlLowKhz, uint32_t dlOffset,
                                    uint32_t channels)
{
    // With the uplink low at zero, HasUplink is false. IsTdd also stays false while the downlink
    // low is nonzero, so ListFddBands still lists these bands.
    return {band, dlLowKhz, dlOffset, channels, 0, 0, 0};
}

// Carrier frequency = low + 100 kHz x (channel number - offset), per direction.
constexpr std::array<EutraBandRow, kEutraBandRowCount> kBands = {{
    Fdd(1, 2110000, 0, 600, 1920000, 18000),
    Fdd(2, 1930000, 600, 600, 1850000, 18600),
    Fdd(3, 1805000, 1200, 750, 1710000, 19200),
    Fdd(4, 2110000, 1950, 450, 1710000, 19950),
    Fdd(5, 869000, 2400, 250, 824000, 20400),
    Fdd(6, 875000, 2650, 100, 830000, 20650),
    Fdd(7, 2620000, 2750, 700, 2500000, 20750),
    Fdd(8, 925000, 3450, 350, 880000, 21450),
    Fdd(9, 1844900, 3800, 350, 1749900, 21800),
    Fdd(10, 2110000, 4150, 600, 1710000, 22150),
    Fdd(11, 1475900, 4750, 200, 1427900, 22750),
    Fdd(12, 729000, 5010, 170, 699000, 23010),
    Fdd(13, 746000, 5180, 100, 777000, 23180),
    Fdd(14, 758000, 5280, 100, 788000, 23280),
    Fdd(17, 734000, 5730, 120, 704000, 23730),
    Fdd(18, 860000, 5850, 150, 815000, 23850),
    Fdd(19, 875000, 6000, 150, 830000, 24000),
    Fdd(20, 791000, 6150, 300, 832000, 24150),
    Fdd(21, 1495900, 6450, 150, 1447900, 24450),
    Fdd(22, 3510000, 6600, 800, 3410000, 24600),
    Fdd(23, 2180000, 7500, 200, 2000000, 25500),
    Fdd(24, 1525000, 7700, 340, 1626500, 25700),
    Fdd(25, 1930000, 8040, 650, 1850000, 26040),
    Fdd(26, 859000, 8690, 350, 814000, 26690),
    Fdd(27, 852000, 9040, 170, 807000, 27040),
    Fdd(28, 758000, 9210, 450, 703000, 27210),
    DownlinkOnly(29, 717000, 9660, 110),
    Fdd(30, 2350000, 9770, 100, 2305000, 27660),
    Fdd(31, 462500, 9870, 50, 452500, 27760),
    DownlinkOnly(32, 1452000, 9920, 440),
    Tdd(33, 1900000, 36000, 200),
    Tdd(34, 2010000, 36200, 150),
    Tdd(35, 1850000, 36350, 600),
    Tdd(36, 1930000, 36950, 600),
    Tdd(37, 1910000, 37550, 200),
    Tdd(38, 2570000, 37750, 500),
    Tdd(39, 1880000, 38250, 400),
    Tdd(40, 2300000, 38650, 1000),
    Tdd(41, 2496000, 39650, 1940),
    Tdd(42, 3400000, 41590, 2000),
    Tdd(43, 3600000, 43590, 2000),
    Tdd(44, 703000, 45590, 1000),
    Tdd(45, 1447000, 46590, 200),
    Tdd(46, 5150000, 46790, 7750),
    Tdd(47, 5855000, 54540, 700),
    Tdd(48, 3550000, 55240, 1500),
    Tdd(49, 3550000, 56740, 1500),
    Tdd(50, 1432000, 58240, 850),
    Tdd(51, 1427000, 59090, 50),
    Tdd(52, 3300000, 59140, 1000),
    Tdd(53, 2483500, 60140, 115),
    Tdd(54, 1670000, 60255, 50),
    Fdd(65, 2110000, 65536, 900, 1920000, 131072),
    Fdd(66, 2110000, 66436, 900, 1710000, 131972, 700),
    DownlinkOnly(67, 738000, 67336, 200),
    Fdd(68, 753000, 67536, 300, 698000, 132672),
    DownlinkOnly(69, 2570000, 67836, 500),
    Fdd(70, 1995000, 68336, 250, 1695000, 132972, 150),
    Fdd(71, 617000, 68586, 350, 663000, 133122),
    Fdd(72, 461000, 68936, 50, 451000, 133472),
    Fdd(73, 460000, 68986, 50, 450000, 133522),
    Fdd(74, 1475000, 69036, 430, 1427000, 133572),
    DownlinkOnly(75, 1432000, 69466, 850),
    DownlinkOnly(76, 1427000, 70316, 50),
    Fdd(85, 728000, 70366, 180, 698000, 134002),
    Fdd(87, 420000, 70546, 50, 410000, 134182),
    Fdd(88, 422000, 70596, 50, 412000, 134232),
    Fdd(103, 757000, 70646, 10, 787000, 134282),
    Fdd(106, 935000, 70656, 50, 896000, 134292),
    // The broadcast bands have their own channel numbers, which start again at 70656.
    DownlinkOnly(107, 612000, 70656, 400),
    DownlinkOnly(108, 470000, 71056, 2280),
}};

} // namespace

void InitEutraBandTable()
{
    // Copies the whole array, so a second call restores every row, including any that were changed
    // since.
    EutraBandTable = kBands;
}
