// The main window's markers against the simulated instrument: the marker keys, a tap,
// a drag and the wheel on the graph, the read-outs and the delta read-out. The
// simulator's strongest carrier is the 875 MHz continuous wave at the centre.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <deque>
#include <fstream>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/DisplayState.h"
#include "core/TestBase.h"
#include "modes/ModeFactories.h"
#include "resources/UiGlobals.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"

namespace fs = std::filesystem;

namespace {
void Wheel(QWidget* w, QPoint at, int delta)
{
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// The MHz of a marker read-out ("M1: -35.0dBm @ 875.000000MHz"), or 0.
double ReadoutMhz(const std::string& text)
{
    const size_t at = text.find('@');
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 1);
}

// Every dialog the keys open is a list: it takes the next of `items`, or `menuItem` when
// none is left.
class MarkersLive : public LiveModeTest {
protected:
    int Answer(CDialog& d) override
    {
        const int item = items.empty() ? menuItem : items.front();
        if (!items.empty())
            items.pop_front();
        d.ClickDlgItem(kSelectionFirstKeyId + item);
        return d.ModalResult();
    }

    int menuItem = 0;
    std::deque<int> items;
};
} // namespace

TEST_F(MarkersLive, KeysTapDragAndWheelPlaceTheMarkers)
{
    const int8_t referenceLevel = g_referenceLevel.load();
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        QWidget* w = d.Widget();
        const CRect graph = window.Mode()->MainGraph();
        const int points = window.Mode()->PointCount() + window.Mode()->GetExtraPointCount();
        const int midY = (graph.top + graph.bottom) / 2;
        auto columnOf = [&](int index) { return graph.left + index * graph.Width() / (points - 1); };
        EXPECT_EQ(d.GetDlgItem(122)->GetWindowText(), "OFF");
        EXPECT_FALSE(d.GetDlgItem(126)->IsWindowEnabled());

        // Key 122: marker 1 on at the highest point, the carrier.
        d.ClickDlgItem(122);
        EXPECT_EQ(d.GetDlgItem(122)->GetWindowText(), "ON");
        EXPECT_EQ(d.GetDlgItem(121)->GetWindowText(), "MK Select\nM1");
        EXPECT_TRUE(d.GetDlgItem(126)->IsWindowEnabled());
        EXPECT_TRUE(Pump([&] { return !window.MarkerReadout(0).empty(); }));
        EXPECT_NEAR(ReadoutMhz(window.MarkerReadout(0)), 875.0, 0.2) << window.MarkerReadout(0);
        const int peak = window.MarkerPosition(0);

        // The wheel moves it one point a notch; a horizontal drag by the drag's width
        // the other way; a tap (3 pixels apart still counts) beside the carrier brings it
        // back to the carrier at the next redraw.
        Wheel(w, QPoint(columnOf(peak), midY), 120);
        Wheel(w, QPoint(columnOf(peak), midY), 120);
        Wheel(w, QPoint(columnOf(peak), midY), -120);
        EXPECT_EQ(window.MarkerPosition(0), peak + 1);
        Drag(w, QPoint(graph.left + 50, midY), QPoint(graph.left + 60, midY + 2));
        EXPECT_EQ(window.MarkerPosition(0), peak + 11);
        const int beside = peak + window.MarkerPeakWindow() / 4;
        Drag(w, QPoint(columnOf(beside), midY), QPoint(columnOf(beside) + 3, midY));
        EXPECT_TRUE(Pump([&] { return window.MarkerStateOf(0) == CVKAHXTDlg::kMarkerOn; }));
        EXPECT_NEAR(window.MarkerPosition(0), peak, 1);

        // Marker 2 from the menu, on at the carrier, moved by the wheel: the pair's delta.
        menuItem = 1;
        d.ClickDlgItem(121);
        EXPECT_EQ(window.ActiveMarker(), 1);
        EXPECT_EQ(d.GetDlgItem(121)->GetWindowText(), "MK Select\nM2");
        for (int i = 0; i < 20; ++i)
            Wheel(w, QPoint(columnOf(peak), midY), 120);
        EXPECT_EQ(window.MarkerPosition(1), window.MarkerPosition(0) + 20);
        EXPECT_TRUE(Pump([&] { return window.MarkerReadout(6).rfind("df: ", 0) == 0; })) << window.MarkerReadout(6);
        EXPECT_GT(ReadoutMhz(window.MarkerReadout(1)), ReadoutMhz(window.MarkerReadout(0)));
        if (const char* picture = std::getenv("VKA_MARKERS_PICTURE"))
            GrabImage(w).save(QString::fromUtf8(picture));

        // Marker 2 off: marker 1, still on, becomes the active one.
        d.ClickDlgItem(122);
        EXPECT_EQ(window.ActiveMarker(), 0);
        EXPECT_EQ(d.GetDlgItem(121)->GetWindowText(), "MK Select\nM1");
        EXPECT_EQ(d.GetDlgItem(122)->GetWindowText(), "ON");

        // Next peak from the last point stays there; previous peak goes left.
        Drag(w, QPoint(graph.left + 10, midY), QPoint(graph.left + 10 + 4 * points, midY));
        EXPECT_EQ(window.MarkerPosition(0), points - 1);
        d.ClickDlgItem(126);
        EXPECT_EQ(window.MarkerPosition(0), points - 1);
        d.ClickDlgItem(125);
        EXPECT_LT(window.MarkerPosition(0), points - 1);

        // All markers off: the wheel no longer moves a marker.
        menuItem = 7;
        d.ClickDlgItem(121);
        EXPECT_EQ(d.GetDlgItem(122)->GetWindowText(), "OFF");
        const int before = window.MarkerPosition(0);
        Wheel(w, QPoint(columnOf(peak), midY), 120);
        EXPECT_EQ(window.MarkerPosition(0), before);
        // Without markers a drag goes to the mode: down by two divisions raises the
        // reference level.
        const int level = g_referenceLevel.load();
        Drag(w, QPoint(columnOf(peak), midY), QPoint(columnOf(peak), midY + graph.Height() / 5));
        EXPECT_GT(g_referenceLevel.load(), level);
        EXPECT_EQ(window.MarkerPosition(0), before);
    });
    g_referenceLevel = referenceLevel;
}

// The picture an operator sees with two markers, their delta and a mask: saved as
// /tmp/vka_pictures_markers_mask.png for a person to look at.
TEST_F(MarkersLive, PictureWithTwoMarkersDeltaAndMask)
{
    std::ofstream(fs::path("results") / "carrier.msk") << "0,0\n1000,20\n2500,40\n";
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        QWidget* w = d.Widget();
        const CRect graph = window.Mode()->MainGraph();
        const int points = window.Mode()->PointCount() + window.Mode()->GetExtraPointCount();
        const int midY = (graph.top + graph.bottom) / 2;
        d.ClickDlgItem(122); // marker 1 on the carrier
        items = {1};
        d.ClickDlgItem(121); // marker 2
        for (int i = 0; i < 20; ++i)
            Wheel(w, QPoint(graph.left + window.MarkerPosition(0) * graph.Width() / (points - 1), midY), 120);
        items = {4, 0}; // key 118: "Turn mask ON", then the first mask file
        d.ClickDlgItem(118);
        EXPECT_TRUE(Pump([&] { return window.MarkerReadout(6).rfind("df: ", 0) == 0; }));
        Pump([] { return false; }, 400);
        const QImage picture = GrabImage(w);
        SavePicture(picture, "markers_mask");
        // The mask is drawn as the second trace, in trace colour 1 (yellow on dark).
        int maskPixels = 0;
        for (int y = graph.top; y < graph.bottom; ++y)
            for (int x = graph.left; x < graph.right; ++x)
                maskPixels += picture.pixel(x, y) == qRgb(255, 255, 0);
        EXPECT_GT(maskPixels, 50);
    });
}
