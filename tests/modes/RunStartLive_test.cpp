// The operator's window against the simulated instrument around the start of a run and
// the settings it echoes: markers after a restart with a new span, key 107's caption as
// the echo changes the display, keys pressed while the instrument answers late, the
// instrument's own hard drive in the drive choice, and the read-out of a marker that is
// set.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <deque>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/OutputFolder.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "modes/ModeFactories.h"
#include "platform/Paths.h"
#include "resources/UiGlobals.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace fs = std::filesystem;

namespace {

// What the operator does in a dialog a key opens: a list item, or keypad digits.
struct Answer {
    int item = -1;
    std::string digits;
};

void Drag(QWidget* w, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w->mapToGlobal(QPointF(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// The settings commands (code and argument) the instrument received, in order.
std::vector<std::pair<uint8_t, uint32_t>> SettingsCommands(const sim::DspSimulator& dsp)
{
    std::vector<std::pair<uint8_t, uint32_t>> out;
    for (const auto& c : CommandsReceived(dsp))
        if (c[1] >= CommandCode::kFirstQueuedCode)
            out.emplace_back(c[1], uint32_t(c[152] | c[153] << 8 | c[154] << 16 | uint32_t(c[155]) << 24));
    return out;
}

class RunStartLive : public ::testing::Test {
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
        referenceLevel = g_referenceLevel.load();
    }
    void TearDown() override
    {
        SetDriveRootsForTesting({});
        g_storageOptions = 0;
        g_referenceLevel = referenceLevel;
        fs::current_path(previous);
    }

    // Runs the window against the instrument; `whileOpen` acts on it, then it closes.
    void Run(const std::function<void(CVKAHXTDlg&, QWidget*)>& whileOpen)
    {
        CVKAHXTDlg window(dsp->Address(), 300, false);
        window.Connection().port = dsp->Port();
        window.Connection().localPort = 0;
        bool opened = false;
        ScopedModalResponder responder([&](CDialog& d) {
            if (&d != &window)
                return AnswerDialog(d);
            opened = true;
            d.Widget()->show();
            EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
            whileOpen(window, d.Widget());
            if (d.ModalResult() < 0)
                window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        window.DoModal();
        EXPECT_TRUE(opened) << "start-up message " << window.StartupStatusCode();
    }

    int AnswerDialog(CDialog& d)
    {
        if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d))
            offered.push_back(std::vector<std::string>(list->m_items, list->m_items + list->m_itemCount));
        if (answers.empty())
            return IDCANCEL;
        const Answer a = answers.front();
        answers.pop_front();
        if (dynamic_cast<Multi_SelectionDlg*>(&d)) {
            d.ClickDlgItem(kSelectionFirstKeyId + a.item);
        } else if (dynamic_cast<NumKeyPad_Dlg*>(&d)) {
            for (char c : a.digits)
                d.ClickDlgItem(kNumKeyPadFirstDigitId + (c - '0'));
            d.ClickDlgItem(IDOK);
        }
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    }

    // Presses a key whose dialogs take these answers.
    static void Press(CVKAHXTDlg& w, int key) { EXPECT_TRUE(w.ClickDlgItem(key)) << key; }

    TempDir dir;
    fs::path previous;
    int8_t referenceLevel = 0;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::deque<Answer> answers;
    std::vector<std::vector<std::string>> offered;
};

// A marker is a point index: after a new span the same index is another frequency, so
// the restart clears every marker; the search widths follow the new run's points and the
// modes' display density.
TEST_F(RunStartLive, ARestartWithANewSpanClearsTheMarkers)
{
    dsp = StartSimulator();
    Run([&](CVKAHXTDlg& w, QWidget*) {
        Press(w, 122); // marker 1 on the carrier
        answers = {{1, ""}};
        Press(w, 121); // marker 2 from the menu
        ASSERT_EQ(w.MarkerStateOf(0), CVKAHXTDlg::kMarkerOn);
        ASSERT_EQ(w.MarkerStateOf(1), CVKAHXTDlg::kMarkerOn);
        ASSERT_GT(w.MarkerPosition(0), 0);
        ASSERT_TRUE(Pump([&] { return !w.MarkerReadout(0).empty(); }));

        g_displayDensity = 4; // as a mode that packs its points differently sets it
        dsp->ClearReceived();
        answers = {{4, ""}}; // 10 MHz instead of 50 MHz
        Press(w, 115);
        auto started = [&] {
            for (const auto& c : CommandsReceived(*dsp))
                if (c[1] == CommandCode::kStart)
                    return true;
            return false;
        };
        ASSERT_TRUE(Pump(started));
        ASSERT_TRUE(Pump([&] { return w.Measuring() && w.TracesDrawn(); }));

        for (int m = 0; m < CVKAHXTDlg::kMarkers; ++m) {
            EXPECT_EQ(w.MarkerStateOf(m), CVKAHXTDlg::kMarkerOff) << m;
            EXPECT_EQ(w.MarkerPosition(m), 0) << m;
        }
        EXPECT_TRUE(w.MarkerReadout(0).empty());
        EXPECT_EQ(w.GetDlgItem(122)->GetWindowText(), "OFF");
        EXPECT_FALSE(w.GetDlgItem(126)->IsWindowEnabled());
        const int q = w.Mode()->PointCount() / 4;
        EXPECT_EQ(w.MarkerPeakWindow(), q > 11 ? q / 2 : 5);
        EXPECT_EQ(w.MarkerStep(), q > 47 ? q / 16 : 2);
    });
    g_displayDensity = kUsualDisplayDensity;
}

// Key 107 names the reference level in the dB display and the digital gain in the linear
// one: its caption follows every echo that changes what the key does.
TEST_F(RunStartLive, Key107CaptionFollowsTheEcho)
{
    dsp = StartSimulator();
    Run([&](CVKAHXTDlg& w, QWidget* widget) {
        auto captionBecomes = [&](const std::string& text) {
            EXPECT_TRUE(Pump([&] { return w.GetDlgItem(107)->GetWindowText() == text; }))
                << "107 reads \"" << w.GetDlgItem(107)->GetWindowText() << "\", not \"" << text << "\"";
        };
        captionBecomes("Reference Level\n0 dBm");
        struct Step {
            const char* what;
            int key;
            Answer answer;
            std::string caption;
        } const steps[] = {
            {"dB to linear", 108, {1, ""}, "DispGain\n4"},
            {"digital gain", 107, {-1, "12"}, "DispGain\n12"},
            {"linear to dB", 108, {1, ""}, "Reference Level\n0 dBm"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));
            answers = {s.answer};
            Press(w, s.key);
            captionBecomes(s.caption);
        }
        // A drag down by two divisions raises the reference level by two divisions.
        const CRect graph = w.Mode()->MainGraph();
        const QPoint from((graph.left + graph.right) / 2, (graph.top + graph.bottom) / 2);
        Drag(widget, from, from + QPoint(0, graph.Height() / 5));
        captionBecomes("Reference Level\n20 dBm");
    });
}

// Keys pressed while the instrument answers late are not lost: each waits its turn and
// reaches the instrument after the command in flight, a later choice of the same setting
// replacing an earlier one that still waited.
TEST_F(RunStartLive, KeysDuringALateAnswerArriveInTheirOrder)
{
    dsp = StartSimulator();
    Run([&](CVKAHXTDlg& w, QWidget* widget) {
        const CRect graph = w.Mode()->MainGraph();
        const uint32_t centre = w.Packet().Setting(Settings::kCenterFrequencyKhz);
        dsp->ClearReceived();
        dsp->SetCommandDelay(1200);
        answers = {{8, ""}}; // 30 dB attenuation: gain code 30, on its way ...
        Press(w, 110);
        ASSERT_TRUE(Pump([&] { return !SettingsCommands(*dsp).empty(); }));
        // ... while the operator goes on.
        answers = {{1, ""}, {2, ""}, {4, ""}};
        Press(w, 108); // linear display
        Press(w, 110); // 0 dB attenuation: gain code 60, waits
        Press(w, 110); // 10 dB instead: gain code 50
        const QPoint at((graph.left + graph.right) / 2, (graph.top + graph.bottom) / 2);
        Drag(widget, at, at - QPoint(graph.Width() / 10, 0)); // a tenth of the span up
        EXPECT_TRUE(Pump([&] { return SettingsCommands(*dsp).size() >= 4; }, 15000));
        dsp->SetCommandDelay(0);
        const auto received = SettingsCommands(*dsp);
        ASSERT_EQ(received.size(), 4u);
        const std::vector<std::pair<uint8_t, uint32_t>> expected = {{CommandCode::kReceiverGain, 30},
                                                                    {CommandCode::kDisplayScaleToggle, 1},
                                                                    {CommandCode::kReceiverGain, 50},
                                                                    {CommandCode::kCenterFrequency, centre + 5000}};
        EXPECT_EQ(received, expected);
        EXPECT_TRUE(Pump([&] { return w.GetDlgItem(110)->GetWindowText() == "Attn: 10 dB\nGainOffset: 0"; }))
            << w.GetDlgItem(110)->GetWindowText();
        EXPECT_TRUE(Pump([&] { return w.GetDlgItem(108)->GetWindowText() == "Unit/div: 10\nLinear Scale\ndBm | dBuV/m"; }))
            << w.GetDlgItem(108)->GetWindowText();
    });
}

// The instrument tells at each start whether it has a hard drive of its own; the drive
// choice then offers it beside the USB drive.
TEST_F(RunStartLive, TheInstrumentsHardDriveIsOffered)
{
    TempDir usb, hard;
    SetDriveRootsForTesting({{'E', usb.Path().string(), true}, {'G', hard.Path().string(), false}});
    for (uint8_t storage : {0, 2}) {
        SCOPED_TRACE(int(storage));
        sim::SimOptions o;
        o.storageOptions = storage;
        dsp = StartSimulator(o);
        offered.clear();
        Run([&](CVKAHXTDlg&, QWidget*) {
            EXPECT_EQ(g_storageOptions.load(), storage);
            answers = {{1, ""}};
            EXPECT_EQ(SelectDrive(), storage ? 'G' : 'E');
        });
        if (storage) {
            ASSERT_EQ(offered.size(), 1u);
            EXPECT_EQ(offered[0], (std::vector<std::string>{"USB thumb drive   E:", "Hard drive   G:"}));
        } else {
            EXPECT_TRUE(offered.empty()) << "one USB drive is taken without asking";
        }
    }
}

// A marker that is set (waiting for its place on the graph) keeps showing its read-out in
// its colour; its pair's delta is shown only while both markers are on.
TEST_F(RunStartLive, ASetMarkerKeepsItsReadout)
{
    dsp = StartSimulator();
    Run([&](CVKAHXTDlg& w, QWidget* widget) {
        Press(w, 122); // marker 1 on the carrier
        answers = {{1, ""}};
        Press(w, 121); // marker 2 there too, then 30 points to the right
        for (int i = 0; i < 30; ++i)
            Press(w, 124);
        ASSERT_TRUE(Pump([&] { return w.MarkerReadout(6).rfind("df: ", 0) == 0; })) << w.MarkerReadout(6);

        // Pixels of exactly this colour inside a read-out's rectangle.
        auto pixelsIn = [&](const QImage& picture, int readout, QRgb colour) {
            const CRect r = w.MarkerReadoutRect(readout);
            int n = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    n += picture.pixel(x, y) == colour;
            return n;
        };
        const QRgb secondColour = qRgb(32, 255, 224), deltaColour = qRgb(255, 255, 0);
        QImage picture = GrabImage(widget);
        ASSERT_GT(pixelsIn(picture, 1, secondColour), 20) << "both markers on: marker 2's read-out";
        ASSERT_GT(pixelsIn(picture, 6, deltaColour), 20) << "both markers on: the delta";

        // From here on the noise under marker 2 changes with every result, but its
        // read-out no longer follows it.
        w.SetMarkerStateForTesting(1, CVKAHXTDlg::kMarkerSet);
        const std::string second = w.MarkerReadout(1);
        w.InvalidateRect(nullptr, false);
        Pump([] { return false; }, 300);
        picture = GrabImage(widget);
        SavePicture(picture, "marker_set");
        EXPECT_EQ(w.MarkerReadout(1), second);
        EXPECT_GT(pixelsIn(picture, 1, secondColour), 20) << "the set marker's read-out";
        EXPECT_GT(pixelsIn(picture, 0, qRgb(255, 0, 0)), 20) << "marker 1's read-out";
        EXPECT_EQ(pixelsIn(picture, 6, deltaColour), 0) << "no delta with one marker only set";
        EXPECT_EQ(w.GetDlgItem(122)->GetWindowText(), "Set");
    });
}

} // namespace
