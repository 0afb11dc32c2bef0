// The oscilloscope's keys, trigger states, read-outs and labels on a recording main
// window: what each key writes into the setup or queues with its change code, how the
// echoed trigger state sets captions, keys and traces, and the limits of the entries and
// drags.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>

#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/WindowMessages.h"
#include "modes/ultrasonic/TD_Scope.h"
#include "platform/ByteOrder.h"
#include "platform/gui/DeviceContext.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPoints = 1000;

// Types on the decimal keypad ('.' is the point key), then OK.
DialogStep TypeDecimal(const std::string& keys)
{
    return [keys](CDialog& d) {
        for (char c : keys)
            d.ClickDlgItem(c == '.' ? kNumKeyPadPointId : kNumKeyPadFirstDigitId + (c - '0'));
        d.ClickDlgItem(IDOK);
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

class TdScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kHxt);
        mode = std::make_unique<TD_Scope>(&window, &packet, nullptr);
        LayOutFrame(*mode);
        ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
        mode->SetExtraWords(1);
        mode->OnMeasurementStart();
    }
    float MaxVoltage() const { return std::bit_cast<float>(packet.U32(ScopeSetup::kMaxVoltage)); }
    // The instrument echoes a trigger state.
    void Echo(uint8_t state)
    {
        CommonSettingsBlock echo = packet.Settings();
        echo.Set(ScopeTrigger::kState, state);
        const size_t before = window.messages.size();
        mode->ApplySettingsEcho(echo);
        // Keys the state gives back come by the window's rules, which the window runs
        // with the mode's own after its rests.
        if (std::find(window.messages.begin() + std::ptrdiff_t(before), window.messages.end(),
                      WindowMessage::MSG_KEY_RULES) != window.messages.end())
            mode->UpdateControlStates();
    }
    // The command in the packet: its code and change code; the exchange then ends.
    std::pair<uint8_t, uint8_t> TakeCommand()
    {
        const std::pair<uint8_t, uint8_t> sent{packet.Code(), packet.Byte(ScopeSetup::kChangeCode)};
        packet.ClearCommand();
        return sent;
    }
    bool LastEnable(int key) const
    {
        for (auto it = window.enabledKeys.rbegin(); it != window.enabledKeys.rend(); ++it)
            if (it->first == key)
                return it->second;
        ADD_FAILURE() << "key " << key << " never enabled or disabled";
        return false;
    }
    std::string Caption(int key) { return mode->GetSoftKeyText(key); }
    // One result: the delay word, then levels in counts at some points, 0 elsewhere.
    bool Feed(int32_t delay, std::initializer_list<std::pair<int, uint8_t>> bytes)
    {
        std::vector<uint8_t> trace(kPoints, 128);
        for (auto [point, byte] : bytes)
            trace[size_t(point)] = byte;
        std::vector<uint32_t> words = MakeResult(50.0f, -50.0f, trace, 1);
        words[0] = uint32_t(delay);
        return mode->ProcessTrace(words) == ResultUse::kDrawn;
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<TD_Scope> mode;
};

TEST_F(TdScopeTest, StartsWithTheStoredSetupTheTransmitterOffAndLinearCounts)
{
    EXPECT_EQ(packet.ModeId(), 7);
    EXPECT_EQ(packet.U16(ScopeSetup::kSpanUs), 100);
    EXPECT_EQ(packet.U32(ScopeSetup::kTxHz), 0u);
    EXPECT_EQ(packet.Byte(ScopeSetup::kTxCycles), 1);
    EXPECT_EQ(packet.U32(ScopeSetup::kDelay), 0u);
    EXPECT_EQ(packet.Setting(Settings::kDisplayMode), 3u);
    EXPECT_EQ(packet.Setting(Settings::kAveragingCount), 1u);
    EXPECT_EQ(packet.Setting(Settings::kReceiverGainCode), 33u);
    EXPECT_EQ(mode->GetModeName(), "TD_Scope");
    EXPECT_EQ(mode->GetStatusText(), "Time Domain Oscilloscope: Voltage (V) vs time (us)");
    EXPECT_EQ(Caption(107), "Max Voltage\n1.0 V");
    EXPECT_EQ(Caption(108), "Ext Attn\n0 dB");
    EXPECT_EQ(Caption(111), "Auto trigger\nRunning");
    EXPECT_EQ(Caption(115), "Run/Stop Mode\nRunning");
    EXPECT_EQ(Caption(116), "Delay Offset\n0");
    EXPECT_EQ(Caption(118), "TX is OFF");
    EXPECT_EQ(Caption(119), "TX cycles\n1");
    EXPECT_FLOAT_EQ(mode->UsPerSample(), 0.1f);
    EXPECT_EQ(mode->TimePerDivisionTenths(), 100);
    // +-5000 counts fill the graph from top to bottom.
    EXPECT_TRUE(Feed(0, {{10, 0}, {20, 255}}));
    const std::vector<POINT>& pts = mode->TracePoints();
    EXPECT_EQ(pts[10].y, mode->LevelLow());
    EXPECT_NEAR(pts[20].y, mode->LevelHigh(), 1);
    // The change code never stays in the setup that later starts carry.
    EXPECT_EQ(packet.Byte(ScopeSetup::kChangeCode), 0);
}

TEST_F(TdScopeTest, SpanCaptionShowsTheRepetitionRateInKilohertzUpTo1000Us)
{
    const std::pair<uint16_t, const char*> cases[] = {
        {1000, "Time Span\n1000 us\nPR=1.00 kHz"},
        {1001, "Time Span\n1001 us\nPR=999.0 Hz"},
        {1, "Time Span\n1 us\nPR=1000.00 kHz"},
        {5000, "Time Span\n5000 us\nPR=200.0 Hz"},
        {0, "Time Span\nN/A"},
    };
    for (auto [span, text] : cases) {
        packet.SetU16(ScopeSetup::kSpanUs, span);
        EXPECT_EQ(Caption(114), text);
    }
}

TEST_F(TdScopeTest, VoltageEntryRoundsToTenthsAndIsHeldToTheScaleRange)
{
    struct Case {
        const char* typed;
        float volts;
        int result;
    } const cases[] = {
        {"2.34", 2.3f, 2}, {"2.95", 3.0f, 2}, {"0.05", 0.1f, 2}, {"0.04", 0.1f, 0} /* already 0.1 */,
        {"5000", 1000.0f, 2}, {"1000", 1000.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DialogScript script({TypeDecimal(c.typed)});
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey1(caption), c.result);
        EXPECT_FLOAT_EQ(MaxVoltage(), c.volts);
        const auto sent = TakeCommand();
        EXPECT_EQ(sent.first, c.result ? CommandCode::kApplySetup : 0);
        EXPECT_EQ(sent.second, c.result ? ScopeSetup::kVoltageScale : 0);
        EXPECT_EQ(packet.Byte(ScopeSetup::kChangeCode), 0);
        EXPECT_EQ(script.At(0).title, "Enter voltage scale in V");
    }
    EXPECT_EQ(Caption(107), "Max Voltage\n1000.0 V");
    EXPECT_FLOAT_EQ(mode->VoltsPerCount(), 0.2f);
}

TEST_F(TdScopeTest, VoltageDragStaysWithinTheScaleAndRestsWhileWaiting)
{
    // The level divisor is the graph's height: a drag of the whole height takes away the
    // whole scale, held at 0.1 V; dragging the other way grows it up to 1000 V.
    EXPECT_TRUE(mode->OnVerticalDrag(FrameGeometry::kGraphHeight));
    EXPECT_FLOAT_EQ(MaxVoltage(), 0.1f);
    EXPECT_EQ(TakeCommand(), std::make_pair(uint8_t(CommandCode::kApplySetup), uint8_t(ScopeSetup::kVoltageScale)));
    EXPECT_TRUE(mode->OnVerticalDrag(-FrameGeometry::kGraphHeight / 2));
    EXPECT_FLOAT_EQ(MaxVoltage(), 0.2f);
    TakeCommand();
    for (int i = 0; i < 20; ++i) {
        mode->OnVerticalDrag(-10 * FrameGeometry::kGraphHeight);
        TakeCommand();
    }
    EXPECT_FLOAT_EQ(MaxVoltage(), 1000.0f);
    EXPECT_EQ(Caption(107), "Max Voltage\n1000.0 V");
    Echo(ScopeTrigger::kWaiting);
    EXPECT_FALSE(mode->OnVerticalDrag(FrameGeometry::kGraphHeight));
    EXPECT_FLOAT_EQ(MaxVoltage(), 1000.0f);
    EXPECT_EQ(packet.Code(), 0);
}

TEST_F(TdScopeTest, TransmitterKeysFollowTheTransmitter)
{
    // Off: the cycles key does nothing, keys 117 and 119 are disabled.
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey13(caption), 0);
    mode->UpdateControlStates();
    EXPECT_FALSE(LastEnable(117));
    EXPECT_FALSE(LastEnable(119));
    EXPECT_FALSE(LastEnable(109));
    EXPECT_FALSE(LastEnable(110));
    {
        // The largest frequency is a quarter of the sample rate: 1000 / 100 us -> 2500 kHz.
        DialogScript script({Type("9999")});
        EXPECT_EQ(mode->OnSoftKey12(caption), 3);
        EXPECT_EQ(script.At(0).title, "Enter TX freq in kHz, 0 means OFF");
    }
    EXPECT_EQ(packet.U32(ScopeSetup::kTxHz), 2500000u);
    EXPECT_EQ(Caption(118), "TX freq\n2500.000 kHz");
    EXPECT_TRUE(LastEnable(117));
    {
        DialogScript script({Type("40")});
        EXPECT_EQ(mode->OnSoftKey13(caption), 3);
        EXPECT_EQ(script.At(0).title, "Enter TX signal cycles");
    }
    EXPECT_EQ(packet.Byte(ScopeSetup::kTxCycles), 16) << "held to the instrument's largest count";
    mode->UpdateControlStates();
    EXPECT_TRUE(LastEnable(119));
    {
        DialogScript script({Type("0")});
        EXPECT_EQ(mode->OnSoftKey12(caption), 3);
    }
    EXPECT_EQ(Caption(118), "TX is OFF");
    EXPECT_FALSE(LastEnable(117));
    // Without a sample rate only "off" can be entered.
    packet.SetU16(ScopeSetup::kRateB, 0);
    EXPECT_EQ(mode->MaxTxKhz(), 0u);
}

TEST_F(TdScopeTest, EchoedTriggerStateSetsCaptionsKeysAndTraces)
{
    struct Case {
        uint8_t state;
        const char* trigger;
        const char* runStop;
        bool triggerKey, scaleKeys, delayKey;
        uint8_t traceMode;
    } const cases[] = {
        {ScopeTrigger::kWaiting, "Auto_trigger\nWaiting", "Run/Stop Mode\nStopped", true, false, false, 5},
        {ScopeTrigger::kTriggered, "Auto trigger\nTriggered", "Run/Stop Mode\nStopped", false, true, true, 0},
        {ScopeTrigger::kStopped, "Auto trigger\nRunning", "Run/Stop Mode\nStopped", true, true, false, 0},
        {ScopeTrigger::kRunning, "Auto trigger\nRunning", "Run/Stop Mode\nRunning", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        window = RecordingMainWindow();
        Echo(c.state);
        EXPECT_EQ(mode->TriggerState(), c.state);
        EXPECT_EQ(Caption(111), c.trigger);
        EXPECT_EQ(Caption(115), c.runStop);
        EXPECT_EQ(LastEnable(111), c.triggerKey);
        for (int key : {107, 114, 115})
            EXPECT_EQ(LastEnable(key), c.scaleKeys) << key;
        EXPECT_EQ(LastEnable(116), c.delayKey);
        EXPECT_EQ(mode->TraceMode(), c.traceMode);
        // The key rules hold when the whole key row is set again.
        window = RecordingMainWindow();
        mode->UpdateControlStates();
        EXPECT_EQ(LastEnable(111), c.triggerKey);
        for (int key : {107, 114, 115})
            EXPECT_EQ(LastEnable(key), c.scaleKeys) << key;
        EXPECT_EQ(LastEnable(116), c.delayKey);
    }
}

TEST_F(TdScopeTest, AutoTriggerArmsAndLeavesWaitingAndHoldsTheThresholdLines)
{
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey5(caption), 0);
    EXPECT_EQ(TakeCommand(), std::make_pair(uint8_t(CommandCode::kApplySetup), uint8_t(ScopeSetup::kArmTrigger)));
    for (int key : {107, 114, 115})
        EXPECT_FALSE(LastEnable(key)) << key;
    // The held traces lie flat a quarter of the scale above and below the middle once
    // the graph is painted in the waiting state.
    Echo(ScopeTrigger::kWaiting);
    Feed(0, {});
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
    CPen* pens[3] = {&pen, &pen, &pen};
    mode->DrawTraces(&dc, pens, 0);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    const int low = mode->LevelLow(), range = mode->LevelHigh() + 1 - low;
    const std::vector<POINT>& pts = mode->TracePoints();
    EXPECT_EQ(pts[kPoints + 5].y, low + 3 * (range / 4) / 2);
    EXPECT_EQ(pts[2 * kPoints + 999].y, low + 3 * (range / 4) / 2 + range / 4);

    EXPECT_EQ(mode->OnSoftKey5(caption), 0);
    EXPECT_EQ(TakeCommand(), std::make_pair(uint8_t(CommandCode::kApplySetup), uint8_t(ScopeSetup::kLeaveWaiting)));
    for (int key : {107, 114, 115})
        EXPECT_TRUE(LastEnable(key)) << key;
    for (uint8_t state : {ScopeTrigger::kTriggered, ScopeTrigger::kStopped}) {
        Echo(state);
        EXPECT_EQ(mode->OnSoftKey5(caption), 0);
        EXPECT_EQ(packet.Code(), 0);
    }
}

TEST_F(TdScopeTest, RunStopRestartsOnlyWhenTheSpanChangedWhileHeld)
{
    std::string caption;
    // Running -> stop: byte 4 = 2, change code 5.
    EXPECT_EQ(mode->OnSoftKey9(caption), 1);
    EXPECT_EQ(packet.Byte(ScopeSetup::kRunStop), 2);
    EXPECT_EQ(TakeCommand(), std::make_pair(uint8_t(CommandCode::kApplySetup), uint8_t(ScopeSetup::kRunStopChange)));
    ASSERT_FALSE(window.keyTexts.empty());
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(115, std::string("Run/Stop Mode\nRunning")))
        << "set before the command leaves; the echo turns it";
    EXPECT_EQ(caption, "") << "nothing for the window to set after the instrument's answer";
    // Triggered with a delay -> run: byte 4 = 0, the delay back to 0.
    Echo(ScopeTrigger::kTriggered);
    Feed(300, {});
    EXPECT_EQ(mode->DelayOffset(), 300);
    EXPECT_EQ(mode->OnSoftKey9(caption), 1);
    EXPECT_EQ(packet.Byte(ScopeSetup::kRunStop), 0);
    EXPECT_EQ(mode->DelayOffset(), 0);
    EXPECT_EQ(packet.U32(ScopeSetup::kDelay), 0u) << "the setup the instrument is sent";
    EXPECT_EQ(Caption(116), "Delay Offset\n0");
    TakeCommand();
    // A new span while held keeps the held state for the restart; going back to running
    // afterwards restarts instead of sending.
    {
        DialogScript script({Type("200")});
        EXPECT_EQ(mode->OnSoftKey8(caption), 3);
        EXPECT_EQ(script.At(0).title, "Enter time span in us (will be rouned to x10us)");
    }
    EXPECT_EQ(packet.U16(ScopeSetup::kSpanUs), 200);
    EXPECT_EQ(packet.Byte(ScopeSetup::kRunStop), ScopeTrigger::kTriggered);
    EXPECT_EQ(mode->SpanChangeCount(), 1);
    EXPECT_EQ(mode->OnSoftKey9(caption), 3);
    EXPECT_EQ(packet.Code(), 0);
    EXPECT_EQ(mode->SpanChangeCount(), 0);
}

TEST_F(TdScopeTest, DelayMovesOnlyWhenTriggeredAndStaysInTheRecord)
{
    // Outside the triggered state a drag changes nothing.
    EXPECT_FALSE(mode->OnHorizontalDrag(100));
    EXPECT_EQ(mode->DelayOffset(), 0);
    EXPECT_EQ(packet.Code(), 0);
    Echo(ScopeTrigger::kTriggered);
    // 1000 samples across 1000 px: a sample a pixel, held to 0..4000.
    const std::pair<int, int32_t> drags[] = {{250, 250}, {-100, 150}, {-1000, 0}, {100000, 4000}};
    for (auto [distance, delay] : drags) {
        SCOPED_TRACE(distance);
        EXPECT_FALSE(mode->OnHorizontalDrag(distance)) << "never reported as handled";
        EXPECT_EQ(mode->DelayOffset(), delay);
        EXPECT_EQ(packet.U32(ScopeSetup::kDelay), uint32_t(delay));
        const auto sent = TakeCommand();
        EXPECT_EQ(sent.second, ScopeSetup::kDelayChange);
    }
    EXPECT_EQ(Caption(116), "Delay Offset\n4000");
    std::string caption;
    DialogScript script({Type("99999"), Type("4000")});
    EXPECT_EQ(mode->OnSoftKey10(caption), 0) << "held to 4000, which it already is";
    EXPECT_EQ(script.At(0).title, "Enter delay offset in samples");
    EXPECT_EQ(mode->OnSoftKey10(caption), 0);
    // The instrument's own delay wins.
    EXPECT_TRUE(Feed(1234, {}));
    EXPECT_EQ(mode->DelayOffset(), 1234);
    EXPECT_EQ(window.keyTexts.back(), std::make_pair(116, std::string("Delay Offset\n1234")));
}

TEST_F(TdScopeTest, AttenuationRelabelsTheVoltageAxisOnlyAndSurvivesARestart)
{
    // 2490 counts (byte 64) at point 200: 0.50 V at 20 us whatever the attenuation.
    ASSERT_TRUE(Feed(0, {{200, 64}, {300, 191}}));
    EXPECT_EQ(mode->GetMarkerText(0, 200), "M1: 0.50 V @ 20.00 us");
    EXPECT_EQ(mode->GetDeltaMarkerText(200, 300), "dt: 10.00 us; dy: -1.00 V");
    std::vector<std::string> labels = mode->LevelLabelTexts();
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels[0], "1.00");
    EXPECT_EQ(labels[4], "0.20");
    EXPECT_EQ(labels[5], "0");
    EXPECT_EQ(labels[10], "-1.00");
    std::string caption;
    {
        DialogScript script({Type("20")});
        EXPECT_EQ(mode->OnSoftKey2(caption), 2);
        EXPECT_EQ(script.At(0).title, "Enter external attenuation in dB (>0 means attenuation)");
    }
    EXPECT_EQ(caption, "Ext Attn\n20 dB");
    EXPECT_EQ(packet.Code(), 0) << "nothing is sent";
    labels = mode->LevelLabelTexts();
    EXPECT_EQ(labels[0], "10.00");
    EXPECT_EQ(labels[10], "-10.00");
    EXPECT_EQ(mode->GetMarkerText(0, 200), "M1: 0.50 V @ 20.00 us");
    mode->OnMeasurementStart();
    EXPECT_EQ(mode->Attenuation(), 20);
    {
        DialogScript script({Type("-50")});
        mode->OnSoftKey2(caption);
    }
    EXPECT_EQ(mode->Attenuation(), -30);
    EXPECT_EQ(int8_t(packet.Byte(ScopeSetup::kAttenuation)), -30);
}

TEST_F(TdScopeTest, TimeLabelsAndPeakSearch)
{
    std::vector<std::string> labels = mode->TimeLabelTexts();
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels[0], "0.0");
    EXPECT_EQ(labels[1], "10.0");
    EXPECT_EQ(labels[10], "100.0");
    packet.SetU16(ScopeSetup::kSpanUs, 15);
    mode->UpdateScales();
    EXPECT_EQ(mode->TimeLabelTexts()[1], "1.5");
    // The largest magnitude wins, a negative one included; ties go to the later point.
    ASSERT_TRUE(Feed(0, {{100, 20}, {300, 235}, {700, 235}}));
    EXPECT_EQ(mode->FindPeak(0, kPoints), 700);
    EXPECT_EQ(mode->FindPeak(0, 500), 300);
    EXPECT_EQ(mode->FindPeak(800, 5000), 999) << "shortened to the trace; equal values go to the last";
    EXPECT_EQ(mode->FindPeak(-50, 200), 100);
}

TEST_F(TdScopeTest, StoredSetupOutOfRangeIsBroughtBack)
{
    mode.reset(); // it keeps its own setup in the slot as it ends
    uint8_t* slot = g_defaultSettings.bytes.data() + ScopeSetup::kImageOffset;
    WriteU16(slot, 60000);
    WriteU32(slot + 12, std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    slot[33] = uint8_t(int8_t(-100));
    WriteU16(slot + 8, 0); // no sample rate
    mode = std::make_unique<TD_Scope>(&window, &packet, nullptr);
    EXPECT_EQ(packet.U16(ScopeSetup::kSpanUs), 5000);
    EXPECT_FLOAT_EQ(MaxVoltage(), 1.0f);
    EXPECT_EQ(mode->Attenuation(), -30);
    EXPECT_EQ(mode->MaxTxKhz(), 0u);
    // A scale the DSP pushed far beyond the range is held at 1000 V by the next drag.
    packet.SetU32(ScopeSetup::kMaxVoltage, std::bit_cast<uint32_t>(3e38f));
    LayOutFrame(*mode);
    EXPECT_TRUE(mode->OnVerticalDrag(1));
    EXPECT_FLOAT_EQ(MaxVoltage(), 1000.0f);
    // Results without the delay word are drawn but no delay is read from them.
    mode->SetExtraWords(0);
    EXPECT_TRUE(mode->CheckResult(std::vector<uint32_t>{77}));
    EXPECT_EQ(mode->DelayOffset(), 0);
}

} // namespace
