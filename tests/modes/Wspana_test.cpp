// The wide-span analyser's keys on a recording main window: the span list with its way
// back to the real-time analyser and the start/stop entry, the span and spacing from the
// instrument's wide-span tables, the RBW list, the sweep step and the titles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/WindowMessages.h"
#include "modes/spectrum/ColumnPolyline.h"
#include "modes/spectrum/WSPANA_Test.h"
#include "platform/gui/DeviceContext.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include <QPainter>
#include "ui/IntegerKeypad.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"

namespace {

DeviceInfoBlock WideTables(std::vector<uint8_t> spans = {2, 5, 10, 20, 40, 80},
                           std::vector<uint8_t> divisors = {1, 2, 5, 10, 20, 50}, uint8_t stepChangeable = 1)
{
    DeviceInfoBlock info;
    WriteU16(&info.bytes[DeviceInfoBlock::kLowestFrequencyMhzOffset], 9);
    WriteU16(&info.bytes[DeviceInfoBlock::kHighestFrequencyMhzOffset], 6000);
    info.bytes[DeviceInfoBlock::kSweepStepChangeableOffset] = stepChangeable;
    std::copy(spans.begin(), spans.end(), info.bytes.begin() + DeviceInfoBlock::kWideSpanTableOffset);
    std::copy(divisors.begin(), divisors.end(), info.bytes.begin() + DeviceInfoBlock::kWideRbwDivisorOffset);
    return info;
}

class OpenWspana : public WSPANA_Test {
public:
    using WSPANA_Test::WSPANA_Test;
    void SetLevelUnit(uint8_t state) { levelUnitState_ = state; }
    void DrawTraces(CDC* dc, CPen* const* pens, int colourIndex) override
    {
        if (fullPolyline)
            SPANA_Test::DrawTraces(dc, pens, colourIndex);
        else
            WSPANA_Test::DrawTraces(dc, pens, colourIndex);
    }
    bool fullPolyline = false; // draw every point as the base does
};

class WspanaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        g_uiLanguage = 0;
        StartFreshRun(InstrumentVariant::kVka);
        g_deviceInfo.Set(WideTables());
        mode = std::make_unique<OpenWspana>(&window, &packet, InstrumentVariant::kVka, nullptr);
        mode->UpdateSpanParameters();
    }
    void TearDown() override
    {
        mode.reset();
        ClearModalResponder();
        SetIntegerKeypadRunner({});
        g_uiLanguage = 0;
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    uint32_t SetupField(SettingsField f) const { return packet.SetupSetting(f); }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<OpenWspana> mode;
};

// The span and centre that show an entered range whole: at least 200 MHz, the whole band
// for more than 5000 MHz, the narrowest span that holds the range, a centre that keeps the
// sweep above 0 Hz.
TEST(WideSpanRange, TheChosenSpanHoldsTheEnteredRange)
{
    struct Case {
        const char* what;
        DeviceInfoBlock info;
        int32_t start, stop;
        int index;
        uint32_t centreKhz;
    } const cases[] = {
        {"150 MHz is widened to 200 MHz", WideTables(), 800, 950, 0, 875000},
        {"6000 MHz becomes the band 0..8000 MHz", WideTables(), 0, 6000, 5, 4000000},
        {"stop below start is the same range", WideTables(), 2200, 1800, 1, 2000000},
        {"250 MHz needs the 500 MHz span", WideTables(), 1000, 1250, 1, 1125000},
        {"a range at the bottom starts the sweep at 0 Hz", WideTables(), 10, 100, 0, 100000},
        {"exactly a table span", WideTables(), 3000, 5000, 3, 4000000},
        {"a table running downwards", WideTables({80, 40, 20, 10, 5, 2}), 1800, 2200, 4, 2000000},
        {"wider than every span: the widest", WideTables({2, 5, 0, 0, 0, 0}), 1000, 2000, 1, 1500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto choice = CoverRange(c.info, c.start, c.stop);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->index, c.index);
        EXPECT_EQ(choice->centreKhz, c.centreKhz);
    }
    EXPECT_FALSE(CoverRange(WideTables({0, 0, 0, 0, 0, 0}), 100, 300).has_value()) << "no spans reported";
}

// Key 115: the six spans, the real-time analyser and the start/stop entry, as the operator
// picks them (the entry's two values on the keypad).
TEST_F(WspanaTest, SpanKeyPicksSpansRealTimeModeAndRanges)
{
    struct Case {
        const char* what;
        int item;
        std::vector<int64_t> typed; // keypad values for F_start and F_end; empty: OK at once
        bool cancelEntry;
        int result;
        uint32_t index, rbwCode, rangeFlag, centreKhz;
        bool toggles;
    } const cases[] = {
        {"the current span again", 0, {}, false, 0, 0, 2, 0, 0, false},
        {"2000 MHz", 3, {}, false, 3, 3, 1, 0, 0, false},
        {"back to the real-time analyser", 6, {}, false, 0, 0, 2, 0, 0, true},
        {"a range of 400 MHz", 7, {1800, 2200}, false, 3, 1, 2, 1, 2000000, false},
        {"a range entry cancelled", 7, {1800, 2200}, true, 0, 0, 2, 0, 0, false},
        {"a range entry left as it was", 7, {}, false, 0, 0, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartFreshRun(InstrumentVariant::kVka);
        mode = std::make_unique<OpenWspana>(&window, &packet, InstrumentVariant::kVka, nullptr);
        window = RecordingMainWindow();
        packet.SetSetupSetting(WideSpanSetup::kRangeEntered, 1); // from an earlier entry
        mode->UpdateSpanParameters();
        std::vector<IntegerKeypadRequest> requests;
        size_t next = 0;
        SetIntegerKeypadRunner([&](const IntegerKeypadRequest& r, int64_t* v) {
            requests.push_back(r);
            *v = c.typed[next++];
            return IDOK;
        });
        std::vector<std::string> texts;
        int marked = -1;
        ScopedModalResponder responder([&](CDialog& d) {
            if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d)) {
                for (int k = 0; k < list->m_itemCount; ++k)
                    texts.push_back(d.GetDlgItem(kSelectionFirstKeyId + k)->GetWindowText());
                marked = list->m_currentChoice;
                d.ClickDlgItem(kSelectionFirstKeyId + c.item);
            } else {
                for (size_t i = 0; i < c.typed.size(); ++i)
                    d.ClickDlgItem(kEntryFirstKeyId + int(i));
                d.ClickDlgItem(c.cancelEntry ? kEntryCancelId : kEntryOkId);
            }
            return d.ModalResult();
        });
        std::string caption = "unchanged";
        EXPECT_EQ(mode->OnSoftKey9(caption), c.result);
        EXPECT_EQ(texts, (std::vector<std::string>{"200 MHz", "500 MHz", "1000 MHz", "2000 MHz", "4000 MHz",
                                                   "8000 MHz", "< 200 MHz\nRTSA mode", "Set Start/Stop Freq"}));
        EXPECT_EQ(marked, 1) << "the span in force is marked";
        EXPECT_EQ(SetupField(WideSpanSetup::kSpanIndex), c.index);
        EXPECT_EQ(SetupField(WideSpanSetup::kRbwCode), c.rbwCode);
        EXPECT_EQ(SetupField(WideSpanSetup::kRangeEntered), c.rangeFlag);
        if (c.rangeFlag) {
            EXPECT_EQ(SetupField(WideSpanSetup::kRangeCentreKhz), c.centreKhz);
        }
        EXPECT_EQ(packet.ModeId(), 1);
        EXPECT_EQ(window.messages == std::vector<unsigned>{WindowMessage::MSG_TOGGLE_WIDE_SPAN}, c.toggles);
        if (c.item == 7) {
            // The entry starts from the span shown around the centre, within the
            // instrument's limits, in MHz.
            ASSERT_EQ(requests.size(), c.typed.size());
            for (const IntegerKeypadRequest& r : requests) {
                EXPECT_EQ(r.title, "MHz");
                EXPECT_EQ(r.minimum, 9);
                EXPECT_EQ(r.maximum, 6000);
            }
            if (!requests.empty()) {
                EXPECT_EQ(requests[0].start, 875 - 100);
                EXPECT_EQ(requests[1].start, 875 + 100);
            }
        }
    }
}

// Span from the wide-span table, 500 kHz / divisor per point; an index or divisor the
// tables do not hold keeps what is in force.
TEST_F(WspanaTest, SpanAndSpacingFromTheWideSpanTables)
{
    struct Case {
        const char* what;
        uint32_t index, rbwCode;
        int32_t spanKhz;
        uint32_t numerator, denominator;
        const char* spanCaption;
        const char* rbwCaption;
    } const cases[] = {
        {"the widest span, the coarsest RBW", 5, 0, 8000000, 500, 1, "Span\n8000 MHz", "RBW\n500 kHz"},
        {"the narrowest span, the finest RBW", 0, 5, 200000, 10, 1, "Span\n200 MHz", "RBW\n10 kHz"},
        {"an empty divisor keeps the spacing", 1, 3, 500000, 10, 1, "Span\n500 MHz", "RBW\n10 kHz"},
        {"an index past the table keeps the span", 9, 2, 500000, 100, 1, "Span\n500 MHz", "RBW\n100 kHz"},
        {"a code past the divisors keeps the spacing", 2, 12, 1000000, 100, 1, "Span\n1000 MHz", "RBW\n100 kHz"},
    };
    g_deviceInfo.Set(WideTables({2, 5, 10, 20, 40, 80}, {1, 2, 5, 0, 20, 50}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        packet.SetSetupSetting(WideSpanSetup::kSpanIndex, c.index);
        packet.SetSetupSetting(WideSpanSetup::kRbwCode, c.rbwCode);
        mode->UpdateSpanParameters();
        EXPECT_EQ(mode->SpanKhz(), c.spanKhz);
        EXPECT_EQ(mode->RatioNumerator(), c.numerator);
        EXPECT_EQ(mode->RatioDenominator(), c.denominator);
        EXPECT_EQ(mode->GetSoftKeyText(115), c.spanCaption);
        EXPECT_EQ(mode->GetSoftKeyText(116), c.rbwCaption);
    }
}

// Key 116 lists as many RBW choices as the instrument offers for the span (at most six);
// key 119 toggles the sweep step and restarts, and is grey where the instrument keeps its
// step.
TEST_F(WspanaTest, RbwListAndSweepStep)
{
    packet.SetSetupSetting(WideSpanSetup::kRbwChoicesLess1, 2);
    packet.SetSetupSetting(WideSpanSetup::kRbwCode, 2);
    EXPECT_EQ(mode->WideRbwItems(), (std::vector<std::string>{"500 kHz", "250 kHz", "100 kHz"}));
    packet.SetSetupSetting(WideSpanSetup::kRbwChoicesLess1, 200);
    EXPECT_EQ(mode->WideRbwItems().size(), 6u);
    struct Pick {
        int item, result;
        uint32_t code;
    };
    for (const Pick& pick : {Pick{2, 0, 2u}, Pick{4, 3, 4u}}) {
        const int item = pick.item;
        int marked = -1;
        ScopedModalResponder responder([&](CDialog& d) {
            marked = dynamic_cast<Multi_SelectionDlg&>(d).m_currentChoice;
            EXPECT_EQ(d.GetWindowText(), "Select an RBW");
            d.ClickDlgItem(kSelectionFirstKeyId + item);
            return d.ModalResult();
        });
        std::string caption;
        EXPECT_EQ(mode->OnSoftKey10(caption), pick.result);
        EXPECT_EQ(marked, 3);
        EXPECT_EQ(SetupField(WideSpanSetup::kRbwCode), pick.code);
        packet.SetSetupSetting(WideSpanSetup::kRbwCode, 2);
    }

    EXPECT_EQ(mode->GetSoftKeyText(119), "Sweep Step\n100 MHz");
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey13(caption), 3);
    EXPECT_EQ(caption, "Sweep Step\n50 MHz");
    EXPECT_EQ(SetupField(WideSpanSetup::kSweepStep50Mhz), 1u);
    g_uiLanguage = 1;
    EXPECT_EQ(mode->GetSoftKeyText(119), "扫描步进\n50 MHz");
    g_uiLanguage = 0;
    EXPECT_EQ(mode->OnSoftKey13(caption), 3);
    EXPECT_EQ(caption, "Sweep Step\n100 MHz");

    for (uint8_t changeable : {uint8_t(1), uint8_t(0)}) {
        g_deviceInfo.Set(WideTables({2, 5, 10, 20, 40, 80}, {1, 2, 5, 10, 20, 50}, changeable));
        window = RecordingMainWindow();
        mode->UpdateControlStates();
        const bool greyed = std::find(window.enabledKeys.begin(), window.enabledKeys.end(),
                                      std::pair{119, false}) != window.enabledKeys.end();
        EXPECT_EQ(greyed, changeable == 0);
    }
}

// The mode's name and titles, its own stored setup (the factory's first: the first span
// with RBW code 2), and its ModeId in the packet.
TEST_F(WspanaTest, TitlesAndStoredSetup)
{
    EXPECT_EQ(mode->GetModeName(), "VKA");
    EXPECT_EQ(mode->GetStatusText(), "Wide-band Swept Spectrum Analyzer: dBm vs MHz");
    mode->SetLevelUnit(2);
    EXPECT_EQ(mode->GetStatusText(), "Wide-band Swept Spectrum Analyzer: dBuV/m vs MHz");
    packet.SetSetting(Settings::kDisplayMode, 1);
    EXPECT_EQ(mode->GetStatusText(), "Wide-band Swept Spectrum Analyzer: Amplitude(%) vs MHz");
    g_uiLanguage = 1;
    EXPECT_EQ(mode->GetStatusText(), "宽带扫频频谱分析仪: 幅度(%) 对 MHz");
    g_uiLanguage = 0;

    EXPECT_EQ(packet.ModeId(), 1);
    EXPECT_EQ(SetupField(WideSpanSetup::kSpanIndex), 0u);
    EXPECT_EQ(SetupField(WideSpanSetup::kRbwCode), 2u);
    EXPECT_EQ(mode->GetSoftKeyText(115), "Span\n200 MHz");
    const uint32_t realTimeWord = g_defaultSettings.Word(DefaultSettingsImage::kSpectrumSettingsOffset / 4);
    packet.SetSetupSetting(WideSpanSetup::kSpanIndex, 4);
    packet.SetSetupSetting(WideSpanSetup::kSweepStep50Mhz, 1);
    mode.reset(); // the mode keeps its setup in its own slot
    packet.SetSetupSetting(WideSpanSetup::kSpanIndex, 0);
    mode = std::make_unique<OpenWspana>(&window, &packet, InstrumentVariant::kVka, nullptr);
    EXPECT_EQ(SetupField(WideSpanSetup::kSpanIndex), 4u);
    EXPECT_EQ(SetupField(WideSpanSetup::kSweepStep50Mhz), 1u);
    EXPECT_EQ(g_defaultSettings.Word(DefaultSettingsImage::kSpectrumSettingsOffset / 4), realTimeWord)
        << "the real-time analyser's setup is its own";
}

// A sweep of 16000 points on a 1000-pixel graph is drawn one run per pixel column: every
// column of the graph shows the same lowest and highest ink as the polyline through all
// points would (single-point peaks and dips included), and no column is left out.
TEST_F(WspanaTest, ManyPointsDrawTheSamePictureAsTheirPolyline)
{
    constexpr int kPoints = 16000;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(160.0f, 12.0f);
    std::vector<uint8_t> bytes(kPoints);
    for (uint8_t& b : bytes)
        b = uint8_t(std::clamp(noise(random), 0.0f, 255.0f));
    bytes[1750] = 20;   // a carrier one point wide
    bytes[9000] = 250;  // a dip one point wide
    for (int j = 12000; j < 12080; ++j)
        bytes[size_t(j)] = 90; // a wide carrier
    LayOutFrame(*mode);
    mode->SetExtraWords(2);
    ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
    ASSERT_EQ(mode->ProcessTrace(MakeResult(0.0f, -100.0f, bytes, 2)), ResultUse::kDrawn);

    auto paint = [&](bool full) {
        mode->fullPolyline = full;
        QImage image(FrameGeometry::kWidth, FrameGeometry::kHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        CDC dc(&painter);
        FramePens pens;
        PaintFrame(*mode, dc, pens, FrameGeometry::kWidth, FrameGeometry::kHeight);
        return image;
    };
    const QImage full = paint(true), columns = paint(false);
    SavePicture(columns, "wide_span_columns");
    SavePicture(full, "wide_span_polyline");
    const CRect graph = FrameGeometry::Main();
    const QRgb ink = qRgb(0, 255, 0);
    auto extent = [&](const QImage& image, int x) {
        int top = -1, bottom = -1;
        for (int y = graph.top; y < graph.bottom; ++y)
            if (image.pixel(x, y) == ink) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        return std::pair{top, bottom};
    };
    // Each column's ink reaches as high and as low as the polyline's does in it or in a
    // column beside it, and the other way round: the same picture to within a pixel
    // across (the two may split a line between neighbouring columns differently).
    std::vector<std::pair<int, int>> fullExtent, columnExtent;
    for (int x = graph.left; x < graph.right - 1; ++x) {
        fullExtent.push_back(extent(full, x));
        columnExtent.push_back(extent(columns, x));
        ASSERT_GE(columnExtent.back().first, 0) << "no ink in column " << x;
    }
    auto within = [](const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b, size_t i) {
        int top = INT32_MAX, bottom = -1;
        for (size_t k = i > 0 ? i - 1 : 0; k <= std::min(i + 1, b.size() - 1); ++k) {
            top = std::min(top, b[k].first);
            bottom = std::max(bottom, b[k].second);
        }
        return a[i].first >= top - 1 && a[i].second <= bottom + 1;
    };
    for (size_t i = 0; i < fullExtent.size(); ++i) {
        EXPECT_TRUE(within(columnExtent, fullExtent, i)) << "column " << graph.left + int(i);
        EXPECT_TRUE(within(fullExtent, columnExtent, i)) << "column " << graph.left + int(i);
    }
    const int peakColumn = graph.left + 1750 * (graph.Width() - 1) / (kPoints - 1);
    int highest = graph.bottom, highestX = -1;
    for (int x = graph.left; x < graph.right; ++x) {
        const int top = extent(columns, x).first;
        if (top >= 0 && top < highest) {
            highest = top;
            highestX = x;
        }
    }
    EXPECT_NEAR(highestX, peakColumn, 1) << "the one-point carrier is the highest ink";
    EXPECT_EQ(highest, extent(full, highestX).first);
}

// Per pixel column the run of the points in it, and each line between two columns split
// half and half between them (a line over several columns gives each its share).
TEST(ColumnRuns, SplitTheLinesBetweenColumns)
{
    CDC dc; // one logical unit per pixel
    const POINT points[] = {{0, 100}, {0, 100}, {1, 200}, {1, 180}, {3, 100}};
    std::vector<ColumnRun> runs;
    ColumnRuns(dc, points, 5, runs);
    ASSERT_EQ(runs.size(), 4u);
    const int expected[4][3] = {{0, 100, 150}, {1, 150, 200}, {2, 120, 160}, {3, 100, 120}};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].x, expected[i][0]);
        EXPECT_EQ(runs[i].top, expected[i][1]);
        EXPECT_EQ(runs[i].bottom, expected[i][2]);
    }
}

} // namespace
