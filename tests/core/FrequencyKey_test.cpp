/*
 * Drives the centre-frequency soft key through scripted dialogs. Each case sets limits, centre
 * frequency, duplex kind and band state, runs OnSoftKey8, then checks the result, the queued
 * command 8 and its argument, the caption, the band state afterwards and any duplex switch
 * request. Further tests cover the keypad's opening display, the band menu and its titles, leaving
 * a band by plain entry, and an entry made while another command is pending.
 */
#include <algorithm>

#include "core/CommandCode.h"
#include "core/EutraBandLists.h"
#include "resources/UiGlobals.h"
#include "tests/core/FrequencyKeySupport.h"

namespace {

// -1 fits the int64 argument field, which otherwise holds a uint32 value.
constexpr int64_t kNothingQueued = -1;

struct KeyCase {
    const char* what;
    std::vector<DialogStep> steps;
    int64_t argument; // of command 8, or kNothingQueued
    // The band state after the click: band number (0 none, 71 GSCN, 72 NR-ARFCN), uplink, channel offset.
    uint32_t bandAfter = 0;
    uint8_t uplinkAfter = 0;
    int32_t offsetAfter = 0;
    bool duplexSwitch = false;
    // Before the click.
    uint32_t centreKhz = 875000, digit = 0;
    uint32_t band = 0; // band number, 71 GSCN, 72 NR-ARFCN, 0 none
    uint8_t uplink = 0;
    int32_t offset = 0;
    bool tddMode = false;
    uint16_t lowMhz = 9, highMhz = 6000;
};

// 0, 71 and 72 map to the special selections; any other band maps to its table row.
int32_t SelectionOf(uint32_t band)
{
    if (band == 0)
        return kBandSelectionNone;
    if (band == 71)
        return kBandSelectionGscn;
    if (band == 72)
        return kBandSelectionNrArfcn;
    return RowOfBand(band);
}

// List positions: the downlink list starts with bands 1, 2, 3; the uplink list too, with
// 66 at 29; the TDD list runs 33, 34, ... 40 at 7. The user frequencies are the default table.
TEST_F(FrequencyKeyTest, EveryWayOfChoosingTheCentreFrequencySendsCommand8)
{
    // The 100-Hz digit rides in the argument's top four bits: 2412.0005 MHz sends 5 << 28 ORed
    // with 2412000.
    const uint32_t kWithDigit5 = 5u << 28;
    // Fields in order: what, steps, argument, band, uplink and offset after, duplexSwitch, then
    // centre, digit, band, uplink, offset, tddMode and limits before. Band 1 steps 100 kHz from
    // 2110000, so channel 300 gives 2140000, and channel 999 is held at 599, giving 2169900.
    // Uplink channel 18100 less offset 18000 gives 1920000 + 10000 = 1930000. GSCN steps 1440 kHz
    // from 3000000 at 7499, and NR-ARFCN 620000 gives 3300000. Typed values clamp to the limits:
    // 7000 MHz to 6000000. Picking a list of the other duplex kind requests the switch, even when
    // the pick is then cancelled.
    const KeyCase cases[] = {
        {"typed in MHz", {Keys("2412.5=")}, 2412500},
        {"typed with the 100-Hz digit", {Keys("2412.0005=")}, kWithDigit5 | 2412000},
        {"typed in GHz", {Keys("2.4125G")}, 2412500},
        {"typed above the high limit", {Keys("7000=")}, 6000000},
        {"typed below the low limit", {Keys("0.5=")}, 9000},
        {"cancelled", {Cancel()}, kNothingQueued},
        {"downlink band, centre channel", {Keys("B"), Pick(1), Pick(0)}, 2140000, 1, 0, 300},
        {"a band drops the 100-Hz digit", {Keys("B"), Pick(1), Pick(0)}, 2140000, 1, 0, 300, false, 2412000, 5},
        {"uplink band, centre channel", {Keys("B"), Pick(2), Pick(2)}, 1747500, 3, 1, 375},
        {"narrower uplink, its own centre", {Keys("B"), Pick(2), Pick(29)}, 1745000, 66, 1, 350},
        {"TDD band in an FDD mode", {Keys("B"), Pick(3), Pick(7)}, 2350000, 40, 0, 500, true},
        {"TDD list cancelled in an FDD mode", {Keys("B"), Pick(3), Cancel()}, kNothingQueued, 0, 0, 0, true},
        {"FDD band in a TDD mode", {Keys("B"), Pick(1), Pick(0)}, 2140000, 1, 0, 300, true, 875000, 0, 0, 0, 0, true},
        {"TDD band in a TDD mode", {Keys("B"), Pick(3), Pick(7)}, 2350000, 40, 0, 500, false, 875000, 0, 0, 0, 0,
         true},
        {"band menu cancelled", {Keys("B"), Cancel()}, kNothingQueued},
        {"GSCN 7498", {Keys("B"), Pick(4), Keys("7498=")}, 2999050, 71, 0, 0, false, 875000, 0, 0, 0, 0, false, 0},
        {"GSCN 7499", {Keys("B"), Pick(4), Keys("7499=")}, 3000000, 71},
        {"GSCN 2", {Keys("B"), Pick(4), Keys("2=")}, 1250, 71, 0, 0, false, 875000, 0, 0, 0, 0, false, 0},
        {"GSCN 0 is no frequency", {Keys("B"), Pick(4), Keys("0=")}, kNothingQueued, 71},
        {"GSCN beyond the keypad's range", {Keys("B"), Pick(4), Keys("20000=")}, 6601440, 71, 0, 0, false, 875000, 0,
         0, 0, 0, false, 9, 10000},
        {"NR-ARFCN 600000", {Keys("B"), Pick(5), Keys("600000=")}, 3000000, 72},
        {"NR-ARFCN 2016667", {Keys("B"), Pick(5), Keys("2016667=")}, 24250080, 72, 0, 0, false, 875000, 0, 0, 0, 0,
         false, 9, 44000},
        {"NR-ARFCN above the high limit", {Keys("B"), Pick(5), Keys("2016667=")}, 6000000, 72},
        {"channel of the selected band", {Keys("H"), Keys("50=")}, 2115000, 1, 0, 50, false, 2140000, 0, 1, 0, 300},
        {"uplink channel", {Keys("H"), Keys("18100=")}, 1930000, 1, 1, 100, false, 1950000, 0, 1, 1, 300},
        {"channel beyond the band", {Keys("H"), Keys("999=")}, 2169900, 1, 0, 599, false, 2140000, 0, 1, 0, 300},
        {"channel entry cancelled", {Keys("H"), Cancel()}, kNothingQueued, 1, 0, 300, false, 2140000, 0, 1, 0, 300},
        {"GSCN channel", {Keys("H"), Keys("7500=")}, 3001440, 71, 0, 0, false, 3000000, 0, 71},
        {"NR-ARFCN channel", {Keys("H"), Keys("620000=")}, 3300000, 72, 0, 0, false, 3000000, 0, 72},
        {"toggle to uplink keeps the channel", {Keys("U")}, 1747500, 3, 1, 375, false, 1842500, 0, 3, 0, 375},
        {"toggle to downlink", {Keys("U")}, 1842500, 3, 0, 375, false, 1747500, 0, 3, 1, 375},
        {"toggle refused without an uplink", {KeypadAction(NumKeyPadAction::ToggleUplink)}, kNothingQueued, 29, 0, 55,
         false, 722500, 0, 29, 0, 55},
        {"toggle refused past a narrower uplink", {KeypadAction(NumKeyPadAction::ToggleUplink)}, kNothingQueued, 66,
         0, 800, false, 2190000, 0, 66, 0, 800},
        {"recall a WiFi frequency", {Keys("U"), Pick(1), Pick(50)}, 2412000},
        {"recall a 4G_TD frequency in an FDD mode", {Keys("U"), Pick(1), Pick(20)}, 1800000, 0, 0, 0, true},
        {"recall a 4G_FD frequency in a TDD mode", {Keys("U"), Pick(1), Pick(10)}, 874200, 0, 0, 0, true, 875000, 0,
         0, 0, 0, true},
        {"recall a 4G_TD frequency in a TDD mode", {Keys("U"), Pick(1), Pick(20)}, 1800000, 0, 0, 0, false, 875000, 0,
         0, 0, 0, true},
        {"save a user frequency", {Keys("U"), Pick(0), Pick(100)}, kNothingQueued},
        {"reset the user frequencies", {Keys("U"), Pick(2)}, kNothingQueued},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The limits are set before the mode is rebuilt, and the band state is set after it.
        SetFrequencyLimitsMhz(c.lowMhz, c.highMhz);
        CreateMode();
        SetCentre(c.centreKhz, c.digit);
        packet.SetSetting(Settings::kDuplexTdd, c.tddMode);
        g_bandSelection = SelectionOf(c.band);
        g_bandUplink = c.uplink;
        g_bandChannelOffset = c.offset;

        std::string caption;
        int result = 0;
        {
            // The script lives only for the call, so it is finished before the checks read the
            // packet.
            DialogScript script(c.steps);
            result = mode->OnSoftKey8(caption);
        }
        // With nothing queued, the call returns 0 and leaves no command and an empty caption.
        // Otherwise it returns 1, queues command 8 and returns the key's text as the caption.
        if (c.argument == kNothingQueued) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(packet.Code(), 0);
            EXPECT_TRUE(caption.empty());
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(packet.Code(), CommandCode::kCenterFrequency);
            EXPECT_EQ(packet.Argument(), uint32_t(c.argument));
            EXPECT_EQ(caption, mode->GetSoftKey8Text());
        }
        EXPECT_EQ(g_bandSelection.load(), SelectionOf(c.bandAfter));
        // Uplink and offset are checked only for table bands; GSCN and NR-ARFCN selections carry
        // no channel offset here.
        if (c.bandAfter != 0 && c.bandAfter < 71) {
            EXPECT_EQ(g_bandUplink.load(), c.uplinkAfter);
            EXPECT_EQ(g_bandChannelOffset.load(), c.offsetAfter);
        }
        EXPECT_EQ(DuplexSwitchRequested(), c.duplexSwitch);
        // The mode only queues the command, so the centre setting keeps its old value until the
        // instrument's echo arrives.
        EXPECT_EQ(packet.Setting(Settings::kCenterFrequencyKhz), c.centreKhz) << "the echo brings the new frequency";
    }
}

// The keypad shows the centre clamped into the limits, for example 3000 kHz under the 9 MHz floor
// shows 9.0000, while 0 is shown as it is.
TEST_F(FrequencyKeyTest, KeypadOpensOnTheCurrentFrequencyInsideTheLimits)
{
    struct Case {
        uint32_t centreKhz, digit;
        const char* shown;
    } const cases[] = {
        {2412000, 5, "2412.0005"},
        {3000, 0, "9.0000"},    // below the low limit
        {0, 0, "0.0000"},       // nothing set: shown as it is
        {7000000, 0, "6000.0000"},
        {875125, 0, "875.1250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        SetCentre(c.centreKhz, c.digit);
        std::string caption;
        DialogScript script({Cancel()});
        EXPECT_EQ(mode->OnSoftKey8(caption), 0);
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.At(0).title, "Enter center frequency numerically or by Channel");
        EXPECT_EQ(script.At(0).display, c.shown);
    }
}

TEST_F(FrequencyKeyTest, BandMenuListsAndEntryKeypads)
{
    DialogScript script({Keys("B"), Pick(2), Pick(0)});
    std::string caption;
    ASSERT_EQ(mode->OnSoftKey8(caption), 1);
    ASSERT_EQ(script.Seen().size(), 3u);
    EXPECT_EQ(script.At(1).title, "Make a selection");
    // Six entries; positions 1 to 5 are the ones the cases pick by index.
    EXPECT_EQ(script.At(1).items,
              (std::vector<std::string>{"Normal entry by MHz/GHz", "4G-FD downlink bands", "4G-FD uplink bands",
                                        "4G-TD bands", "5G-NR SSB-GSCN entry", "5G-NR-ARFCN entry"}));
    std::vector<std::string> uplinkTexts;
    std::vector<int> rows;
    ListFddUplinkBands(uplinkTexts, rows);
    EXPECT_EQ(script.At(2).title, "Make a selection");
    EXPECT_EQ(script.At(2).items, uplinkTexts);
    EXPECT_TRUE(std::all_of(script.At(2).enabled.begin(), script.At(2).enabled.end(), [](bool e) { return e; }));
    {
        // The band list's title is the string table's, in the operator's language.
        g_uiLanguage = 1;
        DialogScript chinese({Keys("B"), Pick(2), Cancel()});
        std::string unused;
        mode->OnSoftKey8(unused);
        g_uiLanguage = 0;
        ASSERT_EQ(chinese.Seen().size(), 3u);
        EXPECT_EQ(chinese.At(1).title, "请选择");
        EXPECT_EQ(chinese.At(2).title, "请选择");
    }
    // The key shows the band at once; the frequency follows with the instrument's echo.
    EXPECT_EQ(caption, "Frequency\n875.0000 MHz\nB1,uch=18300");

    // The entry keypads open on the current frequency's channel, GSCN and NR-ARFCN.
    struct Entry {
        uint32_t band;
        const char* title;
        const char* shown;
    } const entries[] = {
        {1, "Enter a channel number", "18300"},
        {71, "Enter SSB GSCN", "7499"},
        {72, "Enter NR-ARFCN", "600000"},
    };
    // At 3000000 kHz the GSCN keypad opens on 7499 and the NR-ARFCN keypad on 600000, matching the
    // conversions in the cases above.
    SetCentre(3000000);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.title);
        g_bandSelection = SelectionOf(e.band);
        DialogScript entry({Keys("H"), Cancel()});
        EXPECT_EQ(mode->OnSoftKey8(caption), 0);
        ASSERT_EQ(entry.Seen().size(), 2u);
        EXPECT_EQ(entry.At(1).title, e.title);
        EXPECT_EQ(entry.At(1).display, e.shown);
    }
}

TEST_F(FrequencyKeyTest, PlainEntryFromTheBandMenuLeavesTheBandAndRefreshesTheKey)
{
    g_bandSelection = RowOfBand(3);
    g_bandChannelOffset = 375;
    SetCentre(1842500);
    // Band 3 downlink offset 375 shows channel 1575, so its downlink numbers start at 1200.
    ASSERT_EQ(mode->GetSoftKey8Text(), "Frequency\n1842.5000 MHz\nB3, ch=1575");
    // A fresh window, so keyTexts holds only what this click produces.
    window = RecordingMainWindow();
    std::string caption;
    {
        DialogScript script({Keys("B"), Pick(0)});
        EXPECT_EQ(mode->OnSoftKey8(caption), 0);
    }
    EXPECT_EQ(g_bandSelection.load(), kBandSelectionNone);
    EXPECT_EQ(packet.Code(), 0);
    ASSERT_FALSE(window.keyTexts.empty());
    // Without a band, the key text loses its channel line.
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(114, std::string("Frequency\n1842.5000 MHz")));
}

// A frequency entered while another command is still on its way waits its turn; the
// caption already names the band's other direction it was entered in.
TEST_F(FrequencyKeyTest, AnEntryWhileACommandIsPendingWaitsItsTurn)
{
    // A pending averaging command occupies the packet, so the centre-frequency command has to
    // wait.
    ASSERT_TRUE(packet.QueueCommand(CommandCode::kAveraging, 7));
    g_bandSelection = RowOfBand(3);
    g_bandChannelOffset = 375;
    std::string caption;
    DialogScript script({Keys("U")});
    EXPECT_EQ(mode->OnSoftKey8(caption), 1);
    EXPECT_EQ(packet.Code(), CommandCode::kAveraging);
    EXPECT_EQ(packet.Argument(), 7u);
    // The band state moves to the uplink at once, even though its command has not yet been sent.
    EXPECT_EQ(g_bandUplink.load(), 1);
    EXPECT_EQ(g_bandSelection.load(), RowOfBand(3));
    packet.ClearCommand();
    // Once the packet is cleared, the waiting command takes its place, carrying band 3's uplink
    // frequency at index 375.
    ASSERT_TRUE(packet.TakeWaitingCommand());
    EXPECT_EQ(packet.Code(), CommandCode::kCenterFrequency);
    EXPECT_EQ(packet.Argument(), EutraBandTable[size_t(RowOfBand(3))].FrequencyKhz(true, 375));
}

} // namespace
