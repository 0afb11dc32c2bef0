// The frequency key of the operator's window against the simulated DSP: a typed value and
// a band channel reach the instrument as command 8, and the key shows the frequency the
// instrument took over.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "app/CVKAHXTDlg.h"
#include "core/BandSelection.h"
#include "core/CommandCode.h"
#include "modes/ModeFactories.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/core/FrequencyKeypadSteps.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// The arguments of the command-8 datagrams the instrument received.
std::vector<uint32_t> FrequencyCommands(const sim::DspSimulator& dsp)
{
    std::vector<uint32_t> arguments;
    for (const auto& c : CommandsReceived(dsp))
        if (c[1] == CommandCode::kCenterFrequency)
            arguments.push_back(ReadU32(&c[152]));
    return arguments;
}

// Bits 29-31 of settings word w4 in the last command-8 datagram: 1 asks the instrument
// to switch to the other duplex kind.
uint32_t LastDuplexRequest(const sim::DspSimulator& dsp)
{
    uint32_t request = 0;
    for (const auto& c : CommandsReceived(dsp))
        if (c[1] == CommandCode::kCenterFrequency)
            request = ReadU32(&c[4 + 16]) >> 29;
    return request;
}
} // namespace

class FrequencyKeyLive : public LiveModeTest {};

TEST_F(FrequencyKeyLive, NewCentreFrequencyReachesTheInstrumentAndTheKey)
{
    g_bandSelection = kBandSelectionNone;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        CWnd* key = d.GetDlgItem(114);
        EXPECT_EQ(key->GetWindowText(), "Frequency\n875.0000 MHz");

        struct Click {
            std::vector<DialogStep> steps;
            uint32_t argument;
            const char* caption;
            uint32_t duplexRequest = 0; // sent with the frequency
        } const clicks[] = {
            {{Keys("1842.5=")}, 1842500, "Frequency\n1842.5000 MHz"},
            {{Keys("2412.0005=")}, 5u << 28 | 2412000, "Frequency\n2412.0005 MHz"},
            {{Keys("B"), Pick(1), Pick(0)}, 2140000, "Frequency\n2140.0000 MHz\nB1, ch=300"},
            {{Keys("H"), Keys("0=")}, 2110000, "Frequency\n2110.0000 MHz\nB1, ch=0"},
            // Back to plain entry: the band line goes at once, nothing is sent.
            {{Keys("B"), Pick(0)}, 2110000, "Frequency\n2110.0000 MHz"},
            {{Keys("9000=")}, 6000000, "Frequency\n6000.0000 MHz"}, // the instrument's top
            {{Keys("B"), Pick(3), Pick(7)}, 2350000, "Frequency\n2350.0000 MHz\nB40, ch=39150", 1},
            {{Keys("B"), Pick(1), Pick(0)}, 2140000, "Frequency\n2140.0000 MHz\nB1, ch=300"},
        };
        for (const Click& c : clicks) {
            SCOPED_TRACE(c.caption);
            steps.assign(c.steps.begin(), c.steps.end());
            // A key may be pressed only while no earlier command waits.
            EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
            EXPECT_TRUE(d.ClickDlgItem(114));
            EXPECT_TRUE(steps.empty());
            EXPECT_TRUE(Pump([&] { return key->GetWindowText() == c.caption; })) << key->GetWindowText();
            EXPECT_EQ(window.Echo().Get(Settings::kCenterFrequencyKhz), c.argument & 0x0FFFFFFF);
            EXPECT_TRUE(Pump([&] { return !FrequencyCommands(*dsp).empty(); }));
            EXPECT_EQ(FrequencyCommands(*dsp).back(), c.argument);
            EXPECT_EQ(LastDuplexRequest(*dsp), c.duplexRequest);
        }
        EXPECT_EQ(FrequencyCommands(*dsp).size(), 7u) << "once per new frequency";
    });
    g_bandSelection = kBandSelectionNone;
    g_bandChannelOffset = 0;
}
