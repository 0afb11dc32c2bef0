// Spectral masks: the "*.msk" reader takes the pairs that read, the mask is laid around
// the centre without leaving the trace, and it follows the peak.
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

// Builds count lines of "i*step,-i"; Lines(3, 10) gives "0,0\n10,-1\n20,-2\n", so offsets rise and
// levels fall by one per line.
std::string Lines(int count, int step)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i * step) + "," + std::to_string(-i) + "\n";
    return text;
}

// What a mask file's text loads: pairs are read until one does not read, at most 50;
// values that could not be laid are clamped or end the reading there.
TEST(MaskFileText, ReadsPairsUntilOneDoesNotRead)
{
    using P = std::vector<MaskPoint>;
    // Copies the parsed points into a plain vector so they can be compared field by field below.
    const auto pairs = [](const std::string& text) {
        P out;
        for (const MaskPoint& m : ParseMaskText(text))
            out.push_back(m);
        return out;
    };
    // first(n) is what Lines(n, 10) should load: n points at 0, 10, 20 kHz with levels 0, -1, -2.
    const auto first = [](int count) {
        P out;
        for (int i = 0; i < count; ++i)
            out.push_back({i * 10, -i});
        return out;
    };
    // Reading stops at the first character that is not part of a pair. So "100,-2.5" gives -2 and
    // nothing after it is read, "100 ,-20" fails at the space, and "0x10" and "021" read as 16 and
    // 17. Levels are held to ±200 dB (5000 gives 200) and offsets to 100000000 kHz. A number too
    // large for an int ends the reading. Offsets must start at 0 or above and never fall, though
    // equal offsets are kept.
    struct Case {
        const char* what;
        std::string text;
        P loaded;
    } const cases[] = {
        {"two points", "0,0\n500,-40\n", {{0, 0}, {500, -40}}},
        {"50 lines", Lines(50, 10), first(50)},
        {"51 lines: the 51st is ignored", Lines(51, 10), first(50)},
        {"a bad line in the middle ends the reading", "0,0\n100,-20\n100;-30\n200,-40\n", {{0, 0}, {100, -20}}},
        {"first line does not read", "offset,level\n0,0\n", {}},
        {"empty file", "", {}},
        {"only blank lines", "\n \n", {}},
        {"blank lines and spaces are skipped as %i skips them", "\n0,0\r\n\n  100, -3  \n\n", {{0, 0}, {100, -3}}},
        {"hex and octal as %i reads them", "0x10,0\n021,-5\n", {{16, 0}, {17, -5}}},
        {"text after a pair ends the reading after it", "0,0\n100,-20 dB\n200,-30\n", {{0, 0}, {100, -20}}},
        {"space before the comma", "0,0\n100 ,-20\n", {{0, 0}}},
        {"a fraction", "0,0\n100,-2.5\n200,-30\n", {{0, 0}, {100, -2}}},
        {"one number", "0\n", {}},
        {"a step: the same offset twice", "0,0\n100,-10\n100,-40\n", {{0, 0}, {100, -10}, {100, -40}}},
        {"negative first offset", "-100,0\n0,0\n", {}},
        {"an offset going back ends the reading", "0,0\n200,-10\n100,-20\n300,-30\n", {{0, 0}, {200, -10}}},
        {"levels beyond 200 dB are clamped", "0,5000\n100,-201\n", {{0, 200}, {100, -200}}},
        {"offsets beyond 100 GHz are clamped", "0,0\n100000001,-10\n2000000000,-20\n",
         {{0, 0}, {100000000, -10}, {100000000, -20}}},
        {"a number too large for an int", "0,0\n99999999999,-10\n", {{0, 0}}},
        {"a number of 200 digits", "0,0\n0," + std::string(200, '0') + "\n", {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const P got = pairs(c.text);
        ASSERT_EQ(got.size(), c.loaded.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].offsetKhz, c.loaded[i].offsetKhz) << i;
            EXPECT_EQ(got[i].levelDb, c.loaded[i].levelDb) << i;
        }
    }
}

// Sixty lines followed by a mebibyte of digits still load only 50 pairs. The second write
// truncates the file, and a run of kMaxFileBytes spaces pushes the second pair past the bytes
// read. A missing file loads nothing.
TEST(MaskFileText, OnlyTheStartOfAHugeFileIsRead)
{
    TempDir dir;
    const std::string path = (dir.Path() / "long.msk").string();
    std::ofstream(path) << Lines(60, 10) << std::string(1 << 20, '7');
    EXPECT_EQ(ReadMaskFile(path).size(), 50u);
    std::ofstream(path) << "0,0\n" << std::string(MaskFile::kMaxFileBytes, ' ') << "100,-10\n";
    EXPECT_EQ(ReadMaskFile(path).size(), 1u) << "what lies past the bytes read is not read";
    EXPECT_TRUE(ReadMaskFile((dir.Path() / "missing.msk").string()).empty());
}

// Levels come back in hundredths of dB, one per trace point, mirrored around the centre; O marks
// points the mask does not reach. At 125 kHz per point, 250 kHz becomes 2 points and 330 kHz
// (2.64) becomes 3. So 1000 lands 2 points from centre 4 and 2000 lands 3 points out.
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
        {"first point at least one point out", {{0, 0}, {3, 10}, {5, 20}}, 11, 1, 1,
         {2000, 1500, 1000, 500, 0, 0, 0, 500, 1000, 1500, 2000}},
        {"beyond the last mask point", {{0, 1}, {2, 3}}, 11, 1, 1, {O, O, O, 300, 100, 100, 100, 300, O, O, O}},
        {"kHz to points, rounded", {{0, 0}, {250, 10}, {330, 20}}, 9, 125, 1,
         {O, 2000, 1000, 0, 0, 0, 1000, 2000, O}},
        {"a mask wider than the trace stops at its ends", {{0, 0}, {100, 99}}, 6, 1, 1,
         {200, 100, 0, 0, 0, 100}},
        {"two offsets on one point make a step", {{0, 0}, {14, 10}, {20, 20}}, 5, 10, 1,
         {2000, 1000, 0, 1000, 2000}},
        {"positive levels lie below the peak", {{2, 6}}, 5, 1, 1, {600, 600, 600, 600, 600}},
        {"negative levels lie above it", {{0, -3}, {2, 6}}, 5, 1, 1, {600, -300, -300, -300, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BuildMaskLevels(c.mask, c.points, c.numerator, c.denominator), c.levels);
    }
    // A zero numerator or denominator, or an empty mask, gives no levels at all.
    EXPECT_TRUE(BuildMaskLevels({{0, 0}}, 11, 0, 1).empty());
    EXPECT_TRUE(BuildMaskLevels({{0, 0}}, 11, 1, 0).empty());
    EXPECT_TRUE(BuildMaskLevels({}, 11, 1, 1).empty());
}

// Drives the mask key through scripted dialogs on top of the trace fixture. SetUp installs the
// temporary directory as the only drive, and TearDown removes it before the base tears down.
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
        // Handlers answer the dialogs in the order they open. The menu, checked to offer "Turn
        // mask ON", gets item 4, the file list gets its first file, and then come any handlers
        // passed in, such as one for a message box.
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
        // The caption the key hands back must equal the one the mode reports for key 118.
        EXPECT_EQ(caption, mode->GetSoftKeyText(118));
        return result;
    }
    TempDir fixed;
};

// 125 kHz per point: 0 dB at the centre, 20 dB down 1 MHz (8 points) out, 40 dB down
// at 2.5 MHz (20 points) out.
constexpr const char* kMask = "0,0\n1000,20\n2500,40\n";

// 14 points out is 1750 kHz, halfway between the 1000 and 2500 kHz steps, so 30 dB down. Point 0
// is 200 points out, past the mask's last point, so it sits at LevelHigh.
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
        // The floor is -90 dB. The 0 dB at 50 and the 5 dB at 179 and 220 lie outside the centre
        // tenth, so the mask is laid from the peak at 190.
        Feed(-90.0, {{50, 0.0}, {179, 5.0}, {220, 5.0}, {185, peakDb - 3}, {190, peakDb}});
        const std::vector<int> mask = TraceY(1);
        // The trace coordinate for a level: the top level in hundredths plus LevelLow, minus the
        // level in hundredths.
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
        // While the mask is on, menu item 0 is disabled.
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

// Each case starts with an empty results folder, so the first listed file is this case's. A file
// with no readable pair brings a message and keeps one trace. In "out of range", -500 is clamped
// and 500 after 1000 falls back, so two points load.
TEST_F(SpanaMaskTest, TheKeyLoadsThePairsThatReadAndRefusesAFileWithoutOne)
{
    struct Case {
        const char* what;
        std::string text;
        int points; // 0: refused with a message
    } const cases[] = {
        {"50 lines", Lines(50, 100), 50},
        {"51 lines", Lines(51, 100), 50},
        {"a bad line in the middle", "0,0\n1000,-20\nx\n2500,-40\n", 2},
        {"out of range", "0,-500\n1000,-20\n500,-40\n", 2},
        {"first line does not read", "x\n0,0\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("results");
        fs::create_directories("results");
        WriteMask("mask.msk", c.text);
        std::string message;
        // A third dialog opens only when the file is refused; its message is kept and
        // acknowledged.
        TurnMaskOn({[&](CDialog& d) {
            message = dynamic_cast<Display_Dlg&>(d).m_message;
            d.ClickDlgItem(IDOK);
            return int(IDOK);
        }});
        EXPECT_EQ(mode->MaskPointCount(), c.points);
        if (c.points == 0) {
            EXPECT_EQ(message, "Inalid data in mask file!");
            EXPECT_EQ(mode->TraceMode(), TestBase::kSingleTrace);
            EXPECT_EQ(mode->GetSoftKeyText(118), "Save/Recall\nTrace\nMask OFF");
        } else {
            EXPECT_EQ(message, "");
            EXPECT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
            EXPECT_EQ(mode->GetSoftKeyText(118), "Save/Recall\nTrace\nMask ON");
            // Turned off again for the next file.
            Answer({Choose(4)});
            std::string caption;
            mode->OnSoftKey12(caption);
            ClearModalResponder();
        }
    }
}

TEST_F(SpanaMaskTest, CancelledOrRestartedMeansNoMask)
{
    WriteMask("band.msk", kMask);
    // Item 4 opens the file list, which is cancelled: two dialogs in all, no message and no mask.
    Answer({Choose(4), Cancel()});
    std::string caption;
    mode->OnSoftKey12(caption);
    ClearModalResponder();
    EXPECT_EQ(DialogsShown(), 2); // no message
    EXPECT_EQ(mode->TraceMode(), TestBase::kSingleTrace);

    TurnMaskOn();
    ASSERT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
    // Stop/restart drops the mask, so the caption and the menu return to the off state.
    mode->OnStopRestart();
    EXPECT_EQ(mode->GetSoftKeyText(118), "Save/Recall\nTrace\nMask OFF");
    TurnMaskOn(); // offered as "Turn mask ON" again, and loads it
    EXPECT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
}

TEST_F(SpanaMaskTest, TheMaskIsDrawnAsTheSecondTrace)
{
    WriteMask("band.msk", kMask);
    TurnMaskOn();
    // The peak at 200 is -20 dB. The mask then reads -40 at 8 points out and -60 at 20 out. At 4
    // points (500 kHz), halfway to the first step, it reads -30.
    Feed(-90.0, {{199, -25.0}, {200, -20.0}, {201, -25.0}});

    using G = FrameGeometry;
    CBitmap bitmap;
    CDC dc;
    bitmap.CreateCompatibleBitmap(nullptr, G::kWidth, G::kHeight);
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FramePens pens;
    PaintFrame(*mode, dc, pens, G::kWidth, G::kHeight);
    // The bitmap is deselected from the device context before its image is read.
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    const QImage image = bitmap.Image()->convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString((fs::path(testing::TempDir()) / "spana_mask.png").string()));

    // Pixel of trace point j at level db, under the window's plot mapping.
    const auto pixel = [&](int j, double db) {
        // x spreads TraceExtentX points over the graph width, and y maps the stored level
        // coordinate onto the graph height, as the painter does.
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
