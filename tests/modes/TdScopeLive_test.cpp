// The oscilloscope in the operator's window against the simulated ultrasonic instrument:
// chosen from the mode menu, it shows the transmitter's tone burst where the instrument
// receives it, at the height the voltage scale gives it. Arming the trigger with the
// burst below a quarter of the scale leaves the instrument waiting between the two
// trigger lines; with the burst above it the record is held, and the delay entered on
// the keypad or dragged on the graph moves the burst's edge to its pixel column. Run
// brings the live record back from its start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <algorithm>
#include <bit>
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
#include "modes/ultrasonic/TD_Scope.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/ScopeModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {
// Types on the keypad, the decimal point included, then OK.
DialogStep Keys(const std::string& keys)
{
    return [keys](CDialog& d) {
        for (char c : keys)
            d.ClickDlgItem(c == '.' ? kNumKeyPadPointId : kNumKeyPadFirstDigitId + (c - '0'));
        d.ClickDlgItem(IDOK);
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

QRgb ColourOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The highest pixel of a colour in a column of the graph (its bottom when there is none).
int HighestPixel(const QImage& image, const CRect& graph, int x, QRgb colour)
{
    for (int y = graph.top; y < graph.bottom; ++y)
        if (image.pixel(x, y) == colour)
            return y;
    return graph.bottom;
}

// The first column from the left whose trace rises above the middle by more than an
// eighth of the graph's height: the burst's leading edge.
int BurstEdge(const QImage& image, const CRect& graph, QRgb colour)
{
    const int middle = (graph.top + graph.bottom) / 2;
    for (int x = graph.left + 1; x < graph.right; ++x)
        if (HighestPixel(image, graph, x, colour) < middle - graph.Height() / 8)
            return x;
    return -1;
}

// The column of a trace point: the polyline spreads the points over the graph's width.
int ColumnOf(const CRect& graph, double point, int points)
{
    return graph.left + int(point * graph.Width() / (points - 1) + 0.5);
}

// The voltage of a read-out ("M1: 0.50 V @ 20.50 us"); 99 when there is none.
double ReadoutVolts(const std::string& text)
{
    double v = 99, us = 0;
    int m = 0;
    return std::sscanf(text.c_str(), "M%d: %lf V @ %lf us", &m, &v, &us) == 3 ? v : 99;
}
} // namespace

class TdScopeLive : public LiveModeTest {
protected:
    TdScopeLive() : LiveModeTest({1, true}) {}
    void SetUp() override
    {
        LiveModeTest::SetUp();
        settleQuietMs = 200;
    }
};

TEST_F(TdScopeLive, TheBurstStandsWhereTheScaleTriggerAndDelayPutIt)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DspCommandPacket& p = window.Packet();
        auto caption = [&](int key) { return d.GetDlgItem(key)->GetWindowText(); };
        auto enabled = [&](int key) { return bool(d.GetDlgItem(key)->IsWindowEnabled()); };
        // The change code of the latest command 5 and the setup it carried.
        auto lastChange = [&]() -> std::vector<uint8_t> {
            const auto sent = CommandsWithCode(*dsp, CommandCode::kApplySetup);
            return sent.empty() ? std::vector<uint8_t>(168, 0) : sent.back();
        };
        auto trace = [&]() { return ColourOf(g_drawColors.trace[window.TraceColorIndex() % 3]); };

        // The mode menu's last item, offered, starts the scope.
        size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        bool offered = false;
        steps.push_back([&](CDialog& menu) {
            offered = menu.GetDlgItem(kSelectionFirstKeyId + 7)->IsWindowEnabled();
            return Pick(7)(menu);
        });
        d.ClickDlgItem(120);
        EXPECT_TRUE(offered);
        EXPECT_TRUE(Pump([&] { return dynamic_cast<TD_Scope*>(window.Mode()) != nullptr; }));
        auto* mode = dynamic_cast<TD_Scope*>(window.Mode());
        if (!mode)
            return;
        Restarted(starts);
        EXPECT_EQ(p.ModeId(), 7);
        EXPECT_EQ(window.ModeTitleId(), 2538u);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[2], 7);
        EXPECT_EQ(caption(107), "Max Voltage\n1.0 V");
        EXPECT_EQ(caption(114), "Time Span\n100 us\nPR=10.00 kHz");
        EXPECT_EQ(caption(118), "TX is OFF");
        EXPECT_EQ(caption(111), "Auto trigger\nRunning");
        for (int key : {109, 110, 116, 117, 119})
            EXPECT_FALSE(enabled(key)) << key;
        // The instrument's sample rate: 1000 samples over the 100 us.
        EXPECT_EQ(p.U16(ScopeSetup::kRateA), 1000);
        EXPECT_EQ(p.U16(ScopeSetup::kRateB), 100);
        EXPECT_EQ(mode->PointCount(), 1000);

        // Keys 118 and 119: a 500 kHz burst of two cycles; each restarts the scope.
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Keys("500"));
        d.ClickDlgItem(118);
        EXPECT_EQ(asked.back(), "Enter TX freq in kHz, 0 means OFF");
        Restarted(starts);
        EXPECT_EQ(ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[ScopeSetup::kTxHz]), 500000u);
        EXPECT_EQ(caption(118), "TX freq\n500.000 kHz");
        EXPECT_TRUE(enabled(117));
        starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        steps.push_back(Keys("2"));
        d.ClickDlgItem(119);
        Restarted(starts);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[ScopeSetup::kTxCycles], 2);
        EXPECT_EQ(caption(119), "TX cycles\n2");

        // The burst's peak reads 0.5 V.
        d.ClickDlgItem(122);
        Pump([&] { return std::abs(std::abs(ReadoutVolts(window.MarkerReadout(0))) - 0.5) < 0.02; }, 2000);
        EXPECT_NEAR(std::abs(ReadoutVolts(window.MarkerReadout(0))), 0.5, 0.02) << window.MarkerReadout(0);
        d.ClickDlgItem(122);

        const CRect graph = mode->MainGraph();
        const int points = mode->PointCount();
        // The burst arrives at sample 200 and is 0.5 V of the 1 V scale high: its top
        // stands a quarter of the graph's height below the top.
        const double leading = 1.5; // samples until the sine passes an eighth of the height
        for (int scheme = 0; scheme < 2; ++scheme) {
            if (scheme == 1) {
                window.ToggleColorScheme();
                Pump([] { return false; }, 300);
            }
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, scheme == 0 ? "scope_dark" : "scope_bright");
            EXPECT_NEAR(BurstEdge(image, graph, trace()), ColumnOf(graph, 200 + leading, points), 4)
                << "scheme " << scheme;
            EXPECT_NEAR(HighestPixel(image, graph, ColumnOf(graph, 205, points), trace()),
                        graph.top + graph.Height() / 4, 4) << "scheme " << scheme;
            EXPECT_EQ(image.pixel(graph.left + 3, graph.top + 3), scheme == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        window.ToggleColorScheme();
        Pump([] { return false; }, 100);

        // Key 107, 2.5 V: command 5 with change code 3 and the new scale; the burst now
        // reaches a tenth of the height above the middle.
        steps.push_back(Keys("2.5"));
        d.ClickDlgItem(107);
        EXPECT_EQ(asked.back(), "Enter voltage scale in V");
        EXPECT_TRUE(Pump([&] { return lastChange()[ScopeSetup::kChangeCode] == ScopeSetup::kVoltageScale; }));
        EXPECT_EQ(std::bit_cast<float>(ReadU32(&lastChange()[ScopeSetup::kMaxVoltage])), 2.5f);
        EXPECT_EQ(caption(107), "Max Voltage\n2.5 V");
        Settle(3);
        {
            const QImage image = GrabImage(d.Widget());
            EXPECT_NEAR(HighestPixel(image, graph, ColumnOf(graph, 205, points), trace()),
                        graph.top + graph.Height() * 4 / 10, 4);
        }

        // Armed at 2.5 V the trigger level is 0.625 V: the 0.5 V burst never reaches it
        // and the instrument keeps waiting, showing the two trigger lines.
        steps.clear();
        d.ClickDlgItem(111);
        EXPECT_TRUE(Pump([&] { return lastChange()[ScopeSetup::kChangeCode] == ScopeSetup::kArmTrigger; }));
        EXPECT_TRUE(Pump([&] { return caption(111) == "Auto_trigger\nWaiting"; })) << caption(111);
        Settle(sim::ScopePiece::kWaitingResults + 3);
        EXPECT_EQ(mode->TriggerState(), ScopeTrigger::kWaiting);
        for (int key : {107, 114, 115, 116})
            EXPECT_FALSE(enabled(key)) << key;
        {
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, "scope_waiting");
            const int x = ColumnOf(graph, 500, points);
            const QRgb upper = ColourOf(g_drawColors.trace[(window.TraceColorIndex() + 1) % 3]);
            const QRgb lower = ColourOf(g_drawColors.trace[(window.TraceColorIndex() + 2) % 3]);
            EXPECT_NEAR(HighestPixel(image, graph, x, upper), graph.top + graph.Height() * 3 / 8, 2);
            EXPECT_NEAR(HighestPixel(image, graph, x, lower), graph.top + graph.Height() * 5 / 8, 2);
        }
        // Key 111 again leaves the waiting state.
        d.ClickDlgItem(111);
        EXPECT_TRUE(Pump([&] { return lastChange()[ScopeSetup::kChangeCode] == ScopeSetup::kLeaveWaiting; }));
        EXPECT_TRUE(Pump([&] { return caption(111) == "Auto trigger\nRunning"; })) << caption(111);
        EXPECT_TRUE(enabled(107));

        // At 1 V the burst crosses the 0.25 V trigger level: the record is held.
        steps.push_back(Keys("1"));
        d.ClickDlgItem(107);
        Settle(2);
        d.ClickDlgItem(111);
        EXPECT_TRUE(Pump([&] { return caption(111) == "Auto trigger\nTriggered"; }, 5000)) << caption(111);
        EXPECT_TRUE(Pump([&] { return !enabled(111) && enabled(116); }));
        EXPECT_EQ(caption(115), "Run/Stop Mode\nStopped");
        Settle(2);

        // Key 116, 150 samples: command 5 with change code 1; the held record moves left
        // by 150 samples, the burst's edge with it.
        steps.push_back(Keys("150"));
        d.ClickDlgItem(116);
        EXPECT_EQ(asked.back(), "Enter delay offset in samples");
        EXPECT_TRUE(Pump([&] { return lastChange()[ScopeSetup::kChangeCode] == ScopeSetup::kDelayChange; }));
        EXPECT_EQ(ReadU32(&lastChange()[ScopeSetup::kDelay]), 150u);
        EXPECT_TRUE(Pump([&] { return mode->DelayOffset() == 150; })) << "the instrument's delay comes back";
        Settle(3);
        EXPECT_EQ(caption(116), "Delay Offset\n150");
        {
            const QImage image = GrabImage(d.Widget());
            SavePicture(image, "scope_delayed");
            EXPECT_NEAR(BurstEdge(image, graph, trace()), ColumnOf(graph, 50 + leading, points), 4);
        }

        // A drag to the right by a tenth of the graph takes the delay back by a tenth of
        // the samples across it.
        {
            const int y = (graph.top + graph.bottom) / 2, tenth = graph.Width() / 10;
            const int32_t expected = 150 + int32_t(int64_t(points) * -tenth / graph.Width());
            Drag(d.Widget(), QPoint(graph.left + 3 * tenth, y), QPoint(graph.left + 4 * tenth, y));
            EXPECT_TRUE(Pump([&] { return ReadU32(&lastChange()[ScopeSetup::kDelay]) == uint32_t(expected); }));
            EXPECT_TRUE(Pump([&] { return mode->DelayOffset() == expected; }));
            Settle(3);
            const QImage image = GrabImage(d.Widget());
            EXPECT_NEAR(BurstEdge(image, graph, trace()), ColumnOf(graph, 200 - expected + leading, points), 4);
        }

        // Key 115: running again, from the record's start; the instrument is told so too,
        // and every later start carries no delay.
        d.ClickDlgItem(115);
        EXPECT_TRUE(Pump([&] { return lastChange()[ScopeSetup::kChangeCode] == ScopeSetup::kRunStopChange; }));
        EXPECT_EQ(lastChange()[ScopeSetup::kRunStop], 0);
        EXPECT_EQ(ReadU32(&lastChange()[ScopeSetup::kDelay]), 0u) << "the run command still carries the old delay";
        EXPECT_EQ(window.Packet().U32(ScopeSetup::kDelay), 0u) << "the setup every later start sends";
        EXPECT_TRUE(Pump([&] { return caption(115) == "Run/Stop Mode\nRunning"; })) << caption(115);
        EXPECT_TRUE(Pump([&] { return mode->DelayOffset() == 0; }));
        EXPECT_TRUE(Pump([&] { return enabled(107) && enabled(111) && !enabled(116); }));
        Settle(3);
        {
            const QImage image = GrabImage(d.Widget());
            EXPECT_NEAR(BurstEdge(image, graph, trace()), ColumnOf(graph, 200 + leading, points), 4);
        }

        // The captions in Chinese from the string table.
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return caption(107) == "最大电压\n1.0 V"; }, 2000)) << caption(107);
        Pump([] { return false; }, 300);
        SavePicture(GrabImage(d.Widget()), "scope_dark_zh");
        EXPECT_EQ(caption(115), "运行/停止\n运行中");
        g_uiLanguage = 0;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        Pump([&] { return caption(107) == "Max Voltage\n1.0 V"; }, 2000);
        EXPECT_TRUE(steps.empty());
    });
}
