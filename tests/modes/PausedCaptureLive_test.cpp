// A screen capture asked for while the display is paused, in the operator's window against
// the simulated instrument: it is taken at once, of the frozen frame, and the display then
// runs again.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "app/CVKAHXTDlg.h"
#include "core/TestBase.h"
#include "resources/StringTable.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"

namespace fs = std::filesystem;

namespace {
constexpr int kCaptureKey = 112;
constexpr int kAutoNamedCapture = 0;

std::vector<fs::path> Pictures()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator("results"))
        if (entry.path().extension() == ".png")
            found.push_back(entry.path());
    return found;
}

// The pixels of the graph's inside that differ between two pictures of the window.
int DifferingInGraph(const QImage& a, const QImage& b, const CRect& graph)
{
    int differing = 0;
    for (int y = graph.top + 1; y < graph.bottom - 1; ++y)
        for (int x = graph.left + 1; x < graph.right - 1; ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

class PausedCaptureLive : public LiveModeTest {};
} // namespace

TEST_F(PausedCaptureLive, CaptureWhilePausedIsTheFrozenFrameAtOnce)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        Settle(3);
        const CRect graph = window.Mode()->MainGraph();
        d.ClickDlgItem(IDOK);
        ASSERT_EQ(window.StatusText(), LoadUiString(4796)) << "paused";
        Settle(3); // results still arrive; none is drawn
        const QImage frozen = GrabImage(d.Widget()).convertToFormat(QImage::Format_RGB32);
        Settle(3);

        steps.push_back(Pick(kAutoNamedCapture));
        d.ClickDlgItem(kCaptureKey);
        ASSERT_TRUE(steps.empty());
        // Taken without the operator resuming first.
        ASSERT_TRUE(Pump([] { return !Pictures().empty(); }, 5000)) << window.StatusText();
        QImage captured(QString::fromStdString(Pictures().front().string()));
        ASSERT_FALSE(captured.isNull());
        captured = captured.convertToFormat(QImage::Format_RGB32);
        SavePicture(captured, "paused_capture");
        ASSERT_EQ(captured.size(), frozen.size());
        EXPECT_EQ(DifferingInGraph(captured, frozen, graph), 0) << "the capture shows the frozen traces";

        // The display runs again after the capture, and its live frames differ from the
        // frozen one: the comparison above could tell them apart.
        EXPECT_TRUE(Pump([&] { return window.StatusText() != LoadUiString(4796) && d.GetDlgItem(107)->IsWindowEnabled(); }));
        EXPECT_TRUE(Redrawn(window, 3));
        const QImage live = GrabImage(d.Widget()).convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(DifferingInGraph(live, frozen, graph), 0);
    });
}
