/*
 * Drives the level soft keys of a ProbeMode through scripted dialogs and checks three things for
 * each press: the command it queues on the DSP packet, the dialogs and messages it shows, and the
 * global level state it changes. Each case calls Start, which builds a fresh mode and clears the
 * packet's command, then sets packet settings, presses one key under a DialogScript and inspects
 * the packet, the dialogs seen and the window's key texts. TearDown restores the globals these
 * keys write, so reference level, scale and the down-converter flag do not leak between tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/CommandCode.h"
#include "core/GlobalSettings.h"
#include "core/InstrumentVariant.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/KeyPress.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Texts of the message box that follows a pre-amp change; a GainCase's message is compared against
// the last dialog's title, which for a message box holds its message.
constexpr const char* kPreAmpOnMessage = "This is equivalent to reducing attenuation amount by 20 dB!";
constexpr const char* kPreAmpOffMessage = "Pre-Amp will be off and attenuation amount reduced by 20 dB!";

class LevelKeys : public ::testing::Test {
protected:
    void SetUp() override { PrepareDialogs(); }
    // Puts back the reference level 0, the scale of 10 per division and the cleared down-converter
    // flag that several tests rely on as their starting values.
    void TearDown() override
    {
        g_downConverter40GHz = 0;
        g_referenceLevel = 0;
        g_levelScale = 10;
    }
    // Starting a fresh run before the mode is built and clearing the command afterwards means the
    // checks see only what the key press itself queues, not anything left by construction or an
    // earlier case.
    ProbeMode& Start(uint8_t variant)
    {
        StartFreshRun(variant);
        mode = std::make_unique<ProbeMode>(&window, &packet, variant, nullptr);
        packet.ClearCommand();
        return *mode;
    }

    // Members are destroyed in reverse order, so the mode goes first, then the packet, the
    // working-folder switch and finally the temporary directory.
    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
};

struct Queued {
    uint8_t code;
    uint32_t argument;
};

// One row of the gain table: variant and receiver gain code set before the press, the key pressed,
// the dialog answers in order, the command expected on the packet and the message expected last.
struct GainCase {
    const char* what;
    uint8_t variant;
    uint32_t gainCode;
    int key;
    std::vector<DialogStep> steps;
    std::optional<Queued> expected; // none: nothing queued
    const char* message;            // shown, or null
};

// Per these rows the VKA gain code is 60 minus the attenuation with the pre-amp off (30 dB gives
// 30, 0 dB gives 60) and 20 more with it on (0 dB gives 80); an entered 75 is clamped to a 60 dB
// attenuation, code 0. Gain offsets queue code 53 with 64 plus the offset: 30 dB gives 94 and -12
// gives 52. The list puts two numeric entries first and then alternates attenuation and offset
// presets, so Pick(8) is 30 dB attenuation and Pick(9) is a 30 dB offset.
TEST_F(LevelKeys, GainPauseAndAveragingKeysQueueTheirCommands)
{
    const uint8_t vka = InstrumentVariant::kVka, hxt = InstrumentVariant::kHxt;
    const std::vector<GainCase> cases = {
        {"pre-amp on from 30 lowers the attenuation", vka, 30, 109, {Pick(0), Acknowledge()}, Queued{9, 50},
         kPreAmpOnMessage},
        {"pre-amp on from 50", vka, 50, 109, {Pick(0)}, Queued{9, 70}, nullptr},
        {"pre-amp off from 70", vka, 70, 109, {Pick(0)}, Queued{9, 50}, nullptr},
        {"automatic gain control", vka, 60, 109, {Pick(1)}, Queued{59, 0}, nullptr},
        {"pre-amp list cancelled", vka, 60, 109, {Cancel()}, std::nullopt, nullptr},
        {"30 dB attenuation, pre-amp off", vka, 60, 110, {Pick(8)}, Queued{9, 30}, nullptr},
        {"30 dB attenuation, pre-amp on", vka, 80, 110, {Pick(8), Acknowledge()}, Queued{9, 50}, kPreAmpOffMessage},
        {"0 dB attenuation, pre-amp off", vka, 40, 110, {Pick(2)}, Queued{9, 60}, nullptr},
        {"0 dB attenuation, pre-amp on", vka, 70, 110, {Pick(2)}, Queued{9, 80}, nullptr},
        {"attenuation entered, pre-amp off", vka, 50, 110, {Pick(0), Type("25")}, Queued{9, 35}, nullptr},
        {"attenuation entered, pre-amp on", vka, 70, 110, {Pick(0), Type("30"), Acknowledge()}, Queued{9, 50},
         kPreAmpOffMessage},
        {"attenuation above 60 is clamped", vka, 60, 110, {Pick(0), Type("75")}, Queued{9, 0}, nullptr},
        {"attenuation keypad cancelled resends the code", vka, 45, 110, {Pick(0), Cancel()}, Queued{9, 45}, nullptr},
        {"gain offset 0 dB", vka, 60, 110, {Pick(3)}, Queued{53, 64}, nullptr},
        {"gain offset 30 dB", vka, 60, 110, {Pick(9)}, Queued{53, 94}, nullptr},
        {"gain offset entered", vka, 60, 110, {Pick(1), Type("-12")}, Queued{53, 52}, nullptr},
        {"gain offset unchanged", vka, 60, 110, {Pick(1), Type("0")}, std::nullopt, nullptr},
        {"ultrasonic top RX gain", hxt, 60, 110, {Pick(0)}, Queued{9, 84}, nullptr},
        {"ultrasonic RX gain -30 dB", hxt, 60, 110, {Pick(11)}, Queued{9, 30}, nullptr},
        {"ultrasonic RX gain unchanged", hxt, 60, 110, {Pick(1)}, std::nullopt, nullptr},
        {"ultrasonic TX gain 9 dB", hxt, 60, 117, {Pick(0), Pick(0)}, Queued{10, 27}, nullptr},
        {"ultrasonic TX gain -18 dB", hxt, 60, 117, {Pick(0), Pick(9)}, Queued{10, 0}, nullptr},
        {"ultrasonic TX pause clamped", hxt, 60, 117, {Pick(1), Type("300")}, Queued{15, 250}, nullptr},
        {"TX key of the RF analyser does nothing", vka, 60, 117, {}, std::nullopt, nullptr},
        {"averaging clamped", vka, 60, 111, {Type("600")}, Queued{7, 511}, nullptr},
        {"averaging sent even unchanged", vka, 60, 111, {Type("1")}, Queued{7, 1}, nullptr},
        {"averaging cancelled", vka, 60, 111, {Cancel()}, std::nullopt, nullptr},
    };
    // Each row calls Start, so a command queued by one row cannot be mistaken for the next row's.
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeMode& m = Start(c.variant);
        packet.SetSetting(Settings::kReceiverGainCode, c.gainCode);
        KeyPressResult pressed;
        std::vector<SeenDialog> seen;
        {
            DialogScript script(c.steps);
            pressed = PressKey(m, c.key);
            seen = script.Seen();
        }
        EXPECT_EQ(pressed.result, 0);
        if (c.expected) {
            EXPECT_EQ(packet.Code(), c.expected->code);
            EXPECT_EQ(packet.Argument(), c.expected->argument);
        } else {
            // Code 0 is how an empty packet reads, so these rows prove the key queued nothing.
            EXPECT_EQ(packet.Code(), 0);
        }
        // A message, when one appears, comes after the list or keypad answer that caused it, so
        // only the last dialog seen is examined.
        const bool messageShown = !seen.empty() && seen.back().isMessage;
        EXPECT_EQ(messageShown, c.message != nullptr);
        if (c.message && messageShown) {
            EXPECT_EQ(seen.back().title, c.message);
        }
    }
}

// HXT toggles with key 109 and opens no dialog; VKA goes through the scale list on key 108, where
// Pick(1) is the dB/linear toggle. The rows take display mode 0 to 1, 1 to 0 and 2 to 3.
TEST_F(LevelKeys, DisplayScaleToggleSendsTheOtherDisplayMode)
{
    struct Case {
        uint8_t variant;
        uint32_t displayMode;
        int key;
        std::vector<DialogStep> steps;
        uint32_t argument;
    };
    const std::vector<Case> cases = {
        {InstrumentVariant::kHxt, 0, 109, {}, 1},
        {InstrumentVariant::kHxt, 1, 109, {}, 0},
        {InstrumentVariant::kVka, 0, 108, {Pick(1)}, 1},
        {InstrumentVariant::kVka, 2, 108, {Pick(1)}, 3},
    };
    for (const Case& c : cases) {
        ProbeMode& m = Start(c.variant);
        packet.SetSetting(Settings::kDisplayMode, c.displayMode);
        DialogScript script(c.steps);
        EXPECT_EQ(PressKey(m, c.key).result, 0);
        EXPECT_EQ(packet.Code(), CommandCode::kDisplayScaleToggle);
        EXPECT_EQ(packet.Argument(), c.argument) << int(c.variant) << " " << c.displayMode;
    }
}

// Typing the current level 0 returns 0 with no caption and changes nothing. Typing -30 returns 2
// with a new key caption, stores the level both globally and in the mode, updates control state
// once and still queues no command.
TEST_F(LevelKeys, ReferenceLevelChangesTheDisplayOnlyWhenItChanges)
{
    ProbeMode& m = Start(InstrumentVariant::kVka);
    {
        // Scoped so that this script and its modal responder are gone before the second script is
        // created.
        DialogScript script({Type("0")});
        const KeyPressResult same = PressKey(m, 107);
        EXPECT_EQ(same.result, 0);
        EXPECT_TRUE(same.caption.empty());
        EXPECT_EQ(script.At(0).title, "Set reference level in dBm");
        EXPECT_EQ(script.At(0).display, "0");
    }
    EXPECT_EQ(packet.Code(), 0);
    EXPECT_EQ(m.controlStateUpdates, 0);

    DialogScript script({Type("-30")});
    const KeyPressResult changed = PressKey(m, 107);
    EXPECT_EQ(changed.result, 2);
    EXPECT_EQ(changed.caption, "Reference Level\n-30 dBm");
    EXPECT_EQ(g_referenceLevel.load(), -30);
    EXPECT_EQ(m.TopLevel(), -30);
    EXPECT_EQ(m.controlStateUpdates, 1);
    EXPECT_EQ(packet.Code(), 0);
}

// In linear display (mode 1), key 107 edits the digital gain: retyping the current 4 sends
// nothing, while entering 45 queues kDigitalGain with argument 30.
TEST_F(LevelKeys, DigitalGainInLinearDisplay)
{
    ProbeMode& m = Start(InstrumentVariant::kVka);
    packet.SetSetting(Settings::kDisplayMode, 1);
    packet.SetSetting(Settings::kDigitalGain, 4);
    {
        DialogScript script({Type("4")});
        EXPECT_EQ(PressKey(m, 107).result, 0);
        EXPECT_EQ(script.At(0).title, "Set digital gain to linear amplitude");
    }
    EXPECT_EQ(packet.Code(), 0) << "an unchanged gain is not sent";
    DialogScript script({Type("45")});
    EXPECT_EQ(PressKey(m, 107).result, 0);
    EXPECT_EQ(packet.Code(), CommandCode::kDigitalGain);
    EXPECT_EQ(packet.Argument(), 30u);
}

// Per the rows, the second entry is disabled only in unit state 2. The third is disabled in unit
// state 0, and in state 1 when the display mode is the linear mode 1.
TEST_F(LevelKeys, ScaleChoicesFollowTheLevelUnitAndDisplayMode)
{
    struct Case {
        uint8_t unitState;
        uint32_t displayMode;
        std::vector<bool> enabled;
    };
    const std::vector<Case> cases = {
        {0, 0, {true, true, false}}, {1, 0, {true, true, true}}, {1, 1, {true, true, false}},
        {2, 0, {true, false, true}}, {2, 1, {true, false, true}},
    };
    for (const Case& c : cases) {
        ProbeMode& m = Start(InstrumentVariant::kVka);
        m.SetLevelUnit(c.unitState, 0);
        packet.SetSetting(Settings::kDisplayMode, c.displayMode);
        DialogScript script({Cancel()});
        EXPECT_EQ(PressKey(m, 108).result, 0);
        // Guards At(0) below: exactly one list must have opened before its items are read.
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.At(0).items,
                  (std::vector<std::string>{"Change Unit/div", "Toggle dB and linear scale", "Toggle dBm and dB_uV/m"}));
        EXPECT_EQ(script.At(0).enabled, c.enabled) << int(c.unitState) << " " << c.displayMode;
    }
}

// Cancelling the antenna-factor keypad leaves every key text as it was. Entering 30 returns 2 and
// rewrites key 107's caption with 117 dBuV/m, which is -20 dBm plus 107 plus the 30 dB factor. A
// third pick switches back without asking for a factor.
TEST_F(LevelKeys, LevelUnitTogglesWithTheAntennaFactor)
{
    ProbeMode& m = Start(InstrumentVariant::kVka);
    m.SetLevelUnit(1, 0);
    g_referenceLevel = -20;
    {
        DialogScript script({Pick(2), Cancel()});
        EXPECT_EQ(PressKey(m, 108).result, 0);
    }
    EXPECT_TRUE(window.keyTexts.empty());

    {
        DialogScript script({Pick(2), Type("30")});
        const KeyPressResult r = PressKey(m, 108);
        EXPECT_EQ(script.At(1).title, "Enter Antenna Factor (1/m) in dB (Such as 30 dB)");
        EXPECT_EQ(r.result, 2);
        EXPECT_EQ(r.caption, m.GetSoftKey2Text());
    }
    ASSERT_EQ(window.keyTexts.size(), 1u);
    EXPECT_EQ(window.keyTexts[0].first, 107);
    EXPECT_EQ(window.keyTexts[0].second, "Reference Level\n-20 dBm\n(117 dBuV/m)");

    // One scripted step only; the script's destructor at the end of the test would flag a keypad
    // that opened here.
    DialogScript script({Pick(2)});
    EXPECT_EQ(PressKey(m, 108).result, 2);
    EXPECT_EQ(window.keyTexts.back().second, "Reference Level\n-20 dBm");
    EXPECT_EQ(packet.Code(), 0);
}

// Result 2, a new caption and exactly one counted scale change occur only when the entry differs
// from the starting 10 per division; entering 10 returns 0 with an empty caption. In linear
// display an entry of 25 is stored as 20, and HXT skips the list and opens the keypad directly.
TEST_F(LevelKeys, ScaleEntryCountsChanges)
{
    struct Case {
        uint8_t variant;
        uint32_t displayMode;
        std::vector<DialogStep> steps;
        const char* title;
        int result;
        int scale;
    };
    const std::vector<Case> cases = {
        {InstrumentVariant::kVka, 0, {Pick(0), Type("5")}, "Set display scale in dB/div", 2, 5},
        {InstrumentVariant::kVka, 1, {Pick(0), Type("25")}, "Set display scale in percentage/div", 2, 20},
        {InstrumentVariant::kVka, 0, {Pick(0), Type("10")}, "Set display scale in dB/div", 0, 10},
        {InstrumentVariant::kHxt, 0, {Type("2")}, "Set display scale in dB/div", 2, 2},
    };
    for (const Case& c : cases) {
        ProbeMode& m = Start(c.variant);
        packet.SetSetting(Settings::kDisplayMode, c.displayMode);
        DialogScript script(c.steps);
        const KeyPressResult r = PressKey(m, 108);
        EXPECT_EQ(script.Seen().back().title, c.title);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(g_levelScale.load(), c.scale);
        EXPECT_EQ(m.ScaleChangeCount(), c.result == 2 ? 1 : 0);
        EXPECT_EQ(r.caption, c.result == 2 ? m.GetSoftKey2Text() : "");
    }
}

// With the 40 GHz down converter flag set, the gain-offset keypad asks for the converter's
// attenuation instead, and 70 entered queues code 124.
TEST_F(LevelKeys, GainOffsetEntryWithTheDownConverter)
{
    g_downConverter40GHz = 1;
    ProbeMode& m = Start(InstrumentVariant::kVka);
    DialogScript script({Pick(1), Type("70")});
    PressKey(m, 110);
    EXPECT_EQ(script.At(1).title, "Enter 40GHz down converter's attenuation as positive number");
    EXPECT_EQ(packet.Code(), CommandCode::kGainOffset);
    EXPECT_EQ(packet.Argument(), 124u);
}

// The HXT list has more than one page: only the first page's ten keys are read, and Pick(11) in
// the gain table turns a page first.
TEST_F(LevelKeys, RxGainListsOfferTheirSteps)
{
    ProbeMode& vka = Start(InstrumentVariant::kVka);
    {
        DialogScript script({Cancel()});
        PressKey(vka, 110);
        EXPECT_EQ(script.At(0).items,
                  (std::vector<std::string>{"Attenuator numerical setting", "Gain offset numerical setting",
                                            "Attn: 0 dB", "GainOffset: 0 dB", "Attn: 10 dB", "GainOffset: 10 dB",
                                            "Attn: 20 dB", "GainOffset: 20 dB", "Attn: 30 dB", "GainOffset: 30 dB"}));
    }
    ProbeMode& hxt = Start(InstrumentVariant::kHxt);
    DialogScript script({Cancel()});
    PressKey(hxt, 110);
    EXPECT_EQ(script.At(0).title, "Select the RX gain");
    const auto& items = script.At(0).items;
    ASSERT_EQ(items.size(), 10u) << "ten keys per page";
    EXPECT_EQ(items[0], "25 dB");
    EXPECT_EQ(items[1], "0 dB");
    EXPECT_EQ(items[9], "-24 dB");
}

// Level keys pressed while a command is still on its way wait their turn without
// touching it; a toggle pressed twice meanwhile is taken back, and the pre-amplifier key
// builds on the gain code already on its way.
TEST_F(LevelKeys, KeysPressedWhileACommandIsInFlightWaitTheirTurn)
{
    // The centre-frequency command queued up front is the one in flight; every later press has to
    // wait behind it.
    ProbeMode& m = Start(InstrumentVariant::kVka);
    packet.SetSetting(Settings::kReceiverGainCode, 60);
    ASSERT_TRUE(packet.QueueCommand(CommandCode::kCenterFrequency, 2412000));
    {
        DialogScript script({Pick(8), Pick(1), Pick(1), Pick(0), Acknowledge()});
        PressKey(m, 110); // 30 dB attenuation: gain code 30
        PressKey(m, 109); // automatic gain control ...
        PressKey(m, 109); // ... and back
        PressKey(m, 109); // pre-amp on from 30: 20 dB less attenuation, code 50
    }
    // The keys must not overwrite the command already on its way.
    EXPECT_EQ(packet.Code(), CommandCode::kCenterFrequency);
    EXPECT_EQ(packet.Argument(), 2412000u);
    std::vector<std::pair<uint8_t, uint32_t>> sent;
    // Drains the packet the way the link does: clear the sent command, then promote the next
    // waiting one, until the code reads 0. AGC on and off cancel out, leaving only gain 50, which
    // is the waiting 30 plus the 20 from the pre-amp.
    while (packet.Code() != 0) {
        sent.emplace_back(packet.Code(), packet.Argument());
        packet.ClearCommand();
        packet.TakeWaitingCommand();
    }
    const std::vector<std::pair<uint8_t, uint32_t>> expected = {{CommandCode::kCenterFrequency, 2412000},
                                                                {CommandCode::kReceiverGain, 50}};
    EXPECT_EQ(sent, expected);
}

} // namespace
