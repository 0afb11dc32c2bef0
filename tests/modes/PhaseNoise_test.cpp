// The phase-noise mode on a recording main window: its setup and captions, the span key,
// the decade table as the DSP's record fills it (and where the record asks for more than
// the table, the record or the result holds), the logarithmic grid with the trace on it,
// and the offset axis with its unit changes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PHNS_test.h"
#include "resources/UiGlobals.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {
constexpr size_t kStartDecadeSlot = 318, kStopDecadeSlot = 319; // the mode's stored setup bytes 2, 3

// The graph of a 1280 x 800 window with the table's 16 % on top of the main graph.
const CRect kSecond(80, 60, 1080, 156);
const CRect kMain(80, 156, 1080, 756);

void LayOut(PHNS_test& mode)
{
    mode.SetGraphArea(kMain, kSecond, 100, 60, kSecond.top, kSecond.Height(), kMain.Height());
    mode.AllocGraticuleBuffers();
    mode.BuildGraticule();
}

// A result: the record (first offset, row count, levels) as `extra` words, then one trace.
std::vector<uint32_t> Record(uint16_t firstHz, uint8_t rows, const std::vector<float>& levels, int extra, int points)
{
    std::vector<uint32_t> words = MakeResult(0.0f, -170.0f, std::vector<uint8_t>(size_t(points), 100), extra);
    if (extra > 0)
        words[0] = firstHz | uint32_t(rows) << 24;
    for (size_t i = 0; i < levels.size() && 1 + i < size_t(extra); ++i)
        words[1 + i] = std::bit_cast<uint32_t>(levels[i]);
    return words;
}

class PhaseNoiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        g_uiLanguage = 0;
        StartFreshRun(InstrumentVariant::kVka);
    }
    void TearDown() override
    {
        mode.reset();
        g_uiLanguage = 0;
    }
    void Create(uint8_t start, uint8_t stop)
    {
        mode.reset(); // it keeps its own setup in the slot
        g_defaultSettings.bytes[kStartDecadeSlot] = start;
        g_defaultSettings.bytes[kStopDecadeSlot] = stop;
        Create();
    }
    void Create()
    {
        mode.reset();
        window = RecordingMainWindow();
        mode = std::make_unique<PHNS_test>(&window, &packet, InstrumentVariant::kVka, nullptr);
    }
    // Table texts from cell 2 on.
    std::vector<std::string> Values() const
    {
        const std::vector<std::string> cells = mode->Cells();
        return std::vector<std::string>(cells.begin() + 2, cells.end());
    }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<PHNS_test> mode;
};

TEST_F(PhaseNoiseTest, CreationTakesTheStoredSpanAndShowsItsCaptions)
{
    g_defaultSettings.SetU16(DefaultSettingsImage::kAveragingOffset, 16);
    Create(); // the factory setup: 10 Hz .. 100 kHz
    EXPECT_EQ(packet.ModeId(), PHNS_test::kModeId);
    EXPECT_EQ(packet.Byte(PHNS_test::kStartDecadeOffset), 1);
    EXPECT_EQ(packet.Byte(PHNS_test::kStopDecadeOffset), 5);
    EXPECT_EQ(packet.Setting(Settings::kAveragingCount), 16u);
    EXPECT_EQ(g_referenceLevel.load(), 0) << "10 - 10 x the start decade";
    EXPECT_EQ(mode->GetModeName(), "PHNS");
    EXPECT_EQ(mode->GetSecondGraphShare(), 16);
    EXPECT_EQ(mode->GetStatusText(), "Phase Noise Measurement: dBc/Hz vs Logarithmic Frequency offset");
    EXPECT_EQ(mode->GetSoftKeyText(107), "Reference Level\n0 dBc/Hz");
    EXPECT_EQ(mode->GetSoftKeyText(114), "Frequency\n(Principal Tone)\n875.000 MHz");
    EXPECT_EQ(mode->GetSoftKeyText(115), "Span\n10 Hz - 100 kHz");
    EXPECT_EQ(mode->GetSoftKeyText(116), "RBW\n100 Hz");
    EXPECT_EQ(mode->Cells(), (std::vector<std::string>{"F_offset", "dBc/Hz", "", "", "", "", "", "", "", "", "", ""}));
    g_uiLanguage = 1;
    EXPECT_EQ(mode->GetSoftKeyText(114), "频率\n(主载波)\n875.000 MHz");
    EXPECT_EQ(mode->GetStatusText(), "相位噪声测量: dBc/Hz 随对数频率偏移");
    g_uiLanguage = 0;

    // The span key's choice is the next start's, and the spectrum modes get their
    // reference level back.
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey9(caption), 3);
    mode.reset();
    EXPECT_EQ(g_referenceLevel.load(), -20);
    EXPECT_EQ(g_graticule.labelsPerDivision, 0);
    Create();
    EXPECT_EQ(mode->GetSoftKeyText(115), "Span\n1 Hz - 10 kHz");
    EXPECT_EQ(g_referenceLevel.load(), 10);
}

TEST_F(PhaseNoiseTest, SpansThatCannotBeShownAreReplaced)
{
    struct Case {
        uint8_t start, stop;      // as stored
        uint8_t startUsed, stopUsed;
        const char* caption;
    } const cases[] = {
        {1, 5, 1, 5, "Span\n10 Hz - 100 kHz"},
        {0, 4, 0, 4, "Span\n1 Hz - 10 kHz"},
        {4, 10, 4, 10, "Span\n10 kHz - 10000 MHz"}, // six decades, the most
        {0, 0, 0, 4, "Span\n1 Hz - 10 kHz"},        // no decade
        {3, 2, 3, 7, "Span\n1 kHz - 10 MHz"},       // stop before start
        {2, 9, 2, 6, "Span\n100 Hz - 1 MHz"},       // seven decades
        {5, 7, 1, 5, "Span\n10 Hz - 100 kHz"},      // a first offset of 100 kHz does not fit 16 bits
        {200, 255, 1, 5, "Span\n10 Hz - 100 kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.start) << ".." << int(c.stop));
        Create(c.start, c.stop);
        EXPECT_EQ(packet.Byte(PHNS_test::kStartDecadeOffset), c.startUsed);
        EXPECT_EQ(packet.Byte(PHNS_test::kStopDecadeOffset), c.stopUsed);
        EXPECT_EQ(mode->Decades(), c.stopUsed - c.startUsed);
        EXPECT_EQ(mode->TableColumns(), c.stopUsed - c.startUsed + 2);
        EXPECT_EQ(mode->Cells().size(), size_t(2 * (c.stopUsed - c.startUsed + 2)));
        EXPECT_EQ(mode->GetSoftKeyText(115), c.caption);
        EXPECT_EQ(g_referenceLevel.load(), 10 - 10 * c.startUsed);
    }
}

TEST_F(PhaseNoiseTest, SpanKeyTogglesTheStartDecadeAndRestarts)
{
    Create(1, 5);
    LayOut(*mode);
    std::string caption;
    EXPECT_EQ(mode->OnSoftKey9(caption), 3);
    EXPECT_EQ(caption, "Span\n1 Hz - 10 kHz");
    EXPECT_EQ(packet.Byte(PHNS_test::kStartDecadeOffset), 0);
    EXPECT_EQ(packet.Byte(PHNS_test::kStopDecadeOffset), 4);
    mode->OnStopRestart();
    EXPECT_EQ(mode->StartDecade(), 0);
    EXPECT_EQ(mode->Decades(), 4);
    EXPECT_EQ(mode->OnSoftKey9(caption), 3);
    EXPECT_EQ(caption, "Span\n10 Hz - 100 kHz");
    EXPECT_EQ(packet.Byte(PHNS_test::kStopDecadeOffset), 5) << "the stop is always the start + 4";

    // From a stored span of six decades the key goes to four; from a start of 10 kHz to
    // one the DSP cannot report, which the restart replaces.
    Create(2, 8);
    EXPECT_EQ(mode->OnSoftKey9(caption), 3);
    EXPECT_EQ(caption, "Span\n1 kHz - 10 MHz");
    mode->OnStopRestart();
    EXPECT_EQ(mode->Decades(), 4);
    EXPECT_EQ(mode->TableColumns(), 6);
    Create(4, 8);
    mode->OnSoftKey9(caption);
    mode->OnStopRestart();
    EXPECT_EQ(mode->StartDecade(), 1);
    EXPECT_EQ(mode->GetSoftKeyText(115), "Span\n10 Hz - 100 kHz");
}

TEST_F(PhaseNoiseTest, TableTakesNoMoreRowsThanTheTableTheRecordAndTheResultHold)
{
    const std::vector<float> levels = {-65.04f, -85.5f, -86.0f, -86.46f, -96.84f, -120.0f, -140.0f, -150.0f};
    const std::vector<std::string> fiveRows = {"100 Hz", "-65.04",  "1 kHz",  "-85.50", "10 kHz",
                                               "-86.00", "100 kHz", "-86.46", "1 MHz",  "-96.84"};
    struct Case {
        const char* what;
        uint8_t start, stop;
        uint16_t firstHz;
        uint8_t rows;
        int extraWords;     // as the start announced them
        size_t resultWords; // 0: the whole result
        std::vector<std::string> values;
    } const cases[] = {
        {"five decade points", 1, 5, 100, 5, 6, 0, fiveRows},
        {"a row count of 255: the table's five", 1, 5, 100, 255, 6, 0, fiveRows},
        {"more rows than the record has levels", 1, 5, 10, 5, 3, 0,
         {"10 Hz", "-65.04", "100 Hz", "-85.50", "", "", "", "", "", ""}},
        {"a result shorter than its record", 1, 5, 10, 5, 6, 3,
         {"10 Hz", "-65.04", "100 Hz", "-85.50", "", "", "", "", "", ""}},
        {"no record", 1, 5, 10, 5, 0, 0, {"", "", "", "", "", "", "", "", "", ""}},
        {"six decades from the largest first offset", 4, 10, 65535, 7, 8, 0,
         {"65 kHz", "-65.04", "655 kHz", "-85.50", "6 MHz", "-86.00", "65 MHz", "-86.46", "655 MHz", "-96.84",
          "6553 MHz", "-120.00", "65535 MHz", "-140.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Create(c.start, c.stop);
        LayOut(*mode);
        const int points = 9 * (c.stop - c.start) + 1;
        mode->SetExtraWords(uint8_t(c.extraWords));
        ASSERT_GT(mode->AllocTraceBuffers(points, 1, kMain.left, 0), 0);
        std::vector<uint32_t> words = Record(c.firstHz, c.rows, levels, c.extraWords, points);
        if (c.resultWords)
            words.resize(c.resultWords);
        EXPECT_EQ(mode->ProcessTrace(words), c.resultWords == 0 ? ResultUse::kDrawn : ResultUse::kRefused)
            << "a short result gives no trace";
        EXPECT_EQ(Values(), c.values);
    }

    // A record without rows leaves the table as it was.
    Create(1, 5);
    LayOut(*mode);
    mode->SetExtraWords(6);
    mode->AllocTraceBuffers(37, 1, kMain.left, 0);
    ASSERT_TRUE(mode->CheckResult(Record(100, 5, levels, 6, 37)));
    ASSERT_TRUE(mode->CheckResult(Record(1000, 0, {-1.0f, -2.0f}, 6, 37)));
    EXPECT_EQ(Values(), fiveRows);
}

TEST_F(PhaseNoiseTest, GridAndTracePointsStandAtTheLogarithmicOffsets)
{
    Create(1, 5);
    LayOut(*mode);
    const std::vector<int32_t>& x = mode->OffsetX();
    ASSERT_EQ(x.size(), 37u);
    // Four decades of 250 pixels; point k of a decade at log10(k) x 250, rounded.
    for (int d = 0; d < 4; ++d)
        for (int k = 1; k <= 9; ++k)
            EXPECT_EQ(x[size_t(9 * d + k - 1)], kMain.left + 250 * d + int(std::log10(double(k)) * 250 + 0.5))
                << d << "/" << k;
    EXPECT_EQ(x[36], kMain.right);

    // The trace's points sit on those offsets and the plot maps pixels one to one.
    EXPECT_EQ(mode->AllocTraceBuffers(37, 1, kMain.left, 0), kMain.Width() - 1);
    for (size_t j = 0; j < 37; ++j)
        EXPECT_EQ(mode->TracePoints()[j].x, x[j]) << j;
    // A DSP sending more points than the decades hold: the extra ones stay at the end.
    mode->AllocTraceBuffers(50, 1, kMain.left, 0);
    for (size_t j = 36; j < 50; ++j)
        EXPECT_EQ(mode->TracePoints()[j].x, kMain.right) << j;
    EXPECT_EQ(mode->TraceExtentX(), kMain.Width() - 1);

    // A new window size moves grid and trace together.
    mode->AllocTraceBuffers(37, 1, kMain.left, 0);
    const CRect wider(80, 156, 1280, 756);
    mode->SetGraphArea(wider, CRect(80, 60, 1280, 156), 120, 60, 60, 96, 600);
    mode->BuildGraticule();
    EXPECT_EQ(mode->OffsetX()[9], 80 + 300);
    EXPECT_EQ(mode->TracePoints()[9].x, 80 + 300);
    EXPECT_EQ(mode->TraceExtentX(), wider.Width() - 1);

    // The table: a header column and five value columns over the second graph, two rows.
    const std::vector<CRect>& cells = mode->CellRects();
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells[0], CRect(80, 60, 280, 108));
    EXPECT_EQ(cells[1], CRect(80, 108, 280, 156));
    EXPECT_EQ(cells[11], CRect(1080, 108, 1280, 156));
}

TEST_F(PhaseNoiseTest, OffsetAxisLabelsChangeUnitAtKilohertzAndMegahertz)
{
    struct Case {
        uint8_t start, stop;
        std::vector<std::string> texts;
    } const cases[] = {
        {1, 5, {"10 Hz", "20", "30", "40", "100 Hz", "200", "300", "400", "1 kHz", "2", "3", "4", "10 kHz", "20", "30",
                "40", "100"}},
        {0, 4, {"1 Hz", "2", "3", "4", "10 Hz", "20", "30", "40", "100 Hz", "200", "300", "400", "1 kHz", "2", "3", "4",
                "10"}},
        {2, 8, {"100 Hz", "200", "300", "400", "1 kHz", "2",  "3",  "4",  "10 kHz", "20", "30", "40", "100 kHz",
                "200",    "300", "400", "1 MHz", "2",   "3", "4", "10 MHz", "20", "30",     "40", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.start));
        Create(c.start, c.stop);
        LayOut(*mode);
        const auto labels = mode->OffsetAxisLabels();
        std::vector<std::string> texts;
        for (const auto& l : labels)
            texts.push_back(l.text);
        EXPECT_EQ(texts, c.texts);
        ASSERT_EQ(labels.size(), c.texts.size());
        EXPECT_EQ(labels[1].x, mode->OffsetX()[1]);
        EXPECT_EQ(labels[4].x, mode->OffsetX()[9]) << "the second decade's first label";
        EXPECT_EQ(labels.back().x, mode->OffsetX().back()) << "the end of the last decade";
    }
    EXPECT_EQ(PHNS_test::FormatOffsetText(0), "1 Hz");
    EXPECT_EQ(PHNS_test::FormatOffsetText(3), "1 kHz");
    EXPECT_EQ(PHNS_test::FormatOffsetText(6), "1 MHz");
    EXPECT_EQ(PHNS_test::FormatOffsetText(255), "10000000000000 MHz") << "held to what 64 bits count";
}

TEST_F(PhaseNoiseTest, KeysTheModeDoesNotUseRestAndAClickResetsTheAveraging)
{
    g_defaultSettings.SetU16(DefaultSettingsImage::kAveragingOffset, 32);
    Create();
    mode->UpdateControlStates();
    std::vector<int> disabled;
    for (const auto& [key, enable] : window.enabledKeys)
        if (!enable)
            disabled.push_back(key);
    EXPECT_EQ(disabled, (std::vector<int>{108, 116, 117, 118, 119, 121, 122}));

    mode->OnGraphClick(300, 400);
    EXPECT_EQ(packet.Code(), CommandCode::kAveraging);
    EXPECT_EQ(packet.Argument(), 32u);
    // A click while that command is on its way waits its turn: it is not lost.
    mode->OnGraphClick(300, 400);
    packet.ClearCommand();
    mode->OnGraphClick(300, 400);
    EXPECT_EQ(window.statusTexts, (std::vector<std::string>{"Averaging Reset count=0", "Averaging Reset count=1",
                                                            "Averaging Reset count=2"}));
}
} // namespace
