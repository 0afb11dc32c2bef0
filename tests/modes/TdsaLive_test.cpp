// The time-domain power and spectrum mode in the operator's window against the simulated
// DSP: chosen from the mode menu, its keys and clicks reach the instrument, the time trace
// shows the instrument's bursts where it made them (and where the edge keys moved them),
// the focal window's spectrum follows the window onto a burst, replay freezes the picture,
// and the picture in both colour schemes holds the two graphs.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <cmath>
#include <deque>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/SpectrumSetupFields.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/TDSA_Test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/TdsaModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 5;
constexpr size_t kSetupByte = 24;

uint32_t SetupWord(const std::vector<uint8_t>& command, int word) { return ReadU32(&command[kSetupByte + 4 * size_t(word)]); }

TDSA_Test* Tdsa(CVKAHXTDlg& window) { return dynamic_cast<TDSA_Test*>(window.Mode()); }

// A copy of one trace of the mode's last result, in hundredths of a dB (read beside the
// work thread, as the other live tests read the traces).
std::vector<int16_t> Trace(CVKAHXTDlg& window, int k)
{
    const TDSA_Test& mode = *Tdsa(window);
    const auto& v = mode.DecodedValues();
    const size_t n = size_t(mode.PointCount());
    if (v.size() < size_t(k + 1) * n)
        return {};
    return std::vector<int16_t>(v.begin() + long(size_t(k) * n), v.begin() + long(size_t(k + 1) * n));
}

// The time of the first point of the time trace that lies on a burst, in ms; -1 for none.
double FirstBurstMs(CVKAHXTDlg& window)
{
    const std::vector<int16_t> t = Trace(window, 2);
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] > -6000)
            return double(i) * Tdsa(window)->MsPerPoint();
    return -1.0;
}

class TdsaLive : public LiveModeTest {
protected:
    void SetUp() override
    {
        LiveModeTest::SetUp();
        g_referenceLevel = -20;
        g_levelScale = 10;
    }

    // The window with the mode chosen from key 120's menu; `body` runs once its results
    // are drawn, and the dialogs its keys open take `steps`.
    void Run(const Body& body)
    {
        RunMode<TDSA_Test>(kModeMenuItem, [](CVKAHXTDlg& w) { return !Trace(w, 2).empty(); }, body);
    }
    void WaitResults(CVKAHXTDlg& window, uint32_t count)
    {
        const uint32_t before = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() >= before + count; }));
    }
    // Nothing in the packet and nothing waiting for it: a key pressed now is the next
    // command the instrument gets.
    void Idle(CVKAHXTDlg& window)
    {
        EXPECT_TRUE(Pump([&] {
            return window.Packet().Code() == 0 && window.Packet().WaitingCommands() == 0 && window.Measuring();
        }, 15000));
    }
    // Clicks the graph at trace point `point`.
    void ClickPoint(CVKAHXTDlg& window, CDialog& d, int point)
    {
        const CRect graph = Tdsa(window)->MainGraph();
        const int points = Tdsa(window)->PointCount();
        const int x = graph.left + (point * graph.Width() + graph.Width() / 2) / (points - 1);
        Click(d.Widget(), QPoint(x, graph.top + 20));
    }
};

TEST_F(TdsaLive, KeysAndClicksReachTheInstrumentAndTheReadoutsFollowItsBursts)
{
    // The instrument reports its reference locked, which offers the pulse per second.
    dsp->SetReferenceState(TDSA_Test::kPpsSyncSource);
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        TDSA_Test* mode = Tdsa(window);
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], TDSA_Test::kModeId);
        EXPECT_EQ(SetupWord(starts.back(), 4), TdsaSetup::kFocalReset);
        EXPECT_EQ((SetupWord(starts.back(), 2) >> 18) & 0x7F, 20u);
        EXPECT_EQ(mode->PointCount(), 410) << "50 MHz at 122.07 kHz per point";
        EXPECT_EQ(mode->TraceCount(), 3);
        EXPECT_EQ(d.GetDlgItem(111)->GetWindowText(), "Focal Width\n250 us");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Time Span\n20 ms");
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(119)->GetWindowText() == "Move Edge\nby 0.1 ms\n(or Sync to PPS)"; }));
        // The instrument's first burst rises at 1 ms: the first point on it is the next one.
        EXPECT_TRUE(Pump([&] { return std::abs(FirstBurstMs(window) - sim::kTdsaFirstEdgeMs) <= mode->MsPerPoint(); }))
            << FirstBurstMs(window);

        // The focal window onto a burst (1.5 ms): its spectrum shows the carrier; off it
        // (3 ms), the floor.
        struct Focus {
            int point;
            float centreDbm;
        } const focuses[] = {{31, sim::kTdsaCarrierDbm}, {61, sim::kTdsaFloorDbm}};
        for (const Focus& f : focuses) {
            SCOPED_TRACE(f.point);
            Idle(window);
            const size_t before = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
            ClickPoint(window, d, f.point);
            // The setup the click sends reaches the instrument with the window's start.
            auto startUs = [&] {
                const auto applied = CommandsWithCode(*dsp, CommandCode::kApplySetup);
                return applied.size() > before ? double(SetupWord(applied.back(), 4) & 0xFFFFF) : -1.0;
            };
            EXPECT_TRUE(Pump([&] { return std::abs(startUs() - f.point * 20000.0 / 409) <= 1.0; }, 15000));
            EXPECT_NEAR(startUs(), f.point * 20000.0 / 409, 1.0);
            EXPECT_EQ(mode->WindowStart(), f.point);
            EXPECT_TRUE(Pump([&] {
                const std::vector<int16_t> s = Trace(window, 0);
                return s.size() == 410 && std::abs(s[205] * 0.01 - f.centreDbm) < 3.0;
            })) << Trace(window, 0)[205];
        }

        // The edge key: 100 us to the left, then a rising edge aligned with the PPS.
        struct Move {
            int item;
            uint16_t move;
            double edgeMs;
        } const moves[] = {{0, 100, sim::kTdsaFirstEdgeMs - 0.1}, {1, 0xFFFF, 0.0}};
        for (const Move& m : moves) {
            SCOPED_TRACE(m.item);
            Idle(window);
            const size_t before = CommandsWithCode(*dsp, CommandCode::kSyncTriggerMove).size();
            steps.push_back(Pick(m.item));
            d.ClickDlgItem(119);
            EXPECT_TRUE(steps.empty());
            EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kSyncTriggerMove).size() > before; }));
            const auto sent = CommandsWithCode(*dsp, CommandCode::kSyncTriggerMove);
            if (!sent.empty()) {
                EXPECT_EQ(ReadU16(&sent.back()[TDSA_Test::kEdgeMoveOffset]), m.move);
            }
            EXPECT_TRUE(Pump([&] { return std::abs(FirstBurstMs(window) - m.edgeMs) <= mode->MsPerPoint(); }))
                << FirstBurstMs(window);
        }
        EXPECT_TRUE(Pump([&] { return window.StatusText() == "Sync skip count=1"; })) << window.StatusText();

        // Markers on the time trace (the marker menu's trace switch, twice) read the burst
        // level and a time on a burst.
        steps.push_back(Pick(9));
        d.ClickDlgItem(121);
        steps.push_back(Pick(9));
        d.ClickDlgItem(121);
        EXPECT_EQ(mode->ShownTrace(), 2);
        d.ClickDlgItem(122);
        WaitResults(window, 2);
        EXPECT_TRUE(Pump([&] { return window.MarkerReadout(0).rfind("M1: -30.", 0) == 0; })) << window.MarkerReadout(0);
        double levelDbm = 0, ms = -1;
        ASSERT_EQ(std::sscanf(window.MarkerReadout(0).c_str(), "M1: %lfdBm @ %lfms", &levelDbm, &ms), 2)
            << window.MarkerReadout(0);
        EXPECT_NEAR(levelDbm, sim::kTdsaBurstDbm, 0.5);
        EXPECT_LT(std::fmod(ms, sim::kTdsaBurstPeriodMs), sim::kTdsaBurstLengthMs) << "the PPS-aligned bursts";
        d.ClickDlgItem(122); // off again: clicks go to the focal window

        // Replay: offered once three results are drawn; the kept set comes back unchanged.
        EXPECT_TRUE(Pump([&] { return mode->DrawCount() >= 3 && d.GetDlgItem(117)->IsWindowEnabled(); }));
        Idle(window);
        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Replay Trace 1");
        EXPECT_TRUE(Pump([&] {
            const auto c = CommandsWithCode(*dsp, CommandCode::kApplySetup);
            return !c.empty() && ((SetupWord(c.back(), 3) >> 17) & 3) == 1;
        }));
        EXPECT_TRUE(Pump([&] { return !d.GetDlgItem(115)->IsWindowEnabled(); }));
        WaitResults(window, 3);
        const std::vector<int16_t> kept = Trace(window, 0);
        WaitResults(window, 3);
        EXPECT_EQ(Trace(window, 0), kept);
        Idle(window);
        steps.push_back(Pick(0));
        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Running Mode");
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->IsWindowEnabled(); }));

        // The time span from the keypad: a new start over 40 ms.
        Idle(window);
        steps.push_back(Type("40"));
        d.ClickDlgItem(118);
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() == starts.size() + 1; }));
        EXPECT_EQ((SetupWord(CommandsWithCode(*dsp, CommandCode::kStart).back(), 2) >> 18) & 0x7F, 40u);
        EXPECT_TRUE(Pump([&] { return window.Measuring() && Tdsa(window)->MsPerPoint() == 40.0 / 409; }));
        EXPECT_EQ(Tdsa(window)->GetStatusText(),
                  " Top: power vs time in span of 40 ms; Bottom: spectrum in frequency span of 50 MHz ");
        EXPECT_EQ(Tdsa(window)->FocalWidthUs(), 250u) << "the restart's focal window";

        // The right RBW column: half the spacing, twice the points.
        Idle(window);
        steps.push_back(Pick(1));
        d.ClickDlgItem(116);
        EXPECT_TRUE(Pump([&] { return window.Measuring() && Tdsa(window)->PointCount() == 819; }));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->GetWindowText() == "RBW\n61.035 kHz"; }))
            << d.GetDlgItem(116)->GetWindowText();
    });
}

TEST_F(TdsaLive, PictureInBothSchemesHoldsTheBurstsAboveAndTheSpectraBelow)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        TDSA_Test& mode = *Tdsa(window);
        // The focal window onto the first burst: its spectrum shows the carrier.
        Idle(window);
        ClickPoint(window, d, 31);
        EXPECT_TRUE(Pump([&] {
            const std::vector<int16_t> s = Trace(window, 0);
            return s.size() == 410 && std::abs(s[205] * 0.01 - sim::kTdsaCarrierDbm) < 3.0;
        }));
        WaitResults(window, 3);
        const CRect main = mode.MainGraph();
        const CRect second = mode.SecondGraph();
        EXPECT_EQ(second.bottom, main.top) << "the time trace above the spectra";
        const int points = mode.PointCount();
        auto xOf = [&](int i) { return main.left + int(std::lround(double(i) * (main.Width() - 1) / (points - 1))); };
        // -20 dBm at the top of each graph, 10 dB per division.
        auto yIn = [](const CRect& g, double dbm) { return g.top + int(std::lround((-20.0 - dbm) / 100.0 * g.Height())); };

        struct Scheme {
            const char* name;
            QRgb time, focal, hold, background;
        } const schemes[] = {
            {"dark", qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 0, 0)},
            {"bright", qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)},
        };
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright") {
                window.ToggleColorScheme();
                WaitResults(window, 3);
            }
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("tdsa_") + s.name);
            // Bursts from 1 ms every 5 ms at -30 dBm, -90 between them, in the upper graph (the
            // first lies under the focal window).
            for (int i : {131, 233, 335})
                EXPECT_TRUE(HasPixelNear(picture, xOf(i), yIn(second, sim::kTdsaBurstDbm), s.time, 3)) << "burst " << i;
            for (int i : {61, 161, 261})
                EXPECT_TRUE(HasPixelNear(picture, xOf(i), yIn(second, sim::kTdsaIdleDbm), s.time, 8)) << "gap " << i;
            // The focal window (1516 us and 250 us on, points 31..35) over the burst in the
            // first trace's colour.
            EXPECT_TRUE(HasPixelNear(picture, xOf(33), yIn(second, sim::kTdsaBurstDbm), s.focal, 3));
            EXPECT_FALSE(HasPixelNear(picture, xOf(131), yIn(second, sim::kTdsaBurstDbm), s.focal, 3));
            // The focal spectrum in the lower graph, in the first trace's colour: the carrier
            // in the middle at -40 dBm, the floor at the edges at -100 dBm. Its maximum hold
            // is drawn over it and may cover the flat top where the two agree.
            EXPECT_TRUE(HasPixelNear(picture, xOf(205), yIn(main, sim::kTdsaCarrierDbm), s.focal, 4) ||
                        HasPixelNear(picture, xOf(205), yIn(main, sim::kTdsaCarrierDbm), s.hold, 4));
            CRect floor(main.left, yIn(main, sim::kTdsaFloorDbm) - 12, xOf(100), yIn(main, sim::kTdsaFloorDbm) + 12);
            EXPECT_GT(PixelsOf(picture, floor, s.focal), (xOf(100) - main.left) / 4);
            // Above the carrier the lower graph is empty of it, and so is the upper graph
            // outside the focal window.
            EXPECT_EQ(PixelsOf(picture, CRect(main.left, main.top, main.right, yIn(main, -35.0)), s.focal), 0);
            EXPECT_EQ(PixelsOf(picture, CRect(xOf(40), second.top, main.right, second.bottom), s.focal), 0);
            EXPECT_EQ(picture.pixel(main.left + 3, main.top + 3), s.background);
            // One label names the line where the graphs meet: the lower graph's "-20",
            // as wide as its "-30" a division below, with no "-120" of the upper graph
            // drawn over it.
            const COLORREF c = g_drawColors.labelText;
            const QRgb label = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            const int pitch = main.Height() / 10;
            const CRect atLine = InkBox(picture, CRect(0, main.top - 12, main.left - 2, main.top + 5), label);
            const CRect below =
                InkBox(picture, CRect(0, main.top + pitch - 12, main.left - 2, main.top + pitch + 5), label);
            ASSERT_GT(atLine.Width(), 0);
            ASSERT_GT(below.Width(), 0);
            EXPECT_GE(atLine.left, below.left - 1) << "two labels drawn over each other where the graphs meet";
        }
        // The traces drawn column by column restore what they drew last time.
        ExpectShownIsWholeRepaint(window, "tdsa_bright");
        // In Chinese the captions and the title come from the string table.
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->GetWindowText() == "时间跨度\n20 ms"; }));
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "运行模式");
        WaitResults(window, 3);
        SavePicture(GrabImage(d.Widget()), "tdsa_bright_zh");
        g_uiLanguage = 0;
        window.ToggleColorScheme();
    });
}
} // namespace
