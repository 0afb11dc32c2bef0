// Spectral masks: the "*.msk" reader refuses whatever is not a whole valid mask, the
// mask is laid around the centre without leaving the trace, and it follows the peak.
#include <QImage>
#include <filesystem>
#include <fstream>

#include "modes/spectrum/MaskFile.h"
#include "platform/Paths.h"
#include "platform/gui/DeviceContext.h"
#include "tests/core/FramePainter.h"
#include "tests/modes/SpanaTraceSupport.h"
#include "ui/Display_Dlg.h"

namespace fs = std::filesystem;

namespace {

std::string Lines(int count, int step)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i * step) + "," + std::to_string(-i) + "\n";
    return text;
}

TEST(MaskFileText, RefusesWhatIsNotAWholeValidMask)
{
    struct Case {
        const char* what;
        std::string text;
        size_t points; // 0: refused
    } const cases[] = {
        {"two points", "0,0\n500,-40\n", 2},
        {"blank lines and spaces after the comma and at the end", "\n0,0\r\n\n100, -3  \n\n", 2},
        {"hex and octal as %i reads them", "0x10,0\n021,-5\n", 2},
        {"the most points", Lines(50, 10), 50},
        {"one point too many", Lines(51, 10), 0},
        {"empty file", "", 0},
        {"only blank lines", "\n \n", 0},
        {"first line does not parse", "offset,level\n0,0\n", 0},
        {"a later line does not parse", "0,0\n100;-20\n200,-30\n", 0},
        {"trailing text", "0,0\n100,-20 dB\n", 0},
        {"space before the comma", "0 ,0\n", 0},
        {"one number", "0\n", 0},
        {"fraction", "0,0\n100,-2.5\n", 0},
        {"negative offset", "-100,0\n", 0},
        {"offsets going back", "0,0\n200,-10\n100,-20\n", 0},
        {"same offset twice", "0,0\n100,-10\n100,-20\n", 0},
        {"level out of range", "0,0\n100,-201\n", 0},
        {"offset out of range", "0,0\n100000001,-10\n", 0},
        {"number too large for an int", "0,0\n99999999999,-10\n", 0},
        {"line far too long", "0," + std::string(200, '0') + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MaskPoint> points{{1, 1}};
        EXPECT_EQ(ParseMaskText(c.text, points), c.points != 0);
        EXPECT_EQ(points.size(), c.points);
    }
    std::vector<MaskPoint> points;
    ASSERT_TRUE(ParseMaskText("0x10,0\n021,-5\n", points));
    EXPECT_EQ(points[0].offsetKhz, 16);
    EXPECT_EQ(points[1].offsetKhz, 17);
    EXPECT_EQ(points[1].levelDb, -5);
}

TEST(MaskFileText, AFileLongerThanAMaskIsNotRead)
{
    TempDir dir;
    const std::string path = (dir.Path() / "long.msk").string();
    std::ofstream(path) << "0,0\n" << std::string(10000, ' ') << "\n";
    std::vector<MaskPoint> points;
    EXPECT_FALSE(ReadMaskFile(path, points));
    std::ofstream(path) << Lines(50, 10);
    EXPECT_TRUE(ReadMaskFile(path, points));
    EXPECT_EQ(points.size(), 50u);
    EXPECT_FALSE(ReadMaskFile((dir.Path() / "missing.msk").string(), points));
}

TEST(MaskFileLevels, InterpolatedOutwardAndMirroredInsideTheTrace)
{
    using V = std::vector<int32_t>;
    constexpr int32_t O = MaskFile::kOutsideLevel;
    struct Case {
        const char* what;
        std::vector<MaskPoint> mask;
        int points;
        uint32_t numerator, denominator;
        V levels;
    } const cases[] = {
        {"first point at least one point out", {{0, 0}, {3, -10}, {5, -20}}, 11, 1, 1,
         {2000, 1500, 1000, 500, 0, 0, 0, 500, 1000, 1500, 2000}},
        {"beyond the last mask point", {{0, -1}, {2, -3}}, 11, 1, 1, {O, O, O, 300, 100, 100, 100, 300, O, O, O}},
        {"kHz to points, rounded", {{0, 0}, {250, -10}, {330, -20}}, 9, 125, 1,
         {O, 2000, 1000, 0, 0, 0, 1000, 2000, O}},
        {"a mask wider than the trace stops at its ends", {{0, 0}, {100, -99}}, 6, 1, 1,
         {200, 100, 0, 0, 0, 100}},
        {"two offsets on one point make a step", {{0, 0}, {14, -10}, {20, -20}}, 5, 10, 1,
         {2000, 1000, 0, 1000, 2000}},
        {"positive levels lie above the peak", {{2, 6}}, 5, 1, 1, {-600, -600, -600, -600, -600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BuildMaskLevels(c.mask, c.points, c.numerator, c.denominator), c.levels);
    }
    EXPECT_TRUE(BuildMaskLevels({{0, 0}}, 11, 0, 1).empty());
    EXPECT_TRUE(BuildMaskLevels({{0, 0}}, 11, 1, 0).empty());
    EXPECT_TRUE(BuildMaskLevels({}, 11, 1, 1).empty());
}

class SpanaMaskTest : public SpanaTraceTest {
protected:
    void SetUp() override
    {
        SpanaTraceTest::SetUp();
        // No removable drive: the picker looks in "results\".
        SetDriveRootsForTesting({{'F', fixed.Path().string(), false}});
    }
    void TearDown() override
    {
        SetDriveRootsForTesting({});
        SpanaTraceTest::TearDown();
    }
    static void WriteMask(const std::string& name, const std::string& text)
    {
        std::ofstream(fs::path("results") / name) << text;
    }
    // Key 118: the mask item, then the first stored file, then whatever follows.
    int TurnMaskOn(std::vector<std::function<int(CDialog&)>> more = {})
    {
        std::vector<std::function<int(CDialog&)>> handlers{[](CDialog& d) {
                                                               EXPECT_EQ(d.GetDlgItem(kSelectionFirstKeyId + 4)
                                                                             ->GetWindowText(),
                                                                         "Turn mask ON");
                                                               return Choose(4)(d);
                                                           },
                                                           Choose(0)};
        handlers.insert(handlers.end(), more.begin(), more.end());
        Answer(handlers);
        std::string caption;
        const int result = mode->OnSoftKey12(caption);
        ClearModalResponder();
        EXPECT_EQ(caption, mode->GetSoftKeyText(118));
        return result;
    }
    TempDir fixed;
};

// 125 kHz per point: 0 dB at the centre, 20 dB down 1 MHz (8 points) out, 40 dB down
// at 2.5 MHz (20 points) out.
constexpr const char* kMask = "0,0\n1000,-20\n2500,-40\n";

TEST_F(SpanaMaskTest, ALoadedMaskFollowsThePeakOfTheTraceCentre)
{
    WriteMask("band.msk", kMask);
    TurnMaskOn();
    ASSERT_EQ(mode->MaskPointCount(), 3);
    EXPECT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
    EXPECT_EQ(mode->GetSoftKeyText(118), "Save/Recall\nTrace\nMask ON");

    // The peak of the centre tenth (points 180..219) counts, not a stronger one outside.
    for (double peakDb : {-30.0, -10.0}) {
        SCOPED_TRACE(peakDb);
        Feed(-90.0, {{50, 0.0}, {179, 5.0}, {220, 5.0}, {185, peakDb - 3}, {190, peakDb}});
        const std::vector<int> mask = TraceY(1);
        const auto y = [&](double db) { return mode->TopLevel() * 100 + mode->LevelLow() - int(db * 100); };
        EXPECT_EQ(mask[200], y(peakDb));
        EXPECT_EQ(mask[200 + 8], y(peakDb - 20));
        EXPECT_EQ(mask[200 - 8], y(peakDb - 20));
        EXPECT_EQ(mask[200 + 14], y(peakDb - 30));
        EXPECT_EQ(mask[200 - 20], y(peakDb - 40));
        EXPECT_EQ(mask[0], mode->LevelHigh()); // 100 dB down: at the bottom
    }

    // Turning it off leaves the single trace.
    Answer({[](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(kSelectionFirstKeyId + 4)->GetWindowText(), "Turn mask OFF");
        EXPECT_FALSE(d.GetDlgItem(kSelectionFirstKeyId)->IsWindowEnabled());
        return Choose(4)(d);
    }});
    std::string caption;
    mode->OnSoftKey12(caption);
    ClearModalResponder();
    EXPECT_EQ(mode->MaskPointCount(), 0);
    EXPECT_EQ(mode->TraceMode(), TestBase::kSingleTrace);
    EXPECT_EQ(caption, "Save/Recall\nTrace\nMask OFF");
}

TEST_F(SpanaMaskTest, AnInvalidMaskFileIsRefusedWithAMessage)
{
    for (const char* text : {"0,0\n1000,-20\nx\n", "", "0,0\n-5,3\n"}) {
        SCOPED_TRACE(text);
        fs::remove_all("results");
        fs::create_directories("results");
        WriteMask("bad.msk", text);
        std::string message;
        TurnMaskOn({[&](CDialog& d) {
            message = dynamic_cast<Display_Dlg&>(d).m_message;
            d.ClickDlgItem(IDOK);
            return int(IDOK);
        }});
        EXPECT_EQ(message, "Inalid data in mask file!");
        EXPECT_EQ(mode->MaskPointCount(), 0);
        EXPECT_EQ(mode->TraceMode(), TestBase::kSingleTrace);
        EXPECT_EQ(mode->GetSoftKeyText(118), "Save/Recall\nTrace\nMask OFF");
    }
}

TEST_F(SpanaMaskTest, CancelledOrRestartedMeansNoMask)
{
    WriteMask("band.msk", kMask);
    Answer({Choose(4), Cancel()});
    std::string caption;
    mode->OnSoftKey12(caption);
    ClearModalResponder();
    EXPECT_EQ(DialogsShown(), 2); // no message
    EXPECT_EQ(mode->TraceMode(), TestBase::kSingleTrace);

    TurnMaskOn();
    ASSERT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
    mode->OnStopRestart();
    EXPECT_EQ(mode->GetSoftKeyText(118), "Save/Recall\nTrace\nMask OFF");
    TurnMaskOn(); // offered as "Turn mask ON" again, and loads it
    EXPECT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
}

TEST_F(SpanaMaskTest, TheMaskIsDrawnAsTheSecondTrace)
{
    WriteMask("band.msk", kMask);
    TurnMaskOn();
    Feed(-90.0, {{199, -25.0}, {200, -20.0}, {201, -25.0}});

    using G = FrameGeometry;
    CBitmap bitmap;
    CDC dc;
    bitmap.CreateCompatibleBitmap(nullptr, G::kWidth, G::kHeight);
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    PaintFrame(*mode, dc, pens, G::kWidth, G::kHeight);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    const QImage image = bitmap.Image()->convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString((fs::path(testing::TempDir()) / "spana_mask.png").string()));

    // Pixel of trace point j at level db, under the window's plot mapping.
    const auto pixel = [&](int j, double db) {
        const int coordinate = mode->TopLevel() * 100 + mode->LevelLow() - int(db * 100);
        const int x = G::kX0 + j * (G::kGraphWidth - 1) / mode->TraceExtentX();
        const int y = G::kY0 + (coordinate - G::kY0) * (G::kGraphHeight - 1) / (mode->LevelRange() * 100 - 1);
        return QPoint(x, y);
    };
    const QRgb yellow = qRgb(255, 255, 0);
    const auto yellowNear = [&](QPoint p) {
        // The plot mapping rounds to either neighbouring pixel.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixel(p.x() + dx, p.y() + dy) == yellow)
                    return true;
        return false;
    };
    for (const auto& [j, db] : std::vector<std::pair<int, double>>{
             {200, -20.0}, {208, -40.0}, {192, -40.0}, {220, -60.0}, {180, -60.0}, {204, -30.0}}) {
        EXPECT_TRUE(yellowNear(pixel(j, db))) << "mask point " << j << " at " << db << " dB";
    }
    // Nothing of the mask far above it.
    EXPECT_FALSE(yellowNear(pixel(200, 0.0)));
}

} // namespace
