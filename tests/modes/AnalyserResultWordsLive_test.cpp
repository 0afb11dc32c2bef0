// The analyser in the operator's window against an instrument that announces no extra
// words: its results begin with their level window, whose bits are no record state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CVKAHXTDlg.h"
#include "app/StatusLine.h"
#include "core/RecordReplaySource.h"
#include "core/TestBase.h"
#include "tests/modes/FedResults.h"

namespace {
using AnalyserResultWordsLive = FedLiveModeTest;
} // namespace

// A top level of -23.7 dB has "replaying" in its low bits and 12696985 above them: taken
// for the record word, the status line would read "Replaying: 12696985" and the
// measurement keys would rest. Result after result, neither happens.
TEST_F(AnalyserResultWordsLive, AResultWithoutExtraWordsReportsNoRecordState)
{
    SetAlter([](std::vector<uint8_t>& reply) {
        if (reply.size() > 25 && reply[0] == Reply::kMarker && reply[3] == ReplyType::kDeviceInfoWithSetup)
            reply[25] = 0; // the start's answer announces no extra words
    });
    results->SetMaker([](const FedResults::Geometry& g) { return FedResults::Trace(g, -23.7f, -123.7f); });
    Run([&](CVKAHXTDlg& window, CDialog&) {
        const auto* source = dynamic_cast<const RecordReplaySource*>(window.Mode());
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(window.Packet().ModeId(), 0) << "the analyser runs";
        auto statusLine = [&] { return StatusLineText(window.CurrentStatusLineInputs(window.Echo())); };
        const uint32_t redraws = window.RedrawsRequested();
        for (uint32_t more = 1; more <= 5; ++more) {
            ASSERT_TRUE(Pump([&] { return window.RedrawsRequested() >= redraws + more; })) << "results were refused";
            EXPECT_EQ(source->RecordState(), 0u);
            EXPECT_EQ(source->RecordIndex(), 0u);
            EXPECT_EQ(statusLine().find("Replaying"), std::string::npos) << statusLine();
            EXPECT_EQ(statusLine().find("Recording"), std::string::npos) << statusLine();
        }
        for (int key : {107, 111, 114, 119, IDOK})
            EXPECT_TRUE(window.GetDlgItem(key)->IsWindowEnabled()) << key;
        EXPECT_EQ(window.StatusText(), "Running");
    });
}
