// The direction-finding mode in the operator's window against the simulated DSP: chosen
// from the mode menu, its start and keys reach the instrument, the bearing read-out follows
// the instrument's turning emitter, and the picture in both colour schemes holds the rose,
// the polar pattern pointing at the bearing and the band bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <numbers>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/SpectrumSetupFields.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/MADF_test.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/DirectionFindingModel.h"
#include "tests/core/FrequencyKeypadSteps.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 14;

MADF_test* DirectionFinder(CVKAHXTDlg& window) { return dynamic_cast<MADF_test*>(window.Mode()); }

int ReadoutDegrees(MADF_test& mode)
{
    const std::string text = mode.GetResultText();
    return text.rfind("Direction: ", 0) == 0 ? std::stoi(text.substr(11)) : -1;
}

class DirectionFindingLive : public LiveModeTest {
protected:
    // The mode chosen from key 120's menu; `body` runs once its first bearing is there.
    void Run(const Body& body)
    {
        RunMode<MADF_test>(kModeMenuItem, [](CVKAHXTDlg& w) { return DirectionFinder(w)->LastBlock().bandCount != 0; }, body);
    }
};

TEST_F(DirectionFindingLive, BearingFollowsTheTurningEmitterAndTheKeysReachTheInstrument)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        MADF_test& mode = *DirectionFinder(window);
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        const std::vector<uint8_t>& start = starts.back();
        EXPECT_EQ(start[2], MADF_test::kModeId);
        EXPECT_EQ(ReadU32(&start[24 + 12]) >> 25 & 31, 8u) << "the instrument's 8 antennas";
        EXPECT_EQ(ReadU32(&start[24 + 16]), 50u);
        EXPECT_EQ(mode.PointCount(), 500) << "10 MHz over the RBW row of 500 points";

        // The read-out takes the bearings the instrument measured (30 degrees, then 3 more
        // with every result), turning clockwise from result to result, and the pattern it
        // decoded from the same block is strongest towards it.
        std::vector<int> seen;
        EXPECT_TRUE(Pump([&] {
            const int degrees = ReadoutDegrees(mode);
            if (!seen.empty() && seen.back() == degrees)
                return false;
            seen.push_back(degrees);
            const MADF_test::DirectionBlock block = mode.LastBlock();
            const auto strongest = std::max_element(block.magnitude.begin(), block.magnitude.end());
            const double towards = double(strongest - block.magnitude.begin()) * 360.0 / 256.0;
            const double off = std::fmod(std::abs(towards - block.direction) + 180.0, 360.0) - 180.0;
            EXPECT_LE(std::abs(off), 12.0) << block.direction;
            return seen.size() >= 6;
        })) << seen.size();
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ((seen[i] - sim::kEmitterStartDegrees) % sim::kEmitterDegreesPerResult, 0) << seen[i];
            if (i == 0)
                continue;
            const int turn = (seen[i] - seen[i - 1] + 360) % 360;
            EXPECT_GT(turn, 0);
            EXPECT_LT(turn, 90) << "clockwise, a few results at a time: " << seen[i - 1] << " -> " << seen[i];
        }
        EXPECT_TRUE(Pump([&] { return mode.GetResultText() == "Direction: " + std::to_string(mode.LastBlock().direction); }));
        // The band as the instrument measured it: half of the 500 points round the middle.
        EXPECT_EQ(mode.LastBlock().bandCount, 250);
        EXPECT_EQ(mode.LastBlock().bandStart, 125);

        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "BW percent\n50");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Det Mode\nIntegrated pwr");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Antennas:\n8");
        EXPECT_FALSE(d.GetDlgItem(119)->IsWindowEnabled()) << "the instrument's count";
        EXPECT_TRUE(d.GetDlgItem(117)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(118)->IsWindowEnabled());

        // The band: 30 % on the keypad, the setup with it to the instrument, which measures
        // the narrower band.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Keys("30="));
        d.ClickDlgItem(117);
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "BW percent\n30");
        EXPECT_TRUE(Pump([&] { return !CommandsWithCode(*dsp, CommandCode::kApplySetup).empty(); }));
        auto applied = CommandsWithCode(*dsp, CommandCode::kApplySetup);
        if (!applied.empty()) {
            EXPECT_EQ(ReadU32(&applied.back()[24 + 16]), 30u);
        }
        EXPECT_TRUE(Pump([&] { return DirectionFinder(window)->LastBlock().bandCount == 150; }));

        // The detector: peak power, the bit to the instrument.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        d.ClickDlgItem(118);
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Det Mode\nPeak pwr");
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() == 2; }));
        applied = CommandsWithCode(*dsp, CommandCode::kApplySetup);
        if (applied.size() == 2) {
            EXPECT_EQ(ReadU32(&applied.back()[24 + 12]) >> 30 & 1, 1u);
            EXPECT_EQ(ReadU32(&applied.back()[24 + 16]), 30u);
        }

        // The span: 20 MHz from the list, a new start with it.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(3));
        d.ClickDlgItem(115);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() == starts.size() + 1; }));
        const auto restart = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(restart[2], MADF_test::kModeId);
        EXPECT_EQ(ReadU32(&restart[24]) & 15, 3u);
        EXPECT_EQ(ReadU32(&restart[24 + 16]), 30u) << "the band goes with the new start";
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->GetWindowText() == "Span\n20 MHz"; }))
            << d.GetDlgItem(115)->GetWindowText();
    });
}

// Pixels near a colour (text is drawn smoothed).
int PixelsLike(const QImage& image, const CRect& r, QRgb colour)
{
    int n = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(image.height(), int(r.bottom)); ++y)
        for (int x = std::max(0, int(r.left)); x < std::min(image.width(), int(r.right)); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                     std::abs(qBlue(p) - qBlue(colour)) <
                 120;
        }
    return n;
}

TEST_F(DirectionFindingLive, PictureInBothSchemesPointsTheNeedleAtTheBearing)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        MADF_test& mode = *DirectionFinder(window);
        const uint32_t redraws = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > redraws + 2; }));
        const CRect graph = mode.MainGraph();
        const CRect rose = mode.SecondGraph();
        EXPECT_EQ(rose.bottom, graph.top) << "the rose above the spectrum";
        const int cx = (rose.left + rose.right) / 2, cy = (rose.top + rose.bottom) / 2;
        const auto boxes = mode.LabelBoxes();

        struct Scheme {
            const char* name;
            QRgb pattern, text, background;
        } const schemes[] = {
            {"dark", qRgb(255, 255, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)},
            {"bright", qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)},
        };
        for (const Scheme& s : schemes) {
            SCOPED_TRACE(s.name);
            if (std::string(s.name) == "bright") {
                window.ToggleColorScheme();
                EXPECT_TRUE(Redrawn(window, 3)) << window.StatusText();
            }
            // A picture of one result: the block is the same before and after it was taken.
            QImage picture;
            MADF_test::DirectionBlock block;
            for (int attempt = 0; attempt < 50; ++attempt) {
                block = mode.LastBlock();
                picture = GrabImage(d.Widget());
                if (mode.LastBlock().direction == block.direction)
                    break;
            }
            SavePicture(picture, std::string("madf_") + s.name);

            // The needle: the pattern reaches out towards the bearing as far as its magnitude
            // there, and not the other way.
            const double bearing = block.direction * std::numbers::pi / 180.0;
            const int j = int(std::lround(block.direction * 256.0 / 360.0)) % 256;
            const double reach = block.magnitude[size_t(j)] / 256.0;
            const int tipX = cx + int(std::lround((rose.Width() - 1) / 2.0 * reach * std::sin(bearing)));
            const int tipY = cy - int(std::lround(rose.Height() / 2.0 * reach * std::cos(bearing)));
            EXPECT_GT(PixelsOf(picture, CRect(tipX - 5, tipY - 5, tipX + 6, tipY + 6), s.pattern), 0)
                << "bearing " << block.direction << " tip at " << tipX << ", " << tipY;
            const int backX = cx - int(std::lround(rose.Width() / 2.0 * 0.6 * std::sin(bearing)));
            const int backY = cy + int(std::lround(rose.Height() / 2.0 * 0.6 * std::cos(bearing)));
            EXPECT_EQ(PixelsOf(picture, CRect(backX - 8, backY - 8, backX + 9, backY + 9), s.pattern), 0);
            // The labels: "N" over the north end, "E" at the east one.
            EXPECT_GT(PixelsLike(picture, boxes[0], s.text), 3);
            EXPECT_GT(PixelsLike(picture, boxes[8], s.text), 3);
            // The band bar in blue under the band, at the bottom of the spectrum.
            const int bandMiddle =
                graph.left + (block.bandStart + block.bandCount / 2) * (graph.Width() - 1) / (mode.PointCount() - 1);
            EXPECT_GT(PixelsOf(picture, CRect(bandMiddle - 20, graph.bottom - 30, bandMiddle + 20, graph.bottom - 2),
                               qRgb(0, 0, 255)),
                      200);
        }
        // Each result restores only what the pattern, the bar and the spectrum cover, the
        // rose's rows and the spectrum's apart: the screen still equals a whole repaint.
        ExpectShownIsWholeRepaint(window, "madf_bright");
        // In Chinese the captions and the title come from the string table.
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(118)->GetWindowText() == "检波模式\n积分功率"; }));
        EXPECT_TRUE(Redrawn(window, 3)) << window.StatusText();
        SavePicture(GrabImage(d.Widget()), "madf_bright_zh");
        g_uiLanguage = 0;
        window.ToggleColorScheme();
    });
}
// The linear display (key 108's second choice): the instrument sends the spectrum in
// percent while the band's power stays in dBm, so the band bar stands where the dB display
// has it, not clamped to the bottom; the spectrum's carrier stands above 0.
TEST_F(DirectionFindingLive, TheLinearDisplayKeepsTheBandBarAtItsPower)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        MADF_test& mode = *DirectionFinder(window);
        const CRect graph = mode.MainGraph();
        const QRgb blue = qRgb(0, 0, 255);
        // The top of the band bar in the middle of the band: the highest blue pixel there.
        auto barTop = [&](const char* name) {
            EXPECT_TRUE(Redrawn(window, 3));
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, name);
            const MADF_test::DirectionBlock block = mode.LastBlock();
            const int x = graph.left + (block.bandStart + block.bandCount / 2) * (graph.Width() - 1) / (mode.PointCount() - 1);
            for (int y = graph.top; y < graph.bottom; ++y)
                if (PixelsOf(picture, CRect(x - 10, y, x + 10, y + 1), blue) >= 15)
                    return y;
            return graph.bottom;
        };
        const int logTop = barTop("madf_log");
        ASSERT_LT(logTop, graph.bottom - 20) << "the bar on the dB display";

        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(1));
        d.ClickDlgItem(108);
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(Pump([&] { return window.Packet().Setting(Settings::kDisplayMode) == 1; }));
        EXPECT_TRUE(Pump([&] {
            const auto& v = mode.DecodedValues();
            return int(v.size()) >= mode.PointCount() && *std::max_element(v.begin(), v.end()) > 500 &&
                   *std::min_element(v.begin(), v.end()) >= 0;
        })) << "the spectrum in percent";
        const int linearTop = barTop("madf_linear");
        EXPECT_NEAR(linearTop, logTop, 8) << "the bar where the dB display has it";
    });
}

} // namespace
