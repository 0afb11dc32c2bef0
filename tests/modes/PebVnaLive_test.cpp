// The network-analyser instrument in the operator's window against the simulated one: it
// opens on its own analyser with the time scale of the stored settings, the instrument
// answers with a time response, and the peak marker reads the strongest reflection's
// level at its nanoseconds; the picture holds the reflection's pulse at its point.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/SettingsFile.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/PEB_VNA_spana.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/TimeScaleModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kScale = 50; // points per 20 ns

std::vector<std::vector<uint8_t>> Starts(const sim::DspSimulator& dsp)
{
    return CommandsWithCode(dsp, CommandCode::kStart);
}
} // namespace

class PebVnaLive : public LiveModeTest {
protected:
    PebVnaLive() : LiveModeTest({3, true}) {}
    void PrepareFolder() override
    {
        // The stored settings hold the time scale in the analyser's setup word 2.
        InitDspSettingsDefaults(InstrumentVariant::kPeb);
        {
            const size_t word = DefaultSettingsImage::kSpectrumSettingsOffset / 4 + 2;
            g_defaultSettings.SetWord(word, (g_defaultSettings.Word(word) & ~(0x7Fu << 18)) | (kScale << 18));
        }
        SaveSettingsFile();
    }
};

TEST_F(PebVnaLive, OpensOnTheTimeScaleAndReadsTheReflection)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto* mode = dynamic_cast<PEB_VNA_spana*>(window.Mode());
        EXPECT_NE(mode, nullptr);
        if (!mode)
            return;
        EXPECT_EQ(window.ModeTitleId(), 2450u);
        EXPECT_EQ(window.Packet().ModeId(), 0);
        EXPECT_EQ(d.GetWindowText(), "Orva Vozuduzozav PEB_VNA-300 ver 20260427");
        // The start carries the time scale; the gain it asks for moves the whole response.
        const auto start = Starts(*dsp).back();
        EXPECT_EQ((ReadU32(&start[24 + 8]) >> 18) & 0x7F, kScale);
        const int gainDb = int((ReadU32(&start[4]) >> 9) & 0x7F) - 60;
        EXPECT_EQ(mode->TimeScale(), kScale);

        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "TX_loss: 0 dB");
        EXPECT_EQ(d.GetDlgItem(112)->GetWindowText(), "Repeat Dly: 0");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Delay: 0");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Read FPGA");

        // Peak marker: the 10 ns reflection, point 25 at this scale.
        const auto& first = sim::TimeScale::kReflections[0];
        EXPECT_EQ(sim::ReflectionPoint(first.ns, kScale), 25u);
        d.ClickDlgItem(122);
        Pump([&] { return window.MarkerReadout(0).find("@ 10.0ns") != std::string::npos; }, 3000);
        double level = 0, ns = 0;
        EXPECT_EQ(std::sscanf(window.MarkerReadout(0).c_str(), "M1: %lfdBm @ %lfns", &level, &ns), 2)
            << window.MarkerReadout(0);
        EXPECT_NEAR(level, first.levelDbm + gainDb, 0.4);
        EXPECT_EQ(window.MarkerReadout(0).substr(window.MarkerReadout(0).find('@')), "@ 10.0ns");
        // The second reflection at 40 ns reads as the trace point the instrument put it on.
        const auto& second = sim::TimeScale::kReflections[1];
        EXPECT_EQ(mode->GetMarkerText(1, int(sim::ReflectionPoint(second.ns, kScale))).substr(0, 4), "M2: ");
        EXPECT_NE(mode->GetMarkerText(1, 100).find("@ 40.0ns"), std::string::npos);
        EXPECT_NEAR(mode->DecodedValues()[100] * 0.01, second.levelDbm + gainDb, 0.4);

        // The mode key offers no menu on this instrument.
        d.ClickDlgItem(120);
        Pump([] { return false; }, 200);
        EXPECT_EQ(window.Mode(), mode);

        // Pictures: the reflection's pulse tops out at its point, in both schemes.
        const CRect graph = mode->MainGraph();
        const int peakX = graph.left + int(25.0 * graph.Width() / (mode->PointCount() - 1) + 0.5);
        for (int scheme = 0; scheme < 2; ++scheme) {
            if (scheme == 1) {
                window.ToggleColorScheme();
                Pump([] { return false; }, 300);
            }
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, scheme == 0 ? "peb_vna_time_dark" : "peb_vna_time_bright");
            const COLORREF pen = g_drawColors.trace[window.TraceColorIndex() % 3];
            const QRgb trace = qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
            int topX = -1, topY = graph.bottom;
            for (int x = graph.left; x < graph.right; ++x)
                for (int y = graph.top; y < topY; ++y)
                    if (image.pixel(x, y) == trace) {
                        topX = x;
                        topY = y;
                        break;
                    }
            EXPECT_NEAR(topX, peakX, 2) << "scheme " << scheme;
            EXPECT_EQ(image.pixel(graph.left + 3, graph.top + 3), scheme == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        window.ToggleColorScheme();
        Pump([] { return false; }, 100);
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        Pump([] { return false; }, 400);
        SavePicture(GrabImage(d.Widget()), "peb_vna_time_dark_zh");
        g_uiLanguage = 0;
    });
}

// The keys of the network analyser as the operator finds them: the read-outs (transmitter
// loss, repeat delay, delay, "Read FPGA") and the mode key greyed, the analyser's own keys
// offered. No press of a greyed key reaches the instrument, even when the window frees
// every key (as at a calibration's end): the simulator receives nothing, and the
// transmitter loss and the title stay as they were.
TEST_F(PebVnaLive, ReadOutKeysAndTheModeKeyAreGreyedAndReachNothing)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        struct KeyState {
            int key;
            bool enabled;
        } const table[] = {
            {107, true},  {108, true},  {109, false}, {110, true},  {111, true},  {112, false}, {113, true},
            {114, true},  {115, true},  {116, true},  {117, true},  {118, false}, {119, false}, {120, false},
        };
        QCoreApplication::processEvents();
        for (const KeyState& k : table)
            EXPECT_EQ(bool(d.GetDlgItem(k.key)->IsWindowEnabled()), k.enabled) << "key " << k.key;

        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t commandsBefore = CommandsReceived(*dsp).size();
        const std::string title = window.Mode()->GetStatusText();
        for (const KeyState& k : table)
            if (!k.enabled) {
                EXPECT_FALSE(d.ClickDlgItem(k.key)) << "key " << k.key;
                window.EnableKey(k.key, true);
                EXPECT_TRUE(d.ClickDlgItem(k.key)) << "key " << k.key;
            }
        Settle(3);
        EXPECT_TRUE(asked.empty()) << asked.front();
        EXPECT_EQ(CommandsReceived(*dsp).size(), commandsBefore);
        EXPECT_EQ(window.Packet().Byte(109), 0);
        EXPECT_EQ(d.GetDlgItem(109)->GetWindowText(), "TX_loss: 0 dB");
        EXPECT_EQ(window.Mode()->GetStatusText(), title);
        EXPECT_EQ(window.Mode(), dynamic_cast<PEB_VNA_spana*>(window.Mode()));
    });
}
