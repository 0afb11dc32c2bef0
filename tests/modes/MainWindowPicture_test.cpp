// The operator's window with the spectrum analyser against the simulated DSP, grabbed as
// a picture in both colour schemes and both languages.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <filesystem>

#include "app/CVKAHXTDlg.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "resources/UiGlobals.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The x of the strongest green (trace colour 0) pixel in the graph, or -1.
int BrightestTraceColumn(const QImage& image, const CRect& graph)
{
    for (int y = graph.top; y < graph.bottom; ++y)
        for (int x = graph.left; x < graph.right; ++x)
            if (image.pixel(x, y) == qRgb(0, 255, 0))
                return x;
    return -1;
}
} // namespace

TEST(MainWindowPicture, LiveSpectrumInBothSchemesAndLanguages)
{
    TestApp();
    TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_directories("results");
    InstallModeFactories();
    auto dsp = StartSimulator();

    QElapsedTimer sinceStart;
    sinceStart.start();
    CVKAHXTDlg window(dsp->Address(), 300, false);
    window.Connection().port = dsp->Port();
    window.Connection().localPort = 0;
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window)
            return IDOK;
        d.Widget()->show();
        EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
        // A figure for the record, not a limit.
        std::printf("time from the window's construction to the first trace: %lld ms\n",
                    static_cast<long long>(sinceStart.elapsed()));
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > 5; })) << window.StatusText();
        const CRect graph = window.Mode()->MainGraph();

        // The simulator's strongest carrier is at 875 MHz, the centre of the 50 MHz span.
        QImage dark = GrabImage(d.Widget());
        SavePicture(dark, "window_dark_en");
        const int peak = BrightestTraceColumn(dark, graph);
        EXPECT_NEAR(peak, (graph.left + graph.right) / 2, graph.Width() / 100 + 2);
        EXPECT_EQ(dark.pixel(graph.left + 3, graph.top + 3), qRgb(0, 0, 0)) << "dark background";
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Frequency\n875.0000 MHz");
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), "Running");

        window.ToggleColorScheme();
        Pump([&] { return false; }, 300);
        QImage bright = GrabImage(d.Widget());
        SavePicture(bright, "window_bright_en");
        EXPECT_EQ(bright.pixel(graph.left + 3, graph.top + 3), qRgb(255, 255, 255)) << "bright background";
        window.ToggleColorScheme();
        EXPECT_EQ(window.TraceColorIndex(), 0);
        EXPECT_EQ(g_drawColors.trace[1], RGB(255, 255, 0));

        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        Pump([&] { return d.GetDlgItem(120)->GetWindowText() == "模式"; }, 2000);
        Pump([&] { return false; }, 300);
        SavePicture(GrabImage(d.Widget()), "window_dark_zh");
        EXPECT_EQ(d.GetDlgItem(120)->GetWindowText(), "模式");
        g_uiLanguage = 0;

        window.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
    fs::current_path(previous);
}
