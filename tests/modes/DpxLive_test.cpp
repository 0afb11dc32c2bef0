// The continuous density mode in the operator's window against the simulated DSP: chosen
// from the mode menu, its start carries the graph width, the density image holds the
// instrument's steady carrier more densely than its occasional burst, its keys reach the
// image and the instrument, and the picture in both colour schemes shows the densities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/SpectrumSetupFields.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/DPX_cont.h"
#include "modes/spectrum/Spectrogram.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "sim/DensityModel.h"
#include "sim/SpectrogramModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr int kModeMenuItem = 2;

std::vector<std::vector<uint8_t>> Starts(const sim::DspSimulator& dsp)
{
    return CommandsWithCode(dsp, CommandCode::kStart);
}

DPX_cont* Dpx(CVKAHXTDlg& window) { return dynamic_cast<DPX_cont*>(window.Mode()); }

// The density accumulated at a level (dBm) in the image column of a trace fraction.
struct Density {
    int column, row;
    uint16_t accumulator, pixel;
};
Density At(DPX_cont& mode, double fraction, float dbm)
{
    Density d{};
    mode.WithBitmap([&](DensityBitmap* b) {
        if (!b)
            return;
        d.column = int(std::lround(fraction * (b->m_columns - 1)));
        // The reference level at the top, 10 dB per division over the ten divisions.
        const double rowsPerDb = double(b->m_rows) / 100.0;
        d.row = std::clamp(int((dbm - g_referenceLevel.load() + 100.0) * rowsPerDb), 1, b->m_rows - 2);
        uint16_t best = 0, pixel = 0;
        for (int r = d.row - 2; r <= d.row + 2; ++r) // the level's own row, within quantisation
            for (int c = d.column - 1; c <= d.column + 1; ++c) {
                const size_t i = size_t(r) * b->m_columns + size_t(c);
                if (b->m_accumulators[i] > best) {
                    best = b->m_accumulators[i];
                    pixel = b->m_pixels[i];
                }
            }
        d.accumulator = best;
        d.pixel = pixel;
    });
    return d;
}

class DpxLive : public LiveModeTest {
protected:
    void Run(const Body& body, int menuItem = kModeMenuItem)
    {
        RunMode<DPX_cont>(menuItem, [](CVKAHXTDlg& w) { return Dpx(w)->PointCount() > 0; }, body);
    }
    void RunSpectrogram(const std::function<void(CVKAHXTDlg&, CDialog&)>& body) { Run(body, Spectrogram::kModeId); }

    // Waits for images built from at least `results` further results.
    void WaitForImages(CVKAHXTDlg& window, int results)
    {
        const int sent = dsp->ResultsSent();
        EXPECT_TRUE(Pump([&] { return dsp->ResultsSent() >= sent + results; }, 15000));
        const uint32_t redraws = window.RedrawsRequested();
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > redraws + 1; }));
    }
};

TEST_F(DpxLive, TheImageHoldsTheInstrumentsSignalsByHowOftenTheyWereThere)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DPX_cont& mode = *Dpx(window);
        const auto starts = Starts(*dsp);
        ASSERT_FALSE(starts.empty());
        const std::vector<uint8_t>& start = starts.back();
        EXPECT_EQ(start[2], DPX_cont::kModeId);
        EXPECT_EQ(ReadU32(&start[4]) & 0x1FF, 1u) << "averaging 1";
        // The graph width in points goes to the instrument, which sends as many.
        const int width = mode.MainGraph().Width();
        EXPECT_EQ(int(ReadU32(&start[28]) & 0x7FF), width);
        EXPECT_EQ(mode.PointCount(), width);
        EXPECT_EQ(mode.TraceCount(), sim::kDensityTracesPerResult);
        EXPECT_EQ(mode.GetModeName(), "DPXC");
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Color Scale: 5");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Peak Envelope\nOff");
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Persistence: 5");
        for (int key : {121, 122})
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;

        // A few images: the carrier is in every trace, the burst in one of ten, the hop
        // in one of four; above the carrier there is nothing.
        WaitForImages(window, 24);
        const Density carrier = At(mode, sim::kDensityCarrierAt, sim::kDensityCarrierDbm);
        const Density burst = At(mode, sim::kDensityBurstAt, sim::kDensityBurstDbm);
        const Density hop = At(mode, sim::kDensityHopsAt[0], sim::kDensityHopDbm);
        const Density empty = At(mode, sim::kDensityBurstAt, sim::kDensityCarrierDbm);
        EXPECT_GT(carrier.accumulator, hop.accumulator);
        EXPECT_GT(hop.accumulator, burst.accumulator);
        EXPECT_GT(burst.accumulator, 0);
        EXPECT_EQ(empty.accumulator, 0);
        EXPECT_NE(carrier.pixel, burst.pixel);

        // Key 117: a colour scale of 7 resets the image at the next paint; the same value
        // again changes nothing.
        steps.push_back(Type("7"));
        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Color Scale: 7");
        EXPECT_EQ(mode.ColourScale(), 7);
        EXPECT_TRUE(Pump([&] { return mode.PendingResets() == 0; }));
        steps.push_back(Type("7"));
        d.ClickDlgItem(117);
        EXPECT_EQ(mode.PendingResets(), 0);
        // Key 119 and key 118.
        steps.push_back(Type("3"));
        d.ClickDlgItem(119);
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Persistence: 3");
        d.ClickDlgItem(118);
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Peak Envelope\nON");
        EXPECT_TRUE(mode.PeakHold());

        // Key 116: the four RBW choices of the fast column; another one restarts the
        // measurement with its code.
        const auto items = mode.DpxRbwItems();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_NE(items[0].find(" kHz"), std::string::npos) << items[0];
        const uint32_t code = window.Packet().SetupSetting(SpectrumSetup::kRbwCode);
        const int choice = code == 3 ? 2 : 1;
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(choice));
        d.ClickDlgItem(116);
        EXPECT_TRUE(Pump([&] { return Starts(*dsp).size() > starts.size(); }));
        const auto restarts = Starts(*dsp);
        EXPECT_EQ(ReadU32(&restarts.back()[24]) >> 28, uint32_t(2 * choice + 1));
    });
}

TEST_F(DpxLive, PictureInBothSchemesShowsTheDensities)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DPX_cont& mode = *Dpx(window);
        WaitForImages(window, 16);
        const CRect graph = mode.MainGraph();
        int rows = 0;
        mode.WithBitmap([&](DensityBitmap* b) { rows = b ? b->m_rows : 0; });
        ASSERT_GT(rows, 0);
        // Row 0 of the image is its bottom line, drawn at the graph's top plus rows - 1.
        const auto yOf = [&](int row) { return graph.top + rows - 1 - row; };
        for (const char* scheme : {"dark", "bright"}) {
            SCOPED_TRACE(scheme);
            const bool bright = std::string(scheme) == "bright";
            if (bright) {
                // As the More menu's scheme item does.
                window.ToggleColorScheme();
                g_pixelBackground = 0xFFFF;
                WaitForImages(window, 16);
            }
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("dpx_") + scheme);
            const QRgb background = bright ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            // Where no signal ever was: around the burst's column at the carrier's level
            // (a grid line may cross it).
            const Density empty = At(mode, sim::kDensityBurstAt, sim::kDensityCarrierDbm);
            int backgroundPixels = 0;
            for (int row = empty.row - 5; row <= empty.row + 5; ++row)
                backgroundPixels += picture.pixel(graph.left + empty.column, yOf(row)) == background;
            EXPECT_GE(backgroundPixels, 8);
            // The carrier, there in every trace, is drawn in the palette's red end below
            // its level; the hop, there in one trace of four, is not.
            const auto reddest = [&](double fraction, float dbm) {
                const Density at = At(mode, fraction, dbm);
                int best = 0;
                for (int row = at.row - 40; row <= at.row + 5; ++row)
                    for (int column = at.column - 2; column <= at.column + 2; ++column) {
                        const QRgb p = picture.pixel(graph.left + column, yOf(row));
                        best = std::max(best, qRed(p) - qGreen(p) - qBlue(p));
                    }
                return best;
            };
            EXPECT_GT(reddest(sim::kDensityCarrierAt, sim::kDensityCarrierDbm), 100);
            EXPECT_LT(reddest(sim::kDensityHopsAt[0], sim::kDensityHopDbm), 100);
        }
        window.ToggleColorScheme();
        g_pixelBackground = 0;
    });
}
TEST_F(DpxLive, TheSpectrogramScrollsTheInstrumentsTracesAndSendsItsPersistency)
{
    RunSpectrogram([&](CVKAHXTDlg& window, CDialog& d) {
        auto* mode = dynamic_cast<Spectrogram*>(window.Mode());
        ASSERT_NE(mode, nullptr);
        const auto starts = Starts(*dsp);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], Spectrogram::kModeId);
        EXPECT_EQ(mode->TraceCount(), 1);
        EXPECT_EQ(mode->PointCount(), mode->MainGraph().Width());
        EXPECT_EQ(mode->GetModeName(), "SPG");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "N/A");
        for (int key : {111, 118, 121, 122})
            EXPECT_FALSE(d.GetDlgItem(key)->IsWindowEnabled()) << key;

        // Key 119: persistency 9 goes into setup word 3 bits 19-22 with command 5; the
        // other bits of the word stay. A cancelled keypad sends nothing.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const uint32_t word3 = window.Packet().U32(36);
        steps.push_back(Type("9"));
        d.ClickDlgItem(119);
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Persistence: 9");
        std::vector<uint8_t> applied;
        EXPECT_TRUE(Pump([&] {
            for (auto& c : CommandsReceived(*dsp))
                if (c[1] == CommandCode::kApplySetup)
                    applied = c;
            return !applied.empty();
        }));
        if (!applied.empty()) {
            EXPECT_EQ((ReadU32(&applied[36]) >> 19) & 0xF, 9u);
            EXPECT_EQ(ReadU32(&applied[36]) & ~(0xFu << 19), word3 & ~(0xFu << 19));
        }
        const size_t commands = CommandsReceived(*dsp).size();
        steps.push_back([](CDialog& keypad) {
            keypad.ClickDlgItem(IDCANCEL);
            return IDCANCEL;
        });
        d.ClickDlgItem(119);
        Pump([] { return false; }, 300);
        EXPECT_EQ(CommandsReceived(*dsp).size(), commands) << "a cancelled keypad sends nothing";

        // The waterfall: the carrier's column is coloured in many rows of the upper part,
        // and the sweeping tone's row moves across.
        WaitForImages(window, 40);
        const CRect graph = mode->MainGraph();
        int rows = 0, traceRows = 0, columns = 0;
        mode->WithBitmap([&](DensityBitmap* b) {
            rows = b->m_rows;
            traceRows = b->m_traceRows;
            columns = b->m_columns;
        });
        ASSERT_GT(rows, traceRows);
        for (const char* scheme : {"dark", "bright"}) {
            SCOPED_TRACE(scheme);
            const bool bright = std::string(scheme) == "bright";
            if (bright) {
                window.ToggleColorScheme(); // as the More menu's scheme item does
                g_pixelBackground = 0xFFFF;
                WaitForImages(window, 25); // the waterfall starts anew on the new background
            }
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("spectrogram_") + scheme);
            const QRgb background = bright ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            const int carrierX = graph.left + int(std::lround(sim::kSpectrogramCarrierAt * (columns - 1)));
            // The newest waterfall row lies just above the live trace's part.
            const int newestY = graph.top + rows - 1 - traceRows - 1;
            int colouredRows = 0;
            for (int y = newestY - 20; y <= newestY; ++y) {
                bool coloured = false;
                for (int dx = -1; dx <= 1; ++dx)
                    coloured |= picture.pixel(carrierX + dx, y) != background && picture.pixel(carrierX + dx, y) != qRgb(66, 66, 66);
                colouredRows += coloured;
            }
            EXPECT_GE(colouredRows, 18) << "the carrier in every row of the waterfall";
            // Beside the carrier a waterfall row shows the noise's colour, not the carrier's.
            EXPECT_NE(picture.pixel(carrierX, newestY - 5), picture.pixel(graph.left + 5, newestY - 5));
            // The live trace's labels: 0 at the top of its four divisions.
            int labelPixels = 0;
            const int labelTop = graph.top + (graph.Height() * 6) / 10 - 20;
            for (int y = labelTop; y < labelTop + 30; ++y)
                for (int x = graph.left - 40; x < graph.left - 4; ++x)
                    labelPixels += picture.pixel(x, y) != background;
            EXPECT_GT(labelPixels, 10);
        }
        ExpectShownIsWholeRepaint(window, "spectrogram_bright");
        window.ToggleColorScheme();
        g_pixelBackground = 0;
    });
}

// The linear display (key 108's "Toggle dB and linear scale") of each density mode: the
// instrument then sends the amplitude in percent of its -20 dBm full scale times the
// display gain, so the decoded trace holds the carrier at its percent over a noise on 0,
// and the image shows the carrier standing up from the bottom at that height.
TEST_F(DpxLive, TheLinearDisplayShowsTheCarrierAboveZero)
{
    struct Case {
        const char* name;
        int menuItem;
    } const cases[] = {{"dpx_linear", DPX_cont::kModeId}, {"dpx_block_linear", 3}, {"spectrogram_linear", Spectrogram::kModeId}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(
            [&](CVKAHXTDlg& window, CDialog& d) {
                DPX_cont& mode = *Dpx(window);
                EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
                steps.push_back(Pick(1));
                d.ClickDlgItem(108);
                EXPECT_TRUE(Pump([&] { return window.Packet().Setting(Settings::kDisplayMode) == 1; }));
                EXPECT_NE(mode.GetStatusText().find("Amplitude(%)"), std::string::npos) << mode.GetStatusText();
                WaitForImages(window, 12);

                const uint32_t gain = window.Packet().Setting(Settings::kDigitalGain);
                const double carrier =
                    std::min(100.0, 100.0 * std::pow(10.0, (sim::kDensityCarrierDbm - sim::kDensityTop) / 20.0) *
                                        std::max(1u, gain) / 4.0);
                const int points = mode.PointCount();
                const int carrierPoint = int(std::lround(sim::kDensityCarrierAt * (points - 1)));
                EXPECT_TRUE(Pump([&] {
                    const auto& v = mode.DecodedValues();
                    return int(v.size()) >= points && std::abs(v[size_t(carrierPoint)] * 0.01 - carrier) < 0.5;
                })) << "the carrier reads " << mode.DecodedValues()[size_t(carrierPoint)] * 0.01 << ", expected " << carrier;
                EXPECT_NEAR(mode.DecodedValues()[size_t(points / 20)] * 0.01, 0.0, 0.5) << "the noise lies on 0";

                const uint32_t redraws = window.RedrawsRequested();
                EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > redraws + 1; }));
                const QImage picture = GrabImage(d.Widget());
                SavePicture(picture, c.name);
                int rows = 0, traceRows = 0, columns = 0;
                mode.WithBitmap([&](DensityBitmap* b) {
                    rows = b ? b->m_rows : 0;
                    traceRows = b ? b->m_traceRows : 0;
                    columns = b ? b->m_columns : 0;
                });
                ASSERT_GT(traceRows, 10);
                const CRect graph = mode.MainGraph();
                const QRgb background = qRgb(0, 0, 0), grid = qRgb(66, 66, 66);
                // The highest coloured row of the trace part in the carrier's column.
                const int column = int(std::lround(sim::kDensityCarrierAt * (columns - 1)));
                int highest = -1;
                for (int row = traceRows - 1; row >= 0 && highest < 0; --row)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const QRgb p = picture.pixel(graph.left + column + dc, graph.top + rows - 1 - row);
                        if (p != background && p != grid)
                            highest = row;
                    }
                const double range = g_levelScale.load() * 10.0;
                const int expected = int(traceRows * std::min(carrier, range) / range);
                EXPECT_NEAR(highest, std::min(expected, traceRows - 2), 3);
                EXPECT_GT(highest, traceRows / 10) << "the carrier stands above 0";
            },
            c.menuItem);
    }
}
} // namespace

// The instrument asks for the spectrogram with a setup of its own: the mode starts with
// it (the span and the persistency shown are those it sent, and its start carries them)
// instead of the continuous display's stored setup.
TEST_F(DpxLive, APushedSpectrogramSetupIsTheOneShownAndStarted)
{
    LiveModeTest::Run([&](CVKAHXTDlg& window, CDialog& d) {
        // Span index 4, the fast column's first RBW, persistency 7, as the simulator's
        // "--push-mode 4" hands it over (mode byte, three spare bytes, 64 setup bytes).
        std::vector<uint8_t> push(4 + 64, 0);
        push[0] = Spectrogram::kModeId;
        WriteU32(&push[4], 4u | 1u << 28);
        WriteU32(&push[8], 1u << 11 | 1000u << 21);
        WriteU32(&push[12], 13);
        WriteU32(&push[16], 7u << 19);
        const size_t starts = Starts(*dsp).size();
        dsp->SendRaw(dsp->MakeReply(0xF5, push));
        EXPECT_TRUE(Pump([&] {
            return dynamic_cast<Spectrogram*>(window.Mode()) != nullptr && window.Measuring() &&
                   Dpx(window)->PointCount() > 0;
        }, 15000));
        ASSERT_NE(dynamic_cast<Spectrogram*>(window.Mode()), nullptr);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->GetWindowText() == "Span\n10 MHz"; }))
            << d.GetDlgItem(115)->GetWindowText();
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Persistence: 7");
        EXPECT_EQ(Dpx(window)->Persistence(), 7);
        const auto all = Starts(*dsp);
        ASSERT_GT(all.size(), starts);
        const std::vector<uint8_t>& start = all.back();
        EXPECT_EQ(start[2], Spectrogram::kModeId);
        EXPECT_EQ(ReadU32(&start[24]) & 0xF, 4u) << "span index";
        EXPECT_EQ((ReadU32(&start[36]) >> 19) & 0xF, 7u) << "persistency";

        // Pushed again while the spectrogram runs: the mode restarts with the new setup.
        WriteU32(&push[4], 3u | 1u << 28);
        WriteU32(&push[16], 3u << 19);
        const size_t before = Starts(*dsp).size();
        dsp->SendRaw(dsp->MakeReply(0xF5, push));
        EXPECT_TRUE(Pump([&] { return Starts(*dsp).size() > before && window.Measuring(); }, 15000));
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(119)->GetWindowText() == "Persistence: 3"; }))
            << d.GetDlgItem(119)->GetWindowText();
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(115)->GetWindowText() == "Span\n20 MHz"; }))
            << d.GetDlgItem(115)->GetWindowText();
        EXPECT_EQ((ReadU32(&Starts(*dsp).back()[36]) >> 19) & 0xF, 3u);
    });
}
