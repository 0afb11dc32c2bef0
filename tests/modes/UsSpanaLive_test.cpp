// The ultrasonic spectrum analyser in the operator's window against the simulated
// ultrasonic instrument: chosen from the mode menu, it shows the spectrum from 0 Hz to
// the span; the TX tone keypad, the TX gain and the span list reach the instrument with
// the bytes the mode writes, and the tone the instrument then drives reads at its point's
// whole Hz, at the level the TX gain gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/ultrasonic/US_spana.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/UltrasonicSpectrumModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t kToneWord = 24 + 16; // setup word 4 in the command packet
} // namespace

class UsSpanaLive : public LiveModeTest {
protected:
    UsSpanaLive() : LiveModeTest({1, true}) {}
};

TEST_F(UsSpanaLive, TheToneTheOperatorEntersReadsAtItsPointsHz)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DspCommandPacket& p = window.Packet();
        auto markerAtHighest = [&](const std::string& expected) {
            if (window.MarkerStateOf(0) != CVKAHXTDlg::kMarkerOff)
                d.ClickDlgItem(122);
            d.ClickDlgItem(122);
            Pump([&] { return window.MarkerReadout(0) == expected; }, 2000);
            return window.MarkerReadout(0);
        };

        // The mode menu's first item, offered, starts the spectrum analyser.
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        bool offered = false;
        steps.push_back([&](CDialog& menu) {
            offered = menu.GetDlgItem(kSelectionFirstKeyId)->IsWindowEnabled();
            return Pick(0)(menu);
        });
        d.ClickDlgItem(120);
        EXPECT_TRUE(offered);
        EXPECT_TRUE(Pump([&] { return dynamic_cast<US_spana*>(window.Mode()) != nullptr; }));
        auto* mode = dynamic_cast<US_spana*>(window.Mode());
        if (!mode)
            return;
        Restarted(starts);
        EXPECT_EQ(p.ModeId(), 0);
        EXPECT_EQ(window.ModeTitleId(), 2450u);
        {
            // The stored setup reaches the instrument with the tone off.
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(start[2], 0);
            EXPECT_EQ(ReadU32(&start[24]) & 0xF, 4u);
            EXPECT_EQ(ReadU32(&start[kToneWord]), 0u);
        }
        EXPECT_EQ(mode->SpanKhz(), 10000);
        EXPECT_EQ(mode->GetCenterFrequency(), 5000u);
        EXPECT_EQ(mode->PointCount(), 819) << "10 MHz at 12207.03 Hz per point";
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "TX is OFF");
        for (int key : {114, 116, 117, 119})
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;
        EXPECT_NE(d.GetDlgItem(115)->GetWindowText().find("10 MHz"), std::string::npos)
            << d.GetDlgItem(115)->GetWindowText();

        // Key 118, 1000 kHz: a restart with the tone in setup word 4; the tone falls on
        // point 82 of 12207.03125 Hz, 1000976.5625 Hz, read as 1000977 Hz at -20 dBm.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("1000"));
        d.ClickDlgItem(118);
        EXPECT_EQ(asked.back(), "Enter TX freq in kHz, 0 means OFF");
        Restarted(starts);
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[kToneWord]), 1000000u);
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "TX freq\n1000.000 kHz");
        EXPECT_TRUE(d.GetDlgItem(117)->IsWindowEnabled());
        EXPECT_EQ(markerAtHighest("M1: -20.0 dBm @ 1000977 Hz"), "M1: -20.0 dBm @ 1000977 Hz");

        // The same kHz again changes nothing and does not restart.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Type("1000"));
        d.ClickDlgItem(118);
        Pump([] { return false; }, 300);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).size(), starts);

        // Pictures: the tone stands at a tenth of the graph's width, two of the ten 10-dB
        // divisions below the 0 dBm reference at the top.
        {
            const CRect graph = mode->MainGraph();
            const int x = graph.left + int(82.0 * graph.Width() / (mode->PointCount() - 1) + 0.5);
            for (int scheme = 0; scheme < 2; ++scheme) {
                if (scheme == 1) {
                    window.ToggleColorScheme();
                    Pump([] { return false; }, 300);
                }
                const QImage image = GrabImage(d.Widget());
                SavePicture(image, scheme == 0 ? "ultrasonic_spectrum_dark" : "ultrasonic_spectrum_bright");
                const COLORREF pen = g_drawColors.trace[window.TraceColorIndex() % 3];
                const QRgb trace = qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
                int highest = graph.bottom;
                for (int xi = x - 3; xi <= x + 3; ++xi)
                    for (int y = graph.top; y < graph.bottom; ++y)
                        if (image.pixel(xi, y) == trace) {
                            highest = std::min(highest, y);
                            break;
                        }
                EXPECT_NEAR(highest, graph.top + graph.Height() * 20 / 100, 4) << "scheme " << scheme;
                EXPECT_EQ(image.pixel(graph.left + 3, graph.top + 3), scheme == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
            window.ToggleColorScheme();
            Pump([] { return false; }, 100);
            g_uiLanguage = 1;
            window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
            Pump([] { return false; }, 400);
            SavePicture(GrabImage(d.Widget()), "ultrasonic_spectrum_dark_zh");
            g_uiLanguage = 0;
            window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
            Pump([] { return false; }, 300);
        }

        // Key 117, 6 dB of TX gain: command 10 with 24; the tone rises by 6 dB.
        steps.push_back(Pick(0));
        steps.push_back(Pick(1));
        d.ClickDlgItem(117);
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kTxGain).empty(); }));
        if (!CommandsWithCode(*dsp, CommandCode::kTxGain).empty()) {
            EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kTxGain).back()[152]), 24u);
        }
        Settle(3);
        {
            d.ClickDlgItem(122);
            d.ClickDlgItem(122);
            Pump([&] { return window.MarkerReadout(0).find("-14.") != std::string::npos; }, 2000);
            double level = 0;
            unsigned hz = 0;
            EXPECT_EQ(std::sscanf(window.MarkerReadout(0).c_str(), "M1: %lf dBm @ %u Hz", &level, &hz), 2)
                << window.MarkerReadout(0);
            EXPECT_NEAR(level, sim::UltrasonicSpectrum::kToneDbm + 6, 0.5);
            EXPECT_EQ(hz, 1000977u);
        }

        // Key 115, the 20 MHz span: a restart with the span index and the tone off.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Pick(3));
        d.ClickDlgItem(115);
        EXPECT_EQ(lists.back().size(), 8u);
        if (lists.back().size() == 8u) {
            EXPECT_EQ(lists.back()[3], "20 MHz");
        }
        Restarted(starts);
        {
            const auto start = CommandsWithCode(*dsp, CommandCode::kStart).back();
            EXPECT_EQ(ReadU32(&start[24]) & 0xF, 3u);
            EXPECT_EQ(ReadU32(&start[kToneWord]), 0u);
        }
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "TX is OFF");
        EXPECT_FALSE(d.GetDlgItem(117)->IsWindowEnabled());
        EXPECT_EQ(mode->GetCenterFrequency(), 10000u);
        {
            // 1638 points, drawn per pixel column: the passband's top at a quarter of the
            // width stands near -60 dBm, six divisions down.
            const CRect graph = mode->MainGraph();
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, "ultrasonic_spectrum_20mhz");
            const COLORREF pen = g_drawColors.trace[window.TraceColorIndex() % 3];
            const QRgb trace = qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
            const int x = graph.left + graph.Width() / 4;
            int highest = graph.bottom;
            for (int y = graph.top; y < graph.bottom; ++y)
                if (image.pixel(x, y) == trace) {
                    highest = y;
                    break;
                }
            EXPECT_NEAR(highest, graph.top + graph.Height() * 60 / 100, graph.Height() / 10);
        }
        EXPECT_TRUE(steps.empty());
    });
}
