// The block density mode in the operator's window against the simulated DSP: chosen from
// the mode menu, its block length and automatic capture keys reach the instrument, every
// end of block the instrument marks is kept as a screen capture, an IQ capture run brings
// the instrument's IQ blocks into files and ends by itself when the folder is full, and
// the picture in both colour schemes shows the block's image.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/GlobalSettings.h"
#include "core/ToolKeyHooks.h"
#include "modes/ModeFactories.h"
#include "modes/spectrum/DPX_block.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "resources/UiGlobals.h"
#include "sim/BlockDensityModel.h"
#include "sim/DensityModel.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t kIntervalByte = 24 + 18, kKindByte = 24 + 19, kSetupWord2 = 24 + 8;

int FilesEndingIn(const fs::path& dir, const std::string& extension)
{
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        n += e.is_regular_file() && e.path().extension() == extension;
    return n;
}

// At least `count` IQ files under the folder, every one of them holding a whole block: the
// writer creates a file before it fills it.
bool WholeIqFiles(const fs::path& dir, int count)
{
    int whole = 0;
    std::error_code error;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() != ".iqr")
            continue;
        if (fs::file_size(e.path(), error) != g_iqBlockSize.load() || error)
            return false;
        ++whole;
    }
    return whole >= count;
}

DPX_block* Block(CVKAHXTDlg& window) { return dynamic_cast<DPX_block*>(window.Mode()); }

// A list step that records which of the first `count` items can be chosen, then cancels.
DialogStep ReadEnabled(std::vector<bool>& enabled, int count)
{
    return [&enabled, count](CDialog& d) {
        for (int i = 0; i < count; ++i)
            enabled.push_back(d.GetDlgItem(kSelectionFirstKeyId + i)->IsWindowEnabled());
        d.ClickDlgItem(IDCANCEL);
        return IDCANCEL;
    };
}

class DpxBlockLive : public LiveModeTest {
protected:
    void SetUp() override
    {
        LiveModeTest::SetUp();
        dsp->SetAutoCaptureSecond(40); // a 10 s interval lasts 0.4 s
    }

    void Run(const Body& body)
    {
        RunMode<DPX_block>(DPX_block::kModeId, [](CVKAHXTDlg& w) { return Block(w)->PointCount() > 0; }, body);
    }
    // The last setup command that reached the instrument after `before` of them.
    std::vector<uint8_t> NextApply(size_t before)
    {
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kApplySetup).size() > before; }));
        const auto applied = CommandsWithCode(*dsp, CommandCode::kApplySetup);
        return applied.size() > before ? applied.back() : std::vector<uint8_t>(168, 0xEE);
    }
};

TEST(DpxBlockLengths, TheListDoublesUpToTheLongestAllowed)
{
    struct Case {
        uint32_t longest;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {}},
        {2, {"10 ms", "20 ms"}},
        {6, {"10 ms", "20 ms", "40 ms", "60 ms"}},
        {8, {"10 ms", "20 ms", "40 ms", "80 ms"}},
        {50, {"10 ms", "20 ms", "40 ms", "80 ms", "160 ms", "320 ms", "500 ms"}},
        // Ten doublings fill the list; the field holds no more than 1023.
        {60000, {"10 ms", "20 ms", "40 ms", "80 ms", "160 ms", "320 ms", "640 ms", "1280 ms", "2560 ms", "5120 ms"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DPX_block::BlockLengthItems(c.longest), c.items) << c.longest;
}

TEST_F(DpxBlockLive, BlockLengthAndScreenCapturesAtTheInstrumentsEndsOfBlock)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DPX_block& mode = *Block(window);
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.back()[2], DPX_block::kModeId);
        EXPECT_EQ(mode.GetModeName(), "DPXB");
        EXPECT_EQ(mode.TraceCount(), sim::kDensityTracesPerResult);
        EXPECT_EQ(mode.GetStatusText(), "Block DPX: dBm vs MHz");
        // A setup without a length starts with 20 ms blocks.
        EXPECT_EQ((ReadU32(&starts.back()[kSetupWord2]) >> 8) & 0x3FF, 2u);
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Block Length\n20 ms");
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Auto Log\nOff");
        EXPECT_EQ(d.GetDlgItem(118)->GetWindowText(), "Peak Envelope\nON");
        mode.WithBitmap([](DensityBitmap* b) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->m_kind, kDensityBlock);
        });

        // Key 119: the instrument allows 500 ms; 80 ms (the fourth item) restarts with it.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(3));
        d.ClickDlgItem(119);
        EXPECT_EQ(d.GetDlgItem(119)->GetWindowText(), "Block Length\n80 ms");
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > starts.size(); }));
        EXPECT_EQ((ReadU32(&CommandsWithCode(*dsp, CommandCode::kStart).back()[kSetupWord2]) >> 8) & 0x3FF, 8u)
            << "the chosen length survives the restart";
        EXPECT_TRUE(Pump([&] { return window.Measuring(); }));

        // No end of block without an automatic capture: no screen capture either.
        Pump([] { return false; }, 600);
        EXPECT_EQ(FilesEndingIn(dir.Path(), ".png"), 0);

        // Key 117: screen captures every 10 s go to the instrument with command 5.
        const size_t applied = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(1));
        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Auto Scr\n10");
        const auto on = NextApply(applied);
        EXPECT_EQ(on[kIntervalByte], 10);
        EXPECT_EQ(on[kKindByte], DPX_block::kAutoScreen);
        // The instrument's ends of block become screen captures of the running window.
        EXPECT_TRUE(Pump([&] { return FilesEndingIn(dir.Path(), ".png") >= 2; }, 15000));
        EXPECT_EQ(FilesEndingIn(dir.Path(), ".iqr"), 0);

        // While it runs, the list offers only to turn it off; then the instrument is told.
        std::vector<bool> enabled;
        steps.push_back(ReadEnabled(enabled, 8));
        d.ClickDlgItem(117);
        EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false, false, false, false, false}));
        const size_t before = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(0));
        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Auto Log\nOff");
        EXPECT_EQ(NextApply(before)[kKindByte], DPX_block::kAutoOff);
        enabled.clear();
        steps.push_back(ReadEnabled(enabled, 8));
        d.ClickDlgItem(117);
        EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true, true, true, true, true}));
    });
}

// Key 116 reads the fast column's power of two from its own bits of setup word 2, beside
// the block length: the list and the caption are the continuous display's, and a choice
// goes out with the block length and the power of two as they were.
TEST_F(DpxBlockLive, TheRbwKeyReadsItsOwnBitsBesideTheBlockLength)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DPX_block& mode = *Block(window);
        const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(ReadU32(&starts.back()[kSetupWord2]), 13u | 2u << 8) << "power of two 13, 20 ms blocks";
        EXPECT_EQ(d.GetDlgItem(116)->GetWindowText(), "RBW\n122.070 kHz");
        const std::vector<std::string> items = {"122.0703 kHz", "61.0352 kHz", "30.5176 kHz", "15.2588 kHz"};
        EXPECT_EQ(mode.DpxRbwItems(), items);

        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(1));
        d.ClickDlgItem(116);
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists.back(), items);
        Restarted(starts.size());
        const auto restart = CommandsWithCode(*dsp, CommandCode::kStart).back();
        EXPECT_EQ(ReadU32(&restart[24]) >> 28, 3u) << "the second fast choice";
        EXPECT_EQ(ReadU32(&restart[kSetupWord2]), 13u | 2u << 8);
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(116)->GetWindowText() == "RBW\n61.035 kHz"; }))
            << d.GetDlgItem(116)->GetWindowText();
    });
}

TEST_F(DpxBlockLive, AnIqCaptureRunWritesTheInstrumentsBlocksAndEndsWhenTheFolderIsFull)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // Room for two IQ blocks: the run ends by itself after two.
        uint32_t askedUnit = 0;
        g_toolKeyHooks.getOutputFolder = [&](uint32_t unitBytes, uint8_t flags, uint32_t* freeUnits) {
            askedUnit = unitBytes;
            EXPECT_EQ(flags, CaptureFolderFlag::kUsbDriveOrResults);
            if (freeUnits)
                *freeUnits = 2;
            return std::string("results\\");
        };
        const size_t applied = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(4));
        d.ClickDlgItem(117);
        EXPECT_EQ(askedUnit, g_iqBlockSize.load());
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Auto IQ\n20");
        const auto on = NextApply(applied);
        EXPECT_EQ(on[kIntervalByte], 20);
        EXPECT_EQ(on[kKindByte], DPX_block::kAutoIqAndScreen);

        // Two ends of block: two IQ files and two screen captures, then the key reads
        // off again and the instrument is told to stop.
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(117)->GetWindowText() == "Auto Log\nOff"; }, 20000));
        // The key turns at once; the command that tells the instrument may still be on
        // its way.
        EXPECT_TRUE(Pump([&] {
            const auto off = CommandsWithCode(*dsp, CommandCode::kApplySetup).back();
            return off[kIntervalByte] == 0 && off[kKindByte] == 0;
        }));
        EXPECT_EQ(Block(window)->RemainingCaptures(), 0);
        EXPECT_TRUE(Pump([&] { return WholeIqFiles(dir.Path(), 2) && FilesEndingIn(dir.Path(), ".png") >= 2; }, 15000));
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
            if (e.path().extension() == ".iqr") {
                EXPECT_EQ(fs::file_size(e.path()), g_iqBlockSize.load()) << e.path();
            }
        }

        // No folder: nothing changes and nothing is sent.
        g_toolKeyHooks.getOutputFolder = [](uint32_t, uint8_t, uint32_t*) { return std::string(); };
        const size_t before = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        steps.push_back(Pick(5));
        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Auto Log\nOff");
        EXPECT_EQ(Block(window)->AutoKind(), DPX_block::kAutoOff);
        Pump([] { return false; }, 300);
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kApplySetup).size(), before);
    });
}

// The operator's drive: the automatic IQ blocks and the screen captures of their blocks
// both land on it, under the capture names, with the instrument's bytes; nothing goes to
// the results folder.
TEST_F(DpxBlockLive, AutomaticCapturesLandOnTheOperatorsDrive)
{
    TempDir usb;
    SetDriveRootsForTesting({{'E', usb.Path().string(), true}});
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // The block-length key restarts the run first: the folder must outlive a restart.
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        const size_t applied = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        steps.push_back(Pick(4));
        d.ClickDlgItem(117);
        EXPECT_EQ(d.GetDlgItem(117)->GetWindowText(), "Auto IQ\n20");
        EXPECT_EQ(NextApply(applied)[kKindByte], DPX_block::kAutoIqAndScreen);
        const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(2));
        d.ClickDlgItem(119);
        EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > starts && window.Measuring(); }));
        EXPECT_EQ(CommandsWithCode(*dsp, CommandCode::kStart).back()[kKindByte], DPX_block::kAutoIqAndScreen)
            << "the run goes on capturing after the restart";

        EXPECT_TRUE(Pump([&] { return FilesEndingIn(usb.Path(), ".iqr") >= 2 && FilesEndingIn(usb.Path(), ".png") >= 2; },
                         20000));
        const size_t before = CommandsWithCode(*dsp, CommandCode::kApplySetup).size();
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(0));
        d.ClickDlgItem(117);
        EXPECT_EQ(NextApply(before)[kKindByte], DPX_block::kAutoOff);
        // The turn-off's exchange is over, a capture under way is written out and the
        // window has shown that its file handling is done (the window may close again).
        EXPECT_TRUE(Pump([&] {
            return window.Packet().Code() == 0 && !g_captureWriting.load() &&
                   WholeIqFiles(usb.Path(), 2);
        }, 15000));

        const auto sent = dsp->CapturesSent();
        std::set<std::vector<uint8_t>> blocks(sent.begin(), sent.end());
        const std::regex iqName(R"(IQraw\d{14}(_\d+)?\.iqr)");
        // A screen capture is named after the status key's text at that moment.
        const std::regex pictureName(R"([A-Za-z0-9._-]+_\d{14}(_\d+)?\.(png|bmp))");
        int iq = 0, pictures = 0;
        for (const auto& e : fs::directory_iterator(usb.Path())) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".iqr") {
                ++iq;
                EXPECT_TRUE(std::regex_match(name, iqName)) << name;
                std::ifstream in(e.path(), std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
                EXPECT_EQ(bytes.size(), size_t(g_iqBlockSize.load())) << name;
                EXPECT_TRUE(blocks.count(bytes)) << name << " holds bytes the instrument never sent";
            } else {
                pictures += e.path().extension() == ".png";
                EXPECT_TRUE(std::regex_match(name, pictureName)) << name;
            }
        }
        EXPECT_GE(iq, 2);
        EXPECT_LE(size_t(iq), sent.size());
        EXPECT_GE(pictures, 2);
        EXPECT_EQ(FilesEndingIn(dir.Path() / "results", ".iqr") + FilesEndingIn(dir.Path() / "results", ".png"), 0);
    });
    SetDriveRootsForTesting({});
}

TEST_F(DpxBlockLive, PictureInBothSchemesShowsTheBlocksImage)
{
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        DPX_block& mode = *Block(window);
        const int sent = dsp->ResultsSent();
        EXPECT_TRUE(Pump([&] { return dsp->ResultsSent() >= sent + 16; }, 15000));
        const CRect graph = mode.MainGraph();
        int rows = 0, columns = 0;
        mode.WithBitmap([&](DensityBitmap* b) {
            rows = b ? b->m_rows : 0;
            columns = b ? b->m_columns : 0;
        });
        ASSERT_GT(rows, 0);
        const int carrierX = graph.left + int(std::lround(sim::kDensityCarrierAt * (columns - 1)));
        const auto yOfLevel = [&](float dbm) {
            return graph.top + int((g_referenceLevel.load() - dbm) * rows / 100.0);
        };
        for (const char* scheme : {"dark", "bright"}) {
            SCOPED_TRACE(scheme);
            const bool bright = std::string(scheme) == "bright";
            if (bright) {
                window.ToggleColorScheme(); // the picture's colours follow the scheme
                EXPECT_EQ(g_pixelBackground.load(), 0xFFFF);
                const int now = dsp->ResultsSent();
                EXPECT_TRUE(Pump([&] { return dsp->ResultsSent() >= now + 16; }, 15000));
            }
            EXPECT_TRUE(Redrawn(window)); // the window has drawn what was sent
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, std::string("dpx_block_") + scheme);
            const QRgb background = bright ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            // The carrier, in every trace, is coloured at its level; above it, beside the
            // burst's column, nothing was ever there.
            int coloured = 0;
            for (int y = yOfLevel(sim::kDensityCarrierDbm) - 3; y <= yOfLevel(sim::kDensityCarrierDbm) + 3; ++y)
                for (int dx = -1; dx <= 1; ++dx)
                    coloured += picture.pixel(carrierX + dx, y) != background;
            EXPECT_GT(coloured, 0);
            const int emptyX = graph.left + int(std::lround(sim::kDensityBurstAt * (columns - 1))) + 20;
            int empty = 0;
            for (int y = yOfLevel(-25.0f) - 4; y <= yOfLevel(-25.0f) + 4; ++y)
                empty += picture.pixel(emptyX, y) == background;
            EXPECT_GE(empty, 7);
        }
        // The picture goes straight into the window over what it covers: nothing of the
        // kept layers or of an earlier image shows through.
        ExpectShownIsWholeRepaint(window, "dpx_block_bright");
        window.ToggleColorScheme();
        EXPECT_EQ(g_pixelBackground.load(), 0);
    });
}
} // namespace
