/*
 * Runs a ProbeMode end to end against the simulated instrument. It opens a DSP socket, sends Start
 * and waits for its acknowledgement, then sizes the link's and the mode's buffers from the reply
 * header. It polls until three results are drawn, processing each one and then applying its
 * settings echo. Finally it checks the decoded levels, the plotted y range and the peak search,
 * and sends Stop before closing the socket.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/CommandCode.h"
#include "core/DspLink.h"
#include "core/InstrumentVariant.h"
#include "platform/Clock.h"
#include "tests/core/FakeLinkWindow.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace {
// A mode started on the simulated instrument plots the results it streams.
TEST(LiveResult, StreamedResultsOfTheSimulatedInstrumentArePlotted)
{
    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    StartFreshRun(InstrumentVariant::kVka);
    auto dsp = StartSimulator();
    SOCKET socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
    ASSERT_NE(socket, INVALID_SOCKET);
    DspCommandPacket packet;
    RecordingMainWindow window;
    ProbeMode mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    LayOutFrame(mode);
    packet.SetSetting(Settings::kTraceRate, 50);
    FakeLinkWindow linkWindow;
    DspLink link(socket, packet, nullptr, &linkWindow);
    packet.SetModeId(0);
    packet.SetCode(CommandCode::kStart);
    ASSERT_EQ(link.SendCommandWaitAck(), 0);
    packet.ClearCommand();

    // The start acknowledgement tells the run's geometry.
    const DspReplyHeader start = DspReplyHeader::Parse(link.ReceiveBuffer().data());
    link.AllocateResultBuffer(start.pointCount, start.traceCount, start.extraWords);
    mode.SetExtraWords(start.extraWords);
    ASSERT_EQ(mode.AllocTraceBuffers(start.pointCount, start.traceCount, FrameGeometry::kX0, 0),
              start.pointCount - 1);
    mode.OnMeasurementStart();

    // The 3000 ms steady-clock deadline bounds the loop if the simulator stops streaming; Sleep(1)
    // keeps the polling from spinning.
    int plotted = 0;
    const int64_t deadline = SteadyMilliseconds() + 3000;
    while (plotted < 3 && SteadyMilliseconds() < deadline) {
        std::string text;
        // Only a return of 1 counts as a full result; any other value just means polling goes on.
        if (link.ReceiveResult(false, text) == 1) {
            ASSERT_EQ(mode.ProcessTrace(link.ResultWords()), ResultUse::kDrawn);
            mode.ApplySettingsEcho(link.SettingsEcho());
            ++plotted;
        }
        Sleep(1);
    }
    ASSERT_EQ(plotted, 3);
    // The instrument's levels lie between its -20 dB top and -120 dB bottom; its carriers
    // stand well above the noise.
    const auto& values = mode.DecodedValues();
    ASSERT_EQ(values.size(), size_t(start.pointCount) * start.traceCount);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // These bounds are the -20 dB top and -120 dB bottom in hundredths of a dB; a spread above
    // 2000 means more than 20 dB between carrier and noise.
    EXPECT_GE(*low, -12000);
    EXPECT_LE(*high, -2000);
    EXPECT_GT(*high - *low, 2000);
    for (int y : mode.TraceY(0)) {
        EXPECT_GE(y, mode.LevelLow());
        EXPECT_LE(y, mode.LevelHigh());
    }
    // The peak searched over the first pointCount values must hold the overall maximum of all
    // traces.
    const int peak = mode.FindPeak(0, start.pointCount);
    EXPECT_EQ(values[size_t(peak)], *high);
    packet.SetCode(CommandCode::kStop);
    link.SendCommandWaitAck();
    closesocket(socket);
}
} // namespace
