// The time-domain power and spectrum mode on a recording main window: its start, the
// focal window from the keypad and from a click, the time span, RBW, replay and edge keys,
// the marker trace cycle and read-outs, and where the three traces are plotted.
#include <gtest/gtest.h>

#include <memory>

#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/TDSA_Test.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/SpanaSupport.h"

namespace {
constexpr int kPoints = 410; // 50 MHz at 122.0703125 kHz per point
// A 1280 x 800 window's graph: the time trace's 52 % on top, the spectra below.
const CRect kSecond(80, 60, 1080, 360);
const CRect kMain(80, 360, 1080, 640);

class OpenTdsa : public TDSA_Test {
public:
    using TDSA_Test::TDSA_Test;
    void SetLevelUnit(uint8_t state)
    {
        levelUnitState_ = state;
        RecomputeLevelScale();
    }
};

class TdsaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        StartFreshRun(InstrumentVariant::kVka);
        g_referenceLevel = -20;
        SetInstrumentTables({100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5}, {10, 5, 4, 2, 1});
        mode = std::make_unique<OpenTdsa>(&window, &packet, InstrumentVariant::kVka, nullptr);
        mode->SetGraphArea(kMain, kSecond, 100, 28, kSecond.top, kSecond.Height(), kMain.Height());
        mode->AllocGraticuleBuffers();
        mode->BuildGraticule();
        mode->SetExtraWords(2);
        mode->AllocTraceBuffers(kPoints, 3, kMain.left, 0);
        mode->OnMeasurementStart();
    }
    void TearDown() override
    {
        mode.reset();
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    // Takes the queued command as the work thread would, and tells its code.
    uint8_t Sent()
    {
        const uint8_t code = packet.Code();
        packet.ClearCommand();
        return code;
    }
    std::string KeyText(int key) { return mode->GetSoftKeyText(key); }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<OpenTdsa> mode;
};

TEST_F(TdsaTest, StartsWithTheFocalWindowAtZeroAndItsLengthInPoints)
{
    EXPECT_EQ(packet.ModeId(), 5);
    EXPECT_EQ(packet.U32(40), TdsaSetup::kFocalReset);
    EXPECT_EQ(mode->TimeSpanMs(), 20u);
    // 250 us of 20 ms over 409 point steps: 5.11 points.
    EXPECT_EQ(mode->WindowLength(), 5);
    EXPECT_EQ(mode->WindowStart(), 0);
    EXPECT_DOUBLE_EQ(mode->MsPerPoint(), 20.0 / 409);
    EXPECT_EQ(mode->GetSecondGraphShare(), 50);
    EXPECT_EQ(mode->GetModeName(), "TDSA");
    EXPECT_EQ(KeyText(111), "Focal Width\n250 us");
    EXPECT_EQ(KeyText(116), "RBW\n122.070 kHz");
    EXPECT_EQ(KeyText(117), "Running Mode");
    EXPECT_EQ(KeyText(118), "Time Span\n20 ms");
    EXPECT_EQ(KeyText(119), "Move Edge\nby 0.1 ms");
    EXPECT_EQ(mode->GetStatusText(),
              " Top: power vs time in span of 20 ms; Bottom: spectrum in frequency span of 50 MHz ");
}

TEST_F(TdsaTest, TimeSpanKeypadClampsToTenToFortyAndRestartsOnlyOnAChange)
{
    struct Case {
        const char* typed;
        int result;
        uint32_t span;
    } const cases[] = {{"10", 3, 10}, {"40", 3, 40}, {"9", 3, 10}, {"41", 3, 40}, {"20", 0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        packet.SetSetupSetting(TdsaSetup::kTimeSpanMs, 20);
        std::string caption;
        DialogScript script({Type(c.typed)});
        EXPECT_EQ(mode->OnSoftKey12(caption), c.result);
        EXPECT_EQ(script.At(0).title, "Set Time Span in ms");
        EXPECT_EQ(packet.SetupSetting(TdsaSetup::kTimeSpanMs), c.span);
        EXPECT_EQ(caption, c.result ? "Time Span\n" + std::to_string(c.span) + " ms" : "");
        EXPECT_EQ(packet.Code(), 0) << "the restart carries the span; nothing is sent now";
    }
}

TEST_F(TdsaTest, FocalWidthKeypadLimitsAndTheNewWindowLength)
{
    // s x 1000 / (P - 1) + 1 and s x 100.
    EXPECT_EQ(mode->MinFocalWidthUs(), 20000u / 409 + 1);
    EXPECT_EQ(mode->MaxFocalWidthUs(), 2000u);
    std::string caption;
    {
        DialogScript script({Type("1000")});
        EXPECT_EQ(mode->OnSoftKey5(caption), 1);
        EXPECT_EQ(script.At(0).title, "Enter Focal Width");
    }
    EXPECT_EQ(caption, "Focal Width\n1000 us");
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kFocalWidthUs), 1000u);
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kFocalStartUs), 0u);
    EXPECT_EQ(Sent(), CommandCode::kApplySetup);
    EXPECT_EQ(mode->WindowLength(), 20); // (1000 x 409 + 10000) / 20000
    {
        DialogScript script({Type("5")});
        EXPECT_EQ(mode->OnSoftKey5(caption), 1);
    }
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kFocalWidthUs), 49u) << "clamped to the minimum";
    EXPECT_EQ(Sent(), CommandCode::kApplySetup);
    {
        DialogScript script({Cancel()});
        EXPECT_EQ(mode->OnSoftKey5(caption), 0);
    }
    EXPECT_EQ(Sent(), 0);
}

TEST_F(TdsaTest, ClickMovesTheFocalWindowAndKeepsItInsideTheSpan)
{
    mode->OnGraphClick(200, 0);
    // 20 x (200 x 1000 / 409) + 0.5 us.
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kFocalStartUs), 9780u);
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kFocalWidthUs), 250u);
    EXPECT_EQ(mode->WindowStart(), 200);
    EXPECT_EQ(Sent(), CommandCode::kApplySetup);
    // Near the right edge: the window ends at the span's end.
    mode->OnGraphClick(kPoints - 2, 0);
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kFocalStartUs), 20000u - 250u);
    EXPECT_EQ(mode->WindowStart(), kPoints - 5);
    EXPECT_EQ(Sent(), CommandCode::kApplySetup);
}

TEST_F(TdsaTest, EdgeKeyOffersThePpsOnlyWithThatSyncSourceAndAlwaysSendsTheMove)
{
    struct Case {
        const char* name;
        uint32_t sync;
        std::vector<DialogStep> steps;
        uint16_t move;
    } const cases[] = {
        {"no PPS", 0, {}, 100},
        {"PPS, align", 5, {Pick(1)}, 0xFFFF},
        {"PPS, move", 5, {Pick(0)}, 100},
        {"PPS, cancelled", 5, {Cancel()}, 100},
    };
    unsigned count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommonSettingsBlock echo = packet.Settings();
        echo.Set(Settings::kReferenceState, c.sync);
        window.keyTexts.clear();
        mode->ApplySettingsEcho(echo);
        EXPECT_EQ(KeyText(119), c.sync == 5 ? "Move Edge\nby 0.1 ms\n(or Sync to PPS)" : "Move Edge\nby 0.1 ms");
        std::string caption;
        DialogScript script(c.steps);
        EXPECT_EQ(mode->OnSoftKey13(caption), 0);
        if (!c.steps.empty()) {
            EXPECT_EQ(script.At(0).items,
                      (std::vector<std::string>{"Move signal left by 100 us", "Align signal with GPS-PPS"}));
        }
        EXPECT_EQ(packet.U16(TDSA_Test::kEdgeMoveOffset), c.move);
        EXPECT_EQ(Sent(), CommandCode::kSyncTriggerMove);
        EXPECT_EQ(window.statusTexts.back(), "Sync skip count=" + std::to_string(count++));
    }
}

TEST_F(TdsaTest, RbwListOffersTheTwoRatesAndRestartsOnAChange)
{
    std::string caption;
    {
        DialogScript script({Pick(1)});
        EXPECT_EQ(mode->OnSoftKey10(caption), 3);
        EXPECT_EQ(script.At(0).items, (std::vector<std::string>{"122.070 kHz", "61.035 kHz"}));
    }
    EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kRbwCode), 3u);
    DialogScript again({Pick(1)});
    EXPECT_EQ(mode->OnSoftKey10(caption), 0) << "the same choice";
}

TEST_F(TdsaTest, ReplayKeyAndMarkerTraceCycle)
{
    // Running: spectrum, second spectrum, time trace.
    EXPECT_TRUE(mode->CanSwitchMarkerTrace());
    EXPECT_EQ(mode->SwitchMarkerTrace(), 0);
    EXPECT_EQ(mode->ShownTrace(), 1);
    EXPECT_EQ(mode->SwitchMarkerTrace(), 1);
    EXPECT_EQ(mode->ShownTrace(), 2);
    EXPECT_EQ(mode->SwitchMarkerTrace(), 0);
    EXPECT_EQ(mode->SwitchMarkerTrace(), 0);
    EXPECT_EQ(mode->ShownTrace(), 1);

    // From running straight to the first kept set; the marker leaves the hidden trace.
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey11(caption), 1);
    EXPECT_EQ(caption, "Replay Trace 1");
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kReplayIndex), 1u);
    EXPECT_EQ(Sent(), CommandCode::kApplySetup);
    EXPECT_EQ(mode->ShownTrace(), 2);
    for (int key : {110, 111, 114, 115, 116, 118, 119})
        EXPECT_NE(std::find(window.enabledKeys.begin(), window.enabledKeys.end(), std::pair(key, false)),
                  window.enabledKeys.end())
            << key;
    // Replaying, the markers go between the first spectrum and the time trace only.
    for (int expected : {0, 2, 0, 2}) {
        mode->SwitchMarkerTrace();
        EXPECT_EQ(mode->ShownTrace(), expected);
    }

    // While replaying the key offers the four states; the same one changes nothing.
    {
        DialogScript script({Pick(1)});
        EXPECT_EQ(mode->OnSoftKey11(caption), 0);
        EXPECT_EQ(script.At(0).items,
                  (std::vector<std::string>{"Running Mode", "Replay Trace 1", "Replay Trace 2", "Replay Trace 3"}));
    }
    EXPECT_EQ(Sent(), 0);
    window.enabledKeys.clear();
    {
        DialogScript script({Pick(0)});
        EXPECT_EQ(mode->OnSoftKey11(caption), 1);
    }
    EXPECT_EQ(caption, "Running Mode");
    EXPECT_EQ(packet.SetupSetting(TdsaSetup::kReplayIndex), 0u);
    EXPECT_EQ(Sent(), CommandCode::kApplySetup);
    EXPECT_NE(std::find(window.enabledKeys.begin(), window.enabledKeys.end(), std::pair(115, true)),
              window.enabledKeys.end());
}

TEST_F(TdsaTest, MarkerTextsOnTheTimeTraceAndOnTheSpectra)
{
    // Top -20 dBm, bottom -120: byte 26 reads -30.19 dB, 51 reads -40, 230 reads -110.19.
    std::vector<uint8_t> bytes(3 * kPoints, 255);
    bytes[100] = 51;
    bytes[300] = 26;
    bytes[2 * kPoints + 100] = 26;
    bytes[2 * kPoints + 300] = 230;
    ASSERT_EQ(mode->ProcessTrace(MakeResult(-20.0f, -120.0f, bytes, 2)), ResultUse::kDrawn);

    mode->SwitchMarkerTrace();
    mode->SwitchMarkerTrace(); // the time trace
    EXPECT_EQ(mode->GetMarkerText(0, 100), "M1: -30.2dBm @ 4.890ms");
    EXPECT_EQ(mode->GetDeltaMarkerText(100, 300), "dt: 9.780 ms; dy: -80.0 dB");
    mode->SetLevelUnit(2); // dBuV/m: 107 dB above dBm without an antenna factor
    EXPECT_EQ(mode->GetMarkerText(2, 100), "M3: 76.8dBuV/m @ 4.890ms");
    mode->SetLevelUnit(1);
    packet.SetSetting(Settings::kDisplayMode, 1);
    EXPECT_EQ(mode->GetMarkerText(0, 100), "M1: -30.2 @ 4.890ms");
    EXPECT_EQ(mode->GetDeltaMarkerText(100, 300), "dt: 9.780 ms; dy: -80.0");
    packet.SetSetting(Settings::kDisplayMode, 0);

    mode->SwitchMarkerTrace(); // the first spectrum: 875 MHz at point 205
    EXPECT_EQ(mode->GetMarkerText(1, 100), "M2: -40.0dBm @ 862.182617MHz");
    EXPECT_EQ(mode->GetDeltaMarkerText(100, 300), "df: 24.414 MHz; dy: 9.8 dB");
    EXPECT_EQ(mode->GetDeltaMarkerText(100, 101), "df: 122.070 kHz; dy: -80.0 dB");
    EXPECT_EQ(mode->GetMarkerText(0, kPoints), "") << "past the trace";
}

TEST_F(TdsaTest, SpectraGoToTheMainGraphAndTheTimeTraceToTheSecond)
{
    // The reference level (-20 dBm) at the top of each graph, -120 dBm at its bottom.
    std::vector<uint8_t> bytes(3 * kPoints, 255);
    for (int k = 0; k < 3; ++k)
        bytes[size_t(k * kPoints)] = 0;
    ASSERT_EQ(mode->ProcessTrace(MakeResult(-20.0f, -120.0f, bytes, 2)), ResultUse::kDrawn);
    const std::vector<POINT>& p = mode->TracePoints();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(p[size_t(k * kPoints)].y, mode->LevelLow()) << "trace " << k;
        EXPECT_EQ(p[size_t(k * kPoints + 1)].y, mode->LevelHigh()) << "trace " << k;
    }
    // The second graph spans its own coordinates from its top to the main graph's.
    EXPECT_EQ(p[size_t(2 * kPoints)].y, kSecond.top);
    EXPECT_EQ(p[size_t(2 * kPoints + 1)].y, mode->LevelLow() - 1);
    // A result shorter than its geometry is refused and leaves the traces.
    EXPECT_EQ(mode->ProcessTrace(MakeResult(-20.0f, -120.0f, std::vector<uint8_t>(kPoints, 0), 2)),
              ResultUse::kRefused);
    EXPECT_EQ(p[size_t(2 * kPoints)].y, kSecond.top);
}

TEST_F(TdsaTest, RestartResetsTheFocalWindowAndMarkersAndStoredSetupsAreMadeUsable)
{
    packet.SetSetupSetting(TdsaSetup::kFocalWidthUs, 1000);
    packet.SetSetupSetting(TdsaSetup::kFocalStartUs, 5000);
    mode->SwitchMarkerTrace();
    mode->OnStopRestart();
    EXPECT_EQ(packet.U32(40), TdsaSetup::kFocalReset);
    EXPECT_EQ(mode->ShownTrace(), 0);
    EXPECT_EQ(mode->DrawCount(), 0);
    EXPECT_EQ(window.keyTexts.back(), std::pair(111, std::string("Focal Width\n250 us")));

    // A stored setup without a time span or rate factors (as an older settings file has).
    mode.reset();
    for (size_t i = 204; i < 224; ++i)
        g_defaultSettings.bytes[i] = 0;
    mode = std::make_unique<OpenTdsa>(&window, &packet, InstrumentVariant::kVka, nullptr);
    EXPECT_EQ(mode->TimeSpanMs(), 20u);
    EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kRbwCode), 1u);
    EXPECT_EQ(mode->TdsaRbwItems(), (std::vector<std::string>{"122.070 kHz", "61.035 kHz"}));
    EXPECT_GT(mode->MinFocalWidthUs(), 0u);
}
} // namespace
