// The linear display of the analysers against the simulated instrument: key 108's "Toggle
// dB and linear scale" makes the instrument send the amplitude in percent, so the trace's
// carrier stands above a floor near 0 where the dB display had its peak, the marker on the
// highest point reads its percent without a unit, and the picture shows the peak standing
// up from the bottom of the linear graph. The real-time analyser, the wide-span analyser
// and the network analyser's time view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/CVKAHXTDlg.h"
#include "app/SettingsFile.h"
#include "core/CommonSettingsBlock.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "modes/spectrum/WSPANA_Test.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"

namespace {

constexpr uint32_t kTimeScale = 50; // points per 20 ns

// The point of the trace's highest value.
int HighestPoint(const std::vector<int16_t>& values, int points)
{
    const auto end = values.begin() + std::min<long>(long(values.size()), points);
    return int(std::max_element(values.begin(), end) - values.begin());
}

// The median of the trace, in its own units.
double Median(std::vector<int16_t> values, int points)
{
    values.resize(size_t(std::min<long>(long(values.size()), points)));
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The window running `name`'s analyser mode on the dB display: the toggle to the linear
// display and what the operator must then see.
void ExpectLinearDisplay(std::deque<DialogStep>& steps, CVKAHXTDlg& window, CDialog& d,
                         const char* name, const char* unitBefore)
{
    TestBase* mode = window.Mode();
    ASSERT_NE(mode, nullptr);
    const int points = mode->PointCount();
    ASSERT_GT(points, 10);
    // On the dB display the peak reads in dB (the unit named), as the trace has it.
    EXPECT_EQ(window.Packet().Setting(Settings::kDisplayMode), 0u);
    EXPECT_TRUE(Redrawn(window, 3)) << "no results drawn";
    EXPECT_TRUE(Pump([&] {
        const auto& v = mode->DecodedValues();
        return int(v.size()) >= points && std::any_of(v.begin(), v.begin() + points, [](int16_t x) { return x != 0; });
    })) << "no trace decoded";
    const int peakDb = HighestPoint(mode->DecodedValues(), points);
    d.ClickDlgItem(122);
    EXPECT_TRUE(Pump([&] { return window.MarkerReadout(0).find(unitBefore) != std::string::npos; }))
        << window.MarkerReadout(0);
    EXPECT_NEAR(window.MarkerPosition(0), peakDb, 2) << "the marker on the highest point";
    d.ClickDlgItem(122); // the marker off again

    EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
    steps.push_back(Pick(1));
    d.ClickDlgItem(108);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(Pump([&] { return window.Packet().Setting(Settings::kDisplayMode) == 1; }));

    // The trace in percent: the peak where the dB display had it, far above the floor.
    const auto linearTrace = [&] {
        const auto& v = mode->DecodedValues();
        if (int(v.size()) < points)
            return false;
        const int peak = HighestPoint(v, points);
        return std::abs(peak - peakDb) <= 2 && v[size_t(peak)] >= 500 && v[size_t(peak)] <= 10000 &&
               Median(v, points) * 10 < v[size_t(peak)] &&
               std::all_of(v.begin(), v.begin() + points, [](int16_t x) { return x >= 0 && x <= 10000; });
    };
    EXPECT_TRUE(Pump(linearTrace)) << "peak " << HighestPoint(mode->DecodedValues(), points) << " (dB: " << peakDb
                                   << ") reads "
                                   << mode->DecodedValues()[size_t(HighestPoint(mode->DecodedValues(), points))] * 0.01
                                   << ", median " << Median(mode->DecodedValues(), points) * 0.01;

    // The marker on the highest point reads its percent, without a unit.
    d.ClickDlgItem(122);
    EXPECT_TRUE(Pump([&] { return window.MarkerStateOf(0) != CVKAHXTDlg::kMarkerOff && !window.MarkerReadout(0).empty(); }));
    EXPECT_TRUE(Pump([&] {
        const std::string& text = window.MarkerReadout(0);
        double value = -1;
        return std::sscanf(text.c_str(), "M1: %lf @", &value) == 1 && text.find("dB") == std::string::npos &&
               value >= 5.0 && value <= 100.0;
    })) << window.MarkerReadout(0);
    EXPECT_NEAR(window.MarkerPosition(0), peakDb, 2) << window.MarkerReadout(0);

    // The picture: the trace's highest pixel near the peak's column stands well above the
    // graph's bottom, at the height its percent gives on the linear graph.
    EXPECT_TRUE(Redrawn(window, 3));
    const QImage picture = GrabImage(d.Widget());
    SavePicture(picture, name);
    const CRect graph = mode->MainGraph();
    const COLORREF pen = g_drawColors.trace[window.TraceColorIndex() % 3];
    const QRgb trace = qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
    const int x = graph.left + int(double(peakDb) * graph.Width() / (points - 1) + 0.5);
    int top = graph.bottom;
    for (int xi = x - 3; xi <= x + 3; ++xi)
        for (int y = graph.top; y < top; ++y)
            if (picture.pixel(xi, y) == trace) {
                top = y;
                break;
            }
    EXPECT_LT(top, graph.bottom - graph.Height() / 20) << "the peak stands above 0";
    const double range = g_levelScale.load() * 10.0;
    const double peakPercent = mode->DecodedValues()[size_t(HighestPoint(mode->DecodedValues(), points))] * 0.01;
    const int expected = graph.top + int(graph.Height() * (1.0 - std::min(peakPercent, range) / range));
    EXPECT_NEAR(top, expected, graph.Height() / 10) << "the peak at " << peakPercent << " %";
}

class LinearDisplayLive : public LiveModeTest {};

TEST_F(LinearDisplayLive, TheAnalysersCarrierStandsAboveTheFloor)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) { ExpectLinearDisplay(steps, window, d, "analyser_linear", "dBm"); });
}

TEST_F(LinearDisplayLive, TheWideSpansCarriersStandAboveTheFloor)
{
    RunMode<WSPANA_Test>(1, [](CVKAHXTDlg& w) { return w.Mode()->DecodedValues().size() > 10; },
                         [&](CVKAHXTDlg& window, CDialog& d) {
                             ExpectLinearDisplay(steps, window, d, "wide_span_linear", "dBm");
                         });
}

// The network analyser opened on its time scale.
class TimeViewLinearLive : public LiveModeTest {
protected:
    TimeViewLinearLive() : LiveModeTest({3, true}) {}
    void PrepareFolder() override
    {
        InitDspSettingsDefaults(InstrumentVariant::kPeb);
        const size_t word = DefaultSettingsImage::kSpectrumSettingsOffset / 4 + 2;
        g_defaultSettings.SetWord(word, (g_defaultSettings.Word(word) & ~(0x7Fu << 18)) | (kTimeScale << 18));
        SaveSettingsFile();
    }
};

TEST_F(TimeViewLinearLive, TheReflectionStandsAboveTheFloor)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) { ExpectLinearDisplay(steps, window, d, "time_view_linear", "dBm @"); });
}

} // namespace
