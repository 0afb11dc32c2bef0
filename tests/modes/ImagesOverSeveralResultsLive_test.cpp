// Pictures that fill over several results, in the operator's window against the simulated
// DSP: a result added to a density image that it does not end is taken, not refused. Over
// 20 s the status line never says that results were refused, and the images are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "modes/spectrum/DPX_block.h"
#include "modes/spectrum/DPX_cont.h"
#include "platform/ByteOrder.h"
#include "resources/StringTable.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"

namespace {
constexpr int kWatchMs = 20000;
constexpr int kResultsRefusedText = 5196;
constexpr size_t kSetupBlockWord = 8;     // setup word 2: bits 8-17 the block length (10 ms)
constexpr size_t kSetupLongestBlock = 16; // u16: the longest block the instrument allows
constexpr uint32_t kLongBlock = 512;      // 5120 ms

struct Case {
    const char* name;
    uint8_t tracesPerResult; // as the simulated instrument sends them
    uint8_t mode;
    uint32_t blockLength;    // pushed by the instrument with its setup (10 ms); 0: picked from the menu
    uint32_t images;         // at least this many drawn over the watch
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ImagesOverSeveralResultsLive : public LiveModeTest, public ::testing::WithParamInterface<Case> {};

// The mode as the instrument asks for it, with the setup the mode has stored and a block
// length the operator's menu would not offer beyond the instrument's longest: the
// simulator's --push-mode 3 --push-setup.
void PushBlockSetup(sim::DspSimulator& dsp, uint8_t mode, uint32_t blockLength)
{
    std::vector<uint8_t> setup = TestBase::StoredModeSettings(InstrumentVariant::kVka, mode);
    setup.resize(64, 0);
    WriteU16(&setup[kSetupLongestBlock], 1023);
    const uint32_t word2 = ReadU32(&setup[kSetupBlockWord]);
    WriteU32(&setup[kSetupBlockWord], (word2 & ~(0x3FFu << 8)) | blockLength << 8);
    std::vector<uint8_t> push(4 + setup.size(), 0); // the mode, three spare bytes, the setup
    push[0] = mode;
    std::copy(setup.begin(), setup.end(), push.begin() + 4);
    dsp.SendRaw(dsp.MakeReply(0xF5, push));
}
} // namespace

TEST_P(ImagesOverSeveralResultsLive, NoResultIsCalledRefusedAndTheImagesAreDrawn)
{
    const Case c = GetParam();
    dsp->SetDensityTracesPerResult(c.tracesPerResult);
    Run([&](CVKAHXTDlg& window, CDialog&) {
        auto running = [&] {
            return window.Mode() != nullptr && window.Packet().ModeId() == c.mode && window.Measuring() &&
                   window.Mode()->TraceCount() == c.tracesPerResult;
        };
        if (c.blockLength != 0) {
            PushBlockSetup(*dsp, c.mode, c.blockLength);
            ASSERT_TRUE(Pump(running, 15000)) << window.StatusText();
            const auto starts = CommandsWithCode(*dsp, CommandCode::kStart);
            ASSERT_FALSE(starts.empty());
            EXPECT_EQ((ReadU32(&starts.back()[24 + kSetupBlockWord]) >> 8) & 0x3FF, c.blockLength);
        } else {
            ASSERT_TRUE(ChooseMode(window, c.mode, running));
        }

        const std::string refusal = LoadUiString(kResultsRefusedText);
        std::set<std::string> texts;
        const int resultsBefore = dsp->ResultsSent();
        uint32_t seen = window.RedrawsRequested(), images = 0;
        Pump(
            [&] {
                texts.insert(window.StatusText());
                const uint32_t now = window.RedrawsRequested();
                images += now >= seen ? now - seen : now; // a run start counts from 0 again
                seen = now;
                return false;
            },
            kWatchMs);
        EXPECT_EQ(texts.count(refusal), 0u) << "over " << dsp->ResultsSent() - resultsBefore << " results";
        EXPECT_GE(images, c.images);
        EXPECT_TRUE(running()) << "the same run all along";
        EXPECT_EQ(window.StatusText(), "Running");
    });
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ImagesOverSeveralResultsLive,
    ::testing::Values(
        // 64 traces an image at 20 results a second: an image every 3.2 s.
        Case{"ContinuousOneTraceAResult", 1, DPX_cont::kModeId, 0, 4},
        // An image at the start of each block: every 5.12 s.
        Case{"BlockOf5120ms", 8, DPX_block::kModeId, kLongBlock, 3},
        Case{"BlockOf5120msOneTraceAResult", 1, DPX_block::kModeId, kLongBlock, 3}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
