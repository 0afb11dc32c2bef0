// The pulsed test in the operator's window against the simulated ultrasonic instrument:
// chosen from the mode menu, it shows the received bursts against time above and the
// pulse spectra below; the automatic markers stand on the carrier and its harmonics at
// the levels the instrument modelled, the nonlinearity figures read as it sent them, and
// the keys reach the instrument with the bytes and commands the mode writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/ultrasonic/PHD2_test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/PulsedHarmonicModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {
QRgb RgbOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The highest row in columns x-3..x+3 between top and bottom holding one of the colours.
int HighestPixel(const QImage& image, int x, int top, int bottom, std::initializer_list<QRgb> colours)
{
    int highest = bottom;
    for (int xi = x - 3; xi <= x + 3; ++xi)
        for (int y = top; y < bottom; ++y)
            if (std::find(colours.begin(), colours.end(), image.pixel(xi, y)) != colours.end()) {
                highest = std::min(highest, y);
                break;
            }
    return highest;
}
} // namespace

class Phd2Live : public LiveModeTest {
protected:
    Phd2Live() : LiveModeTest({1, true}) {}
};

TEST_F(Phd2Live, MarkersFiguresAndKeysFollowTheInstrumentsPulses)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto text = [&](int key) { return d.GetDlgItem(key)->GetWindowText(); };

        // The mode menu's item 4, offered, starts the pulsed test.
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        bool offered = false;
        steps.push_back([&](CDialog& menu) {
            offered = menu.GetDlgItem(kSelectionFirstKeyId + PHD2_test::kModeId)->IsWindowEnabled();
            return Pick(PHD2_test::kModeId)(menu);
        });
        d.ClickDlgItem(120);
        EXPECT_TRUE(offered);
        EXPECT_TRUE(Pump([&] { return dynamic_cast<PHD2_test*>(window.Mode()) != nullptr; }));
        auto* mode = dynamic_cast<PHD2_test*>(window.Mode());
        if (!mode)
            return;
        Restarted(starts);
        EXPECT_EQ(window.ModeTitleId(), 2534u);
        {
            // Its own setup goes out: 5-cycle bursts at 5 MHz over a 100 us window.
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(start[2], 4);
            EXPECT_EQ(start[24], 5);
            EXPECT_EQ(start[25], 5);
            EXPECT_EQ(ReadU16(&start[30]), 100);
            EXPECT_EQ(ReadU32(&start[4]) & 0x1FF, 10u) << "averaging";
        }
        EXPECT_EQ(mode->PointCount(), sim::PulsedTest::kOwnPoints);
        EXPECT_EQ(mode->TraceCount(), 3);
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "beta0=3.500000, gamma0=0.800000"; }, 2000))
            << mode->GetResultText();
        EXPECT_EQ(text(114), "Carrier Freq\n5 MHz\n(5.000 MHz)");
        EXPECT_EQ(text(118), "Pulse Interval\n200 us");
        EXPECT_EQ(text(119), "Display Span\n20 MHz");
        EXPECT_FALSE(d.GetDlgItem(118)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(119)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(114)->IsWindowEnabled());

        // Auto placing: the carrier and its harmonics, at 20 kHz a point, at the modelled
        // levels (-20 dBm, 30 and 45 dB below).
        steps.push_back(Pick(8));
        d.ClickDlgItem(121);
        EXPECT_EQ(asked.back(), "Select a marker action");
        Pump([&] { return window.MarkerReadout(2) != ""; }, 2000);
        EXPECT_EQ(window.MarkerReadout(0), "M1: -20.0dBm @ 5.000MHz");
        EXPECT_EQ(window.MarkerReadout(1), "M2: -50.0dBm @ 10.000MHz");
        EXPECT_EQ(window.MarkerReadout(2), "M3: -65.0dBm @ 15.000MHz");
        EXPECT_EQ(window.MarkerStateOf(3), CVKAHXTDlg::kMarkerOff);
        EXPECT_EQ(window.MarkerReadout(6), "df: 5.000 MHz; dy: -30.0 dB");

        // Pictures: the first received burst 20 us into the 100 us window, 2 divisions
        // down in the upper graph; the carrier a quarter across the 20 MHz spectrum, 2
        // divisions down in the lower graph.
        for (int scheme = 0; scheme < 2; ++scheme) {
            if (scheme == 1) {
                window.ToggleColorScheme();
                Pump([] { return false; }, 300);
            }
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, scheme == 0 ? "pulsed_harmonic_dark" : "pulsed_harmonic_bright");
            const int c = window.TraceColorIndex();
            const QRgb time = RgbOf(g_drawColors.trace[c % 3]);
            const QRgb spectra[2] = {RgbOf(g_drawColors.trace[(c + 1) % 3]), RgbOf(g_drawColors.trace[(c + 2) % 3])};
            const CRect upper = mode->SecondGraph(), lower = mode->MainGraph();
            const int burstX = upper.left + int(0.2 * upper.Width() + 2);
            EXPECT_NEAR(HighestPixel(image, burstX, upper.top, upper.bottom, {time}), upper.top + upper.Height() / 5, 4)
                << "scheme " << scheme;
            const int carrierX = lower.left + int(250.0 * lower.Width() / 1000 + 0.5);
            EXPECT_NEAR(HighestPixel(image, carrierX, lower.top, lower.bottom, {spectra[0], spectra[1]}),
                        lower.top + lower.Height() / 5, 4)
                << "scheme " << scheme;
            EXPECT_EQ(image.pixel(upper.left + 3, upper.top + 3), scheme == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        // The two graphs' traces restore their own rows each.
        ExpectShownIsWholeRepaint(window, "pulsed_harmonic_bright");
        window.ToggleColorScheme();
        Pump([] { return false; }, 100);
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        Pump([] { return false; }, 400);
        SavePicture(GrabImage(d.Widget()), "pulsed_harmonic_dark_zh");
        EXPECT_EQ(text(118), "脉冲间隔\n200 us");
        g_uiLanguage = 0;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        Pump([] { return false; }, 300);

        // Key 117, 3 extra pause cycles: command 15; the instrument's echo of the interval
        // code refreshes key 118 without a restart.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(1));
        steps.push_back(Type("3"));
        d.ClickDlgItem(117);
        EXPECT_TRUE(Pump([&] { return text(118) == "Pulse Interval\n800 us"; }, 3000)) << text(118);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).size(), starts);
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kTxPause).back()[152]), 3u);

        // Key 109 three times: the next scale each time, back to the log scale.
        for (int press = 0; press < 3; ++press) {
            const size_t sent = CommandsWithCode(*dsp, CommandCode::kDisplayScaleToggle).size();
            d.ClickDlgItem(109);
            EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kDisplayScaleToggle).size() > sent; }));
            Settle(2);
        }
        {
            const auto scales = CommandsWithCode(*dsp, CommandCode::kDisplayScaleToggle);
            EXPECT_EQ(scales.size(), 3u);
            if (scales.size() == 3u) {
                EXPECT_EQ(ReadU32(&scales[0][152]), 1u);
                EXPECT_EQ(ReadU32(&scales[1][152]), 2u);
                EXPECT_EQ(ReadU32(&scales[2][152]), 0u);
            }
        }

        // Key 116, 2 cycles: a restart with byte 25; too short a burst for a third-order
        // figure, so only beta0 is shown.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("2"));
        d.ClickDlgItem(116);
        EXPECT_EQ(asked.back(), "Enter TX duration in cycles");
        Restarted(starts);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[25], 2);
        EXPECT_EQ(text(116), "PWD(in cycles)\n2");
        EXPECT_TRUE(Pump([&] { return mode->GetResultText() == "beta0=3.500000"; }, 2000)) << mode->GetResultText();

        // Key 114, 3 MHz: the instrument makes 100/33 MHz of it and says so.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("3"));
        d.ClickDlgItem(114);
        Restarted(starts);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[24], 3);
        EXPECT_EQ(text(114), "Carrier Freq\n3 MHz\n(3.030 MHz)");
        EXPECT_TRUE(steps.empty());
    });
}

// Every restart sends the exact carrier as it was: the analyser's restart clears a
// detection bit of setup word 3, which here lies inside that float.
TEST_F(Phd2Live, ARestartSendsTheExactCarrierUnchanged)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(PHD2_test::kModeId));
        d.ClickDlgItem(120);
        EXPECT_TRUE(Pump([&] { return dynamic_cast<PHD2_test*>(window.Mode()) != nullptr; }));
        if (!dynamic_cast<PHD2_test*>(window.Mode()))
            return;
        Restarted(starts);
        const auto carrier = [](const std::vector<uint8_t>& start) {
            return std::bit_cast<float>(ReadU32(&start[PulseSetup::kExactCarrierMhz]));
        };
        EXPECT_FLOAT_EQ(carrier(CommandsWithCode(*dsp, CommandCode::kStart).back()), 5.0f);
        // Two restarts by key 116 (burst length), each a stop and start of the same mode.
        for (const char* cycles : {"3", "4"}) {
            starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
            steps.push_back(Type(cycles));
            d.ClickDlgItem(116);
            Restarted(starts);
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(start[PulseSetup::kPulseCycles], cycles[0] - '0');
            EXPECT_FLOAT_EQ(carrier(start), 5.0f) << "after the restart to " << cycles << " cycles";
        }
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Carrier Freq\n5 MHz\n(5.000 MHz)");
        EXPECT_TRUE(steps.empty());
    });
}
