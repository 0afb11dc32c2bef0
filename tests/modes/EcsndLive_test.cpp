// The pulse-echo test in the operator's window against the simulated ultrasonic
// instrument: the window opens on it, the keys reach the instrument with the bytes the
// mode writes, and the depth read-outs, computed from the wave speed, fall on the depths
// of the simulated steel plate, moved by the delay offset. The pictures of both colour
// schemes show the back-wall echo where its time puts it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/ultrasonic/ECSND_Test.h"
#include "modes/ultrasonic/WaveSpeed.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/EchoModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/modes/ResultHold.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {

// Depth in the simulated plate of an echo time.
double EchoDepthOf(double us) { return EchoDepthMm(us, uint32_t(sim::EchoPiece::kWaveSpeedMps)); }

// Depth of half a trace point at the plate's speed: how far a read-out may lie from the
// reflector when its echo falls between two points.
double HalfPointMm(const DspCommandPacket& p)
{
    const double us = double(p.U16(EchoTestSetup::kNumerator)) / p.U16(EchoTestSetup::kDenominator);
    return EchoDepthOf(us / 2);
}
} // namespace

class EcsndLive : public LiveModeTest {
protected:
    EcsndLive() : LiveModeTest({1, true}) {}
};

TEST_F(EcsndLive, OpensOnTheEchoTestAndItsDepthsFallOnTheSimulatedPlate)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DspCommandPacket& p = window.Packet();
        auto* mode = dynamic_cast<ECSND_Test*>(window.Mode());
        EXPECT_NE(mode, nullptr) << "the ultrasonic window opens on the pulse-echo test";
        if (!mode)
            return;
        EXPECT_EQ(p.ModeId(), 1);
        EXPECT_EQ(window.ModeTitleId(), 2514u);
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Center Freq\n5.000 MHz");
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Time and Dist\n100 us\n295 mm");
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "CMPR\n2");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Wave Speed\n5893 m/s");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "More Settings");
        // The mode menu offers it, under its name, as the current choice.
        bool offered = false;
        steps.push_back([&](CDialog& menu) {
            offered = menu.GetDlgItem(kSelectionFirstKeyId + 1)->IsWindowEnabled();
            return IDCANCEL;
        });
        d.ClickDlgItem(120);
        EXPECT_TRUE(offered);
        EXPECT_EQ(lists.back().at(1), "HXT Test");
        // The instrument's time scale: 1001 points over 100 us.
        EXPECT_EQ(p.U16(EchoTestSetup::kNumerator), 100);
        EXPECT_EQ(p.U16(EchoTestSetup::kDenominator), 1000);

        // Marker 1 on the highest point (the key turns it off first when it is on), and
        // its depth once the paint has read it.
        auto depthAtHighest = [&](double expected, double tolerance) {
            if (window.MarkerStateOf(0) != CVKAHXTDlg::kMarkerOff)
                d.ClickDlgItem(122);
            d.ClickDlgItem(122);
            Pump([&] { return std::abs(ReadoutMm(window.MarkerReadout(0)) - expected) <= tolerance; }, 2000);
            return ReadoutMm(window.MarkerReadout(0));
        };

        // The back wall of the plate, 25 mm at the plate's (and the factory) wave speed.
        const double wall = sim::EchoPiece::kThicknessMm;
        EXPECT_NEAR(depthAtHighest(wall, HalfPointMm(p)), wall, HalfPointMm(p)) << window.MarkerReadout(0);

        // Pictures: the back wall's echo stands 6 dB below the top at its time.
        {
            const CRect graph = mode->MainGraph();
            const double x = graph.left + sim::EchoTimeUs(wall) / 100.0 * graph.Width();
            const int echoY = graph.top + graph.Height() * 6 / 100;
            for (int scheme = 0; scheme < 2; ++scheme) {
                if (scheme == 1) {
                    window.ToggleColorScheme();
                    Pump([] { return false; }, 300);
                }
                const QImage image = GrabImage(d.Widget());
                SavePicture(image, scheme == 0 ? "echo_test_dark" : "echo_test_bright");
                const COLORREF pen = g_drawColors.trace[window.TraceColorIndex() % 3];
                const QRgb trace = qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
                int highest = graph.bottom;
                for (int xi = int(x) - 3; xi <= int(x) + 3; ++xi)
                    for (int y = graph.top; y < graph.bottom; ++y)
                        if (image.pixel(xi, y) == trace) {
                            highest = std::min(highest, y);
                            break;
                        }
                EXPECT_NEAR(highest, echoY, 4) << "scheme " << scheme;
                EXPECT_EQ(image.pixel(graph.left + 3, graph.top + 3), scheme == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
            // The trace drawn column by column restores what it drew last time.
            ExpectShownIsWholeRepaint(window, "echo_test_bright");
            window.ToggleColorScheme();
            Pump([] { return false; }, 100);
            // The captions in Chinese from the string table.
            g_uiLanguage = 1;
            window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
            EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->GetWindowText() == "声速\n5893 m/s"; }, 2000))
                << d.GetDlgItem(118)->GetWindowText();
            Pump([] { return false; }, 300);
            SavePicture(GrabImage(d.Widget()), "echo_test_dark_zh");
            EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "更多设置");
            g_uiLanguage = 0;
            window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
            Pump([&] { return d.GetDlgItem(119)->GetWindowText() == "More Settings"; }, 2000);
        }

        // Key 115: 50 us restarts the test with that span; the instrument spreads its
        // points over it and the wall stays where it is.
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("50"));
        d.ClickDlgItem(115);
        EXPECT_EQ(asked.back(), "Enter Time Span in us");
        Restarted(starts);
        {
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(ReadU16(&start[EchoTestSetup::kTimeSpanUs]), 50);
        }
        EXPECT_EQ(p.U16(EchoTestSetup::kNumerator), 50);
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Time and Dist\n50 us\n148 mm");
        EXPECT_NEAR(depthAtHighest(wall, HalfPointMm(p)), wall, HalfPointMm(p)) << window.MarkerReadout(0);

        // Key 118: water. Nothing reaches the instrument, nothing restarts; the same echo
        // time now reads as the depth it has in water.
        const size_t commandsBefore = CommandsReceived(*dsp).size();
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(36));
        d.ClickDlgItem(118);
        EXPECT_EQ(lists.back().size(), 39u);
        EXPECT_EQ(lists.back()[36], "WATER (1473)");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Wave Speed\n1473 m/s");
        EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Time and Dist\n50 us\n37 mm");
        const double inWater = wall * 1473 / sim::EchoPiece::kWaveSpeedMps;
        Pump([&] { return std::abs(ReadoutMm(window.MarkerReadout(0)) - inWater) < 0.05; }, 2000);
        EXPECT_NEAR(ReadoutMm(window.MarkerReadout(0)), inWater, 0.05) << window.MarkerReadout(0);
        EXPECT_EQ(CommandsReceived(*dsp).size(), commandsBefore);
        EXPECT_TRUE(window.Measuring());
        steps.push_back(Pick(28)); // STEEL-1020 again
        d.ClickDlgItem(118);
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Wave Speed\n5893 m/s");

        // Key 119, delay offset 20: command 13 with 83; the echoes arrive 2 us earlier,
        // so the wall reads 5.9 mm nearer.
        steps.push_back(Pick(2));
        steps.push_back(Type("20"));
        d.ClickDlgItem(119);
        EXPECT_EQ(lists.back()[2], "Delay offset: 0");
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kModeParameter).empty(); }));
        if (!CommandsWithCode(*dsp, CommandCode::kModeParameter).empty()) {
            EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kModeParameter).back()[152]), 83u);
        }
        EXPECT_TRUE(Pump([&] { return mode->DelayOffset() == 20; })) << "the echo brings the offset back";
        Settle(3);
        const double moved = wall - EchoDepthOf(20 * sim::EchoPiece::kDelayStepUs);
        EXPECT_NEAR(depthAtHighest(moved, HalfPointMm(p)), moved, HalfPointMm(p)) << window.MarkerReadout(0);

        // Key 119, the port: command 12 with 1, and the menu then says single port.
        steps.push_back(Pick(0));
        d.ClickDlgItem(119);
        EXPECT_EQ(lists.back()[0], "Change to Single Port\n(In Dual Port now)");
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kTemperatureOrPort).empty(); }));
        EXPECT_TRUE(Pump([&] { return ((p.SettingsWord(0) >> 25) & 1) == 1; }));
        steps.push_back(Cancel());
        d.ClickDlgItem(119);
        EXPECT_EQ(lists.back()[0], "Change to Dual Port\n(In Single Port now)");
        EXPECT_EQ(lists.back()[2], "Delay offset: 20");

        // A drag to the left by a quarter of the graph widens the span by 25 us (rounded
        // to the divisions) and restarts; the marker rests so that the drag is the span's.
        d.ClickDlgItem(122);
        EXPECT_EQ(window.MarkerStateOf(0), CVKAHXTDlg::kMarkerOff);
        {
            const CRect graph = mode->MainGraph();
            const int y = (graph.top + graph.bottom) / 2, quarter = graph.Width() / 4;
            const uint32_t expected = ECSND_Test::RoundToDivisions(50 + uint32_t(quarter * 100 / graph.Width()));
            starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
            Drag(d.Widget(), QPoint(graph.left + 2 * quarter, y), QPoint(graph.left + quarter, y));
            Restarted(starts);
            EXPECT_EQ(ReadU16(&CommandsWithCode(*dsp, CommandCode::kStart).back()[EchoTestSetup::kTimeSpanUs]), expected);
            EXPECT_EQ(d.GetDlgItem(115)->GetWindowText().rfind(FormatText("Time and Dist\n%u us", expected), 0), 0u)
                << d.GetDlgItem(115)->GetWindowText();
        }

        // Key 116, compression 0: too little for 5 MHz. The instrument says so once, the
        // operator agrees, and the test restarts with compression 1, which is enough.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("0"));
        steps.push_back(Acknowledge());
        d.ClickDlgItem(116);
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() >= starts + 2; }))
            << "the warning restarts the test";
        Restarted(starts + 1);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "Increase the CMPR to avoid aliasing!"), 1);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[EchoTestSetup::kCompression], 1);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->GetWindowText() == "CMPR\n1"; }));
        EXPECT_TRUE(steps.empty());
    });
}

// The scale key writes the scale into the settings words and restarts. A result whose
// echo the instrument made with the old scale is in the work thread's hand when the key
// is pressed, and is taken after the write, before the restart: the pick is kept, the
// restart carries it to the instrument, and the key reads it.
TEST_F(EcsndLive, AScalePickedWhileAnOlderResultIsInHandIsKept)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto* mode = dynamic_cast<ECSND_Test*>(window.Mode());
        ASSERT_NE(mode, nullptr);
        // The scale the mode draws with and sends: the display mode of its settings.
        auto scale = [&] { return window.Packet().Setting(Settings::kDisplayMode); };
        ASSERT_EQ(scale(), 0u) << "the log scale to begin with";
        const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        {
            ResultHold hold(window);
            ASSERT_TRUE(hold.WaitUntilHeld());
            ASSERT_EQ(window.Echo().Get(Settings::kDisplayMode), 0u) << "the result in hand echoes the log scale";
            steps.push_back(Pick(1)); // linear
            d.ClickDlgItem(109);
            ASSERT_TRUE(steps.empty());
            EXPECT_EQ(scale(), 1u);
            hold.Release(); // the older echo is taken now
            Restarted(starts);
        }
        const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(CommonSettingsBlock::FromBytes(&start[4]).Get(Settings::kDisplayMode), 1u)
            << "the restart carries the pick";
        EXPECT_EQ(start[EchoTestSetup::kScale], 1);
        EXPECT_EQ(scale(), 1u);
        EXPECT_TRUE(Pump([&] { return window.Echo().Get(Settings::kDisplayMode) == 1u; })) << "the instrument took it";
        Settle(3);
        EXPECT_EQ(scale(), 1u);
    });
}
