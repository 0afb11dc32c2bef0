// The wide-span analyser in the operator's window against the simulated instrument: from
// the real-time analyser's span list into the sweep, the sweep step, a start/stop range,
// the whole band with the instrument's low-band notice, pictures in both colour schemes,
// and back to the real-time analyser. The commands and setups that reach the instrument
// are checked, and the read-outs against the carriers it is known to send.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/WSPANA_Test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<uint8_t>> StartsReceived(const sim::DspSimulator& dsp)
{
    std::vector<std::vector<uint8_t>> starts;
    for (auto& c : CommandsReceived(dsp))
        if (c[1] == CommandCode::kStart)
            starts.push_back(c);
    return starts;
}

uint32_t SetupWord(const std::vector<uint8_t>& packet, int word) { return ReadU32(&packet[24 + 4 * size_t(word)]); }

// "M1: -35.0dBm @ 875.000000MHz": the level and the MHz.
double ReadoutLevel(const std::string& text) { return text.size() > 4 ? std::atof(text.c_str() + 4) : 0.0; }
double ReadoutMhz(const std::string& text)
{
    const size_t at = text.find('@');
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 1);
}

// The x of the highest pixel of trace colour 0 in the graph, or -1.
int HighestTraceColumn(const QImage& image, const CRect& graph)
{
    for (int y = graph.top; y < graph.bottom; ++y)
        for (int x = graph.left; x < graph.right; ++x)
            if (image.pixel(x, y) == qRgb(0, 255, 0))
                return x;
    return -1;
}

void Type(CDialog& keypad, int value)
{
    for (char c : std::to_string(value))
        keypad.ClickDlgItem(kNumKeyPadFirstDigitId + (c - '0'));
    keypad.ClickDlgItem(IDOK);
}

class WspanaLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        g_uiLanguage = 0;
        previous = fs::current_path();
        fs::current_path(dir.Path());
        fs::create_directories("results");
        fs::create_directories("cfg");
        InstallModeFactories();
        g_restartCode = RestartCode::kEnd;
        dsp = StartSimulator();
    }
    void TearDown() override { fs::current_path(previous); }

    // Running again after `starts` mode starts, with a trace of that run drawn.
    bool RunningAfterStarts(CVKAHXTDlg& w, size_t starts)
    {
        return Pump([&] { return StartsReceived(*dsp).size() >= starts && w.Measuring(); }, 15000) &&
               Pump([&] { return w.StatusText() == "Running" && w.TracesDrawn(); }, 15000);
    }
    // Marker 1 anew on the highest point; its read-out once it reads `mhz` (within 0.1 %)
    // and, when given, `dbm` (within 0.6 dB): until the run's own traces are drawn the
    // marker may read the trace of the run before.
    std::string PeakMarker(CVKAHXTDlg& w, CDialog& d, double mhz, std::optional<double> dbm = std::nullopt)
    {
        if (w.MarkerStateOf(0) != CVKAHXTDlg::kMarkerOff)
            d.ClickDlgItem(122);
        d.ClickDlgItem(122);
        Pump([&] {
            const std::string r = w.MarkerReadout(0);
            return std::abs(ReadoutMhz(r) - mhz) < mhz * 1e-3 && (!dbm || std::abs(ReadoutLevel(r) - *dbm) <= 0.6);
        }, 15000);
        return w.MarkerReadout(0);
    }

    // The operator's part: keys pressed in the running window.
    void Drive(CVKAHXTDlg& w, CDialog& d);

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::function<int(CDialog&)> answer; // the dialogs a key opens
    std::vector<std::string> messages;   // the messages the window showed
};

TEST_F(WspanaLive, SweepsTheWideSpanStepAndRangeTheOperatorChooses)
{
    CVKAHXTDlg window(dsp->Address(), 300, false);
    window.Connection().port = dsp->Port();
    window.Connection().localPort = 0;
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window) {
            if (auto* message = dynamic_cast<Display_Dlg*>(&d)) {
                messages.push_back(message->m_message);
                return IDOK;
            }
            EXPECT_TRUE(answer) << "an unexpected dialog: " << d.GetWindowText();
            return answer ? answer(d) : IDCANCEL;
        }
        d.Widget()->show();
        Drive(window, d);
        answer = nullptr;
        window.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
}

void WspanaLive::Drive(CVKAHXTDlg& w, CDialog& d)
{
    EXPECT_TRUE(RunningAfterStarts(w, 1)) << w.StatusText();
    auto pick = [&](int item) {
        answer = [item](CDialog& list) {
            list.ClickDlgItem(kSelectionFirstKeyId + item);
            return list.ModalResult();
        };
    };

    // The real-time analyser's span list switches to sweeping.
    pick(16);
    d.ClickDlgItem(115);
    ASSERT_TRUE(RunningAfterStarts(w, 2)) << w.StatusText();
    ASSERT_NE(dynamic_cast<WSPANA_Test*>(w.Mode()), nullptr);
    auto start = StartsReceived(*dsp).back();
    EXPECT_EQ(start[2], 1) << "the wide-span mode starts";
    EXPECT_EQ(SetupWord(start, 0) & 0xF, 0u) << "the first wide span";
    EXPECT_EQ(SetupWord(start, 0) >> 28, 2u) << "its RBW code";
    EXPECT_EQ(w.ModeTitleId(), 2454u);
    EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n200 MHz");
    EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "RBW\n100 kHz");
    EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Sweep Step\n100 MHz");
    EXPECT_EQ(w.Mode()->PointCount(), 2000) << "200 MHz at 100 kHz per point";

    // The continuous wave at 875 MHz, the centre, sits on the edge of a 100 MHz
    // capture (the sweep starts at 775 MHz): 3 dB down there; with 50 MHz steps the
    // instrument keeps only the flat middle of each capture.
    std::string readout = PeakMarker(w, d, 875.0, -38.0);
    EXPECT_NEAR(ReadoutMhz(readout), 875.0, 1e-6) << readout;
    EXPECT_NEAR(ReadoutLevel(readout), -38.0, 0.6) << readout;
    answer = nullptr;
    d.ClickDlgItem(119);
    EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Sweep Step\n50 MHz");
    ASSERT_TRUE(RunningAfterStarts(w, 3)) << w.StatusText();
    EXPECT_EQ(SetupWord(StartsReceived(*dsp).back(), 0) >> 5 & 1, 1u) << "50 MHz steps";
    // Every run starts without markers: marker 1 goes on the peak again.
    EXPECT_EQ(w.MarkerStateOf(0), CVKAHXTDlg::kMarkerOff);
    readout = PeakMarker(w, d, 875.0, -35.0);
    EXPECT_NEAR(ReadoutLevel(readout), -35.0, 0.6) << readout;

    // A start/stop range of 1800..2200 MHz: the 500 MHz span around 2000 MHz, which
    // the instrument takes as its centre frequency.
    int entry = 0;
    answer = [&](CDialog& dialog) {
        if (dynamic_cast<Multi_SelectionDlg*>(&dialog)) {
            dialog.ClickDlgItem(kSelectionFirstKeyId + 7);
        } else if (dynamic_cast<Multi_Entry_Dlg*>(&dialog)) {
            EXPECT_EQ(dialog.GetDlgItem(kEntryFirstKeyId)->GetWindowText(), "F_start: 775 MHz");
            EXPECT_EQ(dialog.GetDlgItem(kEntryFirstKeyId + 1)->GetWindowText(), "F_end: 975 MHz");
            entry = 0;
            dialog.ClickDlgItem(kEntryFirstKeyId);
            dialog.ClickDlgItem(kEntryFirstKeyId + 1);
            dialog.ClickDlgItem(kEntryOkId);
        } else {
            Type(dialog, entry++ == 0 ? 1800 : 2200);
        }
        return dialog.ModalResult();
    };
    d.ClickDlgItem(115);
    ASSERT_TRUE(RunningAfterStarts(w, 4)) << w.StatusText();
    start = StartsReceived(*dsp).back();
    EXPECT_EQ(SetupWord(start, 0) & 0xF, 1u);
    EXPECT_EQ(SetupWord(start, 1) >> 31, 1u) << "a range was entered";
    EXPECT_EQ(SetupWord(start, 4), 2000000u) << "its centre in kHz";
    EXPECT_TRUE(Pump([&] { return d.GetDlgItem(114)->GetWindowText() == "Frequency\n2000.0000 MHz"; }))
        << d.GetDlgItem(114)->GetWindowText();
    auto* wide = dynamic_cast<WSPANA_Test*>(w.Mode());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->StartFrequencyKhz(), 1750000);
    EXPECT_EQ(wide->SpanKhz(), 500000);
    // The strongest signal in it is the 15 MHz LTE carrier at 1842.5 MHz.
    readout = PeakMarker(w, d, 1842.5);
    EXPECT_NEAR(ReadoutMhz(readout), 1842.5, 7.5) << readout;

    // Back to 100 MHz steps, then the whole band: the sweep from 0 Hz reaches the low
    // band, the instrument says it needs 50 MHz steps, and the window restarts so.
    answer = nullptr;
    d.ClickDlgItem(119);
    ASSERT_TRUE(RunningAfterStarts(w, 5)) << w.StatusText();
    answer = [&](CDialog& dialog) {
        if (dynamic_cast<Multi_SelectionDlg*>(&dialog)) {
            dialog.ClickDlgItem(kSelectionFirstKeyId + 7);
        } else if (dynamic_cast<Multi_Entry_Dlg*>(&dialog)) {
            entry = 0;
            dialog.ClickDlgItem(kEntryFirstKeyId);
            dialog.ClickDlgItem(kEntryFirstKeyId + 1);
            dialog.ClickDlgItem(kEntryOkId);
        } else {
            Type(dialog, entry++ == 0 ? 9 : 6000);
        }
        return dialog.ModalResult();
    };
    d.ClickDlgItem(115);
    ASSERT_TRUE(RunningAfterStarts(w, 7)) << w.StatusText();
    const auto starts = StartsReceived(*dsp);
    EXPECT_EQ(SetupWord(starts[5], 0) & 0xF, 5u) << "8000 MHz";
    EXPECT_EQ(SetupWord(starts[5], 0) >> 5 & 1, 0u);
    EXPECT_EQ(SetupWord(starts[5], 4), 4000000u);
    EXPECT_EQ(SetupWord(starts[6], 0) >> 5 & 1, 1u) << "restarted with 50 MHz steps";
    EXPECT_EQ(messages, std::vector<std::string>{"To accomodate low-band, the sweeping step must be 50 MHz."});
    EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Sweep Step\n50 MHz");
    EXPECT_EQ(d.GetDlgItem(115)->GetWindowText(), "Span\n8000 MHz");
    EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "RBW\n500 kHz");
    EXPECT_EQ(w.Mode()->PointCount(), 16000);

    // The picture: the 875 MHz wave is the highest point of the trace, 875/8000 of
    // the way across the graph from 0 Hz.
    EXPECT_TRUE(Pump([&] { return w.RedrawsRequested() > 3; }));
    EXPECT_TRUE(Redrawn(w));
    const CRect graph = w.Mode()->MainGraph();
    const int expected = graph.left + int(875.0 / 8000.0 * graph.Width());
    QImage dark = GrabImage(d.Widget());
    SavePicture(dark, "wide_span_dark");
    EXPECT_NEAR(HighestTraceColumn(dark, graph), expected, 3);
    EXPECT_EQ(dark.pixel(graph.left + 3, graph.top + 3), qRgb(0, 0, 0)) << "dark background";
    w.ToggleColorScheme();
    EXPECT_TRUE(Redrawn(w));
    QImage bright = GrabImage(d.Widget());
    SavePicture(bright, "wide_span_bright");
    EXPECT_EQ(bright.pixel(graph.left + 3, graph.top + 3), qRgb(255, 255, 255)) << "bright background";
    w.ToggleColorScheme();

    // Over 8000 MHz the instrument offers only its coarsest RBW (the count it sent back
    // in the setup); choosing it again restarts nothing.
    std::vector<std::string> rbwItems;
    answer = [&](CDialog& list) {
        for (int k = 0; k < dynamic_cast<Multi_SelectionDlg&>(list).m_itemCount; ++k)
            rbwItems.push_back(list.GetDlgItem(kSelectionFirstKeyId + k)->GetWindowText());
        list.ClickDlgItem(kSelectionFirstKeyId);
        return list.ModalResult();
    };
    d.ClickDlgItem(116);
    EXPECT_EQ(rbwItems, std::vector<std::string>{"500 kHz"});
    EXPECT_TRUE(w.Measuring());

    // "RTSA mode" goes back to the real-time analyser.
    pick(6);
    d.ClickDlgItem(115);
    ASSERT_TRUE(RunningAfterStarts(w, 8)) << w.StatusText();
    EXPECT_EQ(StartsReceived(*dsp).back()[2], 0);
    EXPECT_EQ(dynamic_cast<WSPANA_Test*>(w.Mode()), nullptr);
    EXPECT_EQ(w.ModeTitleId(), 2450u);
}

} // namespace
