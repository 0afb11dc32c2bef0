/*
 * Runs the analyser mode against the simulated instrument over a real socket and a DspLink bound
 * to the fixture's packet. Each case resets the device info, starts its own simulator, and creates
 * and lays out the mode. It applies the case's centre, span and RBW before the start command, so
 * the acknowledgement reflects them. The reply header then sizes the link's and the mode's
 * buffers, and two results are drawn and echoed back before the peak is searched. The stop command
 * and closing the socket end each case.
 */
#include <functional>

#include "core/CommandCode.h"
#include "core/DspLink.h"
#include "platform/Clock.h"
#include "tests/core/FakeLinkWindow.h"
#include "tests/modes/SpanaSupport.h"
#include "tests/support/SimulatorFixture.h"

namespace {

// carrierPoint follows from the centre, the point count and the kHz-per-point ratio
// numerator/denominator. At 870000 kHz and 125 kHz per point, 875000 kHz lies 40 points above
// centre 200, giving 240. At 874990 kHz and 1/20 kHz (50 Hz), it lies 200 points above 500, giving
// 700.
struct LiveCase {
    const char* what;
    std::function<void(DspCommandPacket&)> setup; // after the mode's creation
    uint16_t points;
    uint32_t numerator, denominator;
    const char* rbwCaption;
    int carrierPoint; // where the 875 MHz continuous wave shows
};

// The analyser started on the simulated instrument: the start acknowledgement completes
// the setup with the point count, the results follow span, RBW and centre, and the
// instrument's continuous wave at 875 MHz shows at its level on the point the mode's
// spacing puts it.
TEST_F(SpanaTest, FindsTheInstrumentsCarrierAtItsFrequencyPoint)
{
    const LiveCase cases[] = {
        {"factory setup, 5 MHz below the carrier",
         [](DspCommandPacket& p) { p.SetSetting(Settings::kCenterFrequencyKhz, 870000); }, 400, 125, 1,
         "RBW\n125 kHz", 200 + 40},
        {"50 kHz span, 10 kHz below the carrier",
         [](DspCommandPacket& p) {
             p.SetSetting(Settings::kCenterFrequencyKhz, 874990);
             p.SetSetupSetting(SpectrumSetup::kSpanIndex, 13);
             p.SetSetupSetting(SpectrumSetup::kRbwCode, 0);
         },
         1000, 1, 20, "RBW\n50 Hz", 500 + 200},
        {"fast column on the carrier",
         [](DspCommandPacket& p) {
             // On the carrier the peak is the centre, 205 of 410 points, and 15625/128 kHz is
             // 122.0703125 kHz, the width the caption rounds.
             p.SetSetting(Settings::kCenterFrequencyKhz, 875000);
             p.SetSetupSetting(SpectrumSetup::kRbwCode, 1);
         },
         410, 15625, 128, "RBW\n122.070 kHz", 205},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_deviceInfo.Set(DeviceInfoBlock{});
        auto dsp = StartSimulator();
        SOCKET socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        ASSERT_NE(socket, INVALID_SOCKET);
        Create(InstrumentVariant::kVka);
        LayOutFrame(*mode);
        c.setup(packet);
        packet.SetSetting(Settings::kTraceRate, 50);
        FakeLinkWindow linkWindow;
        DspLink link(socket, packet, nullptr, &linkWindow);
        packet.SetCode(CommandCode::kStart);
        ASSERT_EQ(link.SendCommandWaitAck(), 0);
        packet.ClearCommand();

        const DspReplyHeader start = DspReplyHeader::Parse(link.ReceiveBuffer().data());
        EXPECT_EQ(start.traceCount, 1);
        EXPECT_EQ(start.extraWords, 2);
        ASSERT_EQ(start.pointCount, c.points);
        EXPECT_EQ(packet.SetupSetting(SpectrumSetup::kPointCount), c.points);
        link.AllocateResultBuffer(start.pointCount, start.traceCount, start.extraWords);
        mode->SetExtraWords(start.extraWords);
        ASSERT_GE(mode->AllocTraceBuffers(start.pointCount, start.traceCount, FrameGeometry::kX0, 0), 0);
        mode->OnMeasurementStart();
        EXPECT_EQ(mode->RatioNumerator(), c.numerator);
        EXPECT_EQ(mode->RatioDenominator(), c.denominator);
        EXPECT_EQ(mode->GetSoftKeyText(116), c.rbwCaption);

        int plotted = 0;
        std::string text;
        // Waits up to 3 seconds for two results; between tries it waits up to 20 ms for the socket
        // to turn readable.
        for (const int64_t end = SteadyMilliseconds() + 3000; plotted < 2 && SteadyMilliseconds() < end;) {
            if (link.ReceiveResult(false, text) == 1) {
                ASSERT_EQ(mode->ProcessTrace(link.ResultWords()), ResultUse::kDrawn);
                mode->ApplySettingsEcho(link.SettingsEcho());
                ++plotted;
            } else {
                WaitReadable(socket, 20);
            }
        }
        ASSERT_EQ(plotted, 2);
        const int peak = mode->FindPeak(0, start.pointCount);
        EXPECT_EQ(peak, c.carrierPoint);
        // -3500 stands for -35 dBm, allowed to be off by half a dB.
        EXPECT_NEAR(mode->DecodedValues()[size_t(peak)], -3500, 50) << "the carrier's level in hundredths of a dBm";
        packet.SetCode(CommandCode::kStop);
        link.SendCommandWaitAck();
        closesocket(socket);
    }
}
} // namespace
