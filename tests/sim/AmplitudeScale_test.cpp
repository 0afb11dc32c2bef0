// Linear scales get linear values: the density displays and the intermodulation test send
// their traces in dB in the logarithmic display, and in a linear display the amplitude in
// percent of the level window's top, times the display gain, in a window of 100 down to 0;
// so the signals stand above 0 where the GUI draws a linear scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/DensityModel.h"
#include "sim/IntermodulationModel.h"
#include "sim/SimWire.h"
#include "tests/support/RawPeer.h"
#include "tests/support/SimulatorFixture.h"

namespace {

float ReadFloat(const uint8_t* p);

struct DecodedTrace {
    float top = 0, bottom = 0;
    uint16_t points = 0;
    std::vector<double> values; // trace 0, as the GUI decodes it
};

// The first whole result of `mode` that arrives (its fragments joined), its trace `trace`
// decoded as the GUI does: a byte s is top - (top - bottom) / 255 x s.
std::optional<DecodedTrace> NextResult(RawPeer& peer, uint8_t mode, size_t trace = 0)
{
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> fragments; // by result id
    const int64_t deadline = SteadyMilliseconds() + 5000;
    while (SteadyMilliseconds() < deadline) {
        std::vector<uint8_t> d = peer.Receive(500);
        if (d.size() <= sim::kReplyHeaderSize || d[0] != 0x93 || d[3] != mode || d[28] == 0)
            continue;
        auto& parts = fragments[d[2]];
        parts.push_back(d);
        if (parts.size() < d[28])
            continue;
        std::vector<uint8_t> payload;
        for (uint8_t k = 0; k < d[28]; ++k)
            for (const auto& p : parts)
                if (p[29] == k)
                    payload.insert(payload.end(), p.begin() + long(sim::kReplyHeaderSize), p.end());
        DecodedTrace t;
        t.points = ReadU16(&d[26]);
        const size_t levels = 4 * size_t(d[25]);
        const size_t first = levels + 8 + trace * t.points;
        if (payload.size() < first + t.points)
            return std::nullopt;
        t.top = ReadFloat(&payload[levels]);
        t.bottom = ReadFloat(&payload[levels + 4]);
        for (size_t j = 0; j < t.points; ++j)
            t.values.push_back(t.top - (t.top - t.bottom) / 255.0 * payload[first + j]);
        return t;
    }
    return std::nullopt;
}

float ReadFloat(const uint8_t* p) { return std::bit_cast<float>(ReadU32(p)); }

constexpr uint32_t kDensityPoints = 201;
constexpr uint32_t kImdSetup = 2000u | (1u << 15) | (1u << 17) | (100u << 19); // IMD3, 2 MHz, 100 kHz apart

} // namespace

TEST(AmplitudeScale, LinearDisplaysGetPercentOfTheWindowTop)
{
    struct Mode {
        const char* what;
        uint8_t variant, mode;
        float signalDb, topDb, bottomDb; // the strongest signal and the dB window
    } const modes[] = {
        {"continuous density", 2, sim::kDensityModeId, sim::kDensityCarrierDbm, sim::kDensityTop, sim::kDensityBottom},
        {"block density", 2, 3, sim::kDensityCarrierDbm, sim::kDensityTop, sim::kDensityBottom},
        {"spectrogram", 2, 4, sim::kDensityCarrierDbm, sim::kDensityTop, sim::kDensityBottom},
        {"intermodulation", 1, sim::Intermodulation::kModeId, sim::Intermodulation::kToneDbm,
         sim::Intermodulation::kTopDb, sim::Intermodulation::kBottomDb},
    };
    struct Display {
        uint32_t mode, gain; // settings word 0 bits 21-22 and 16-20
        double signal;       // what the signal's point reads: dB, or percent
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        const double percent = 100.0 * std::pow(10.0, (m.signalDb - m.topDb) / 20.0);
        const Display displays[] = {
            {0, 4, m.signalDb},
            {1, 4, percent},     // the display gain's default: x1
            {1, 8, 2 * percent}, // x2
            {1, 30, std::min(100.0, 7.5 * percent)},
        };
        sim::SimOptions options;
        options.variant = m.variant;
        auto dsp = StartSimulator(options);
        RawPeer peer(dsp->Address(), dsp->Port());
        uint8_t sequence = 0;
        for (const Display& display : displays) {
            SCOPED_TRACE(display.mode * 100 + display.gain);
            std::vector<uint8_t> start(168, 0);
            start[0] = 0x39;
            start[1] = 1;
            start[2] = m.mode;
            start[3] = ++sequence;
            WriteU32(&start[4], 1u | (60u << 9) | (display.gain << 16) | (display.mode << 21));
            WriteU32(&start[8], 875000);
            uint32_t signalPoint = 0, quietPoint = 0;
            if (m.variant == 1) {
                WriteU32(&start[24], kImdSetup);
                std::array<uint8_t, 128> setup{};
                std::copy_n(start.begin() + 24, setup.size(), setup.begin());
                const sim::IntermodulationRun run = sim::PlanIntermodulation(setup);
                signalPoint = sim::ProductPoints(run, 100)[0];
                quietPoint = 5;
            } else {
                WriteU32(&start[28], kDensityPoints); // the graph width
                signalPoint = (kDensityPoints - 1) / 2;
                quietPoint = kDensityPoints / 20;
            }
            peer.SendPacket(start);
            std::optional<DecodedTrace> trace = NextResult(peer, m.mode);
            trace = NextResult(peer, m.mode); // one made after the start for certain
            ASSERT_TRUE(trace.has_value());
            ASSERT_GT(trace->values.size(), signalPoint);
            if (display.mode == 0) {
                EXPECT_EQ(trace->top, m.topDb);
                EXPECT_EQ(trace->bottom, m.bottomDb);
                EXPECT_NEAR(trace->values[signalPoint], display.signal, 0.5);
                EXPECT_LT(trace->values[quietPoint], m.signalDb - 30);
            } else {
                EXPECT_EQ(trace->top, 100.0f);
                EXPECT_EQ(trace->bottom, 0.0f);
                EXPECT_NEAR(trace->values[signalPoint], display.signal, 0.4);
                EXPECT_NEAR(trace->values[quietPoint], 0.0, 0.4) << "the noise lies on 0";
                for (double v : trace->values)
                    EXPECT_GE(v, 0.0);
            }
        }
    }
}

// The analysers with a dB or linear display: the real-time and the wide-span analyser, the
// adjacent channel power, the ultrasonic analyser, the network analyser's time response,
// direction finding and the time-domain power's spectrum. In the dB display the trace holds
// its peak in dB; in a linear display the same point reads its percent of the window's top
// over a floor near 0.
TEST(AmplitudeScale, TheAnalysersTracesFollowTheDisplay)
{
    struct Mode {
        const char* what;
        uint8_t variant, mode;
        std::array<uint32_t, 5> setup; // setup words s0..s4
        size_t trace = 0;              // the trace looked at
    } const modes[] = {
        {"real-time analyser", 2, 0, {}},
        {"wide-span analyser", 2, 1, {}},
        {"adjacent channel power", 2, 6, {3, 0, 3u << 28, 4000, 5000}}, // 3 channels, 20 MHz span
        {"ultrasonic analyser", 1, 0, {0, 0, 0, 0, 1000000}},           // the TX tone at 1 MHz
        {"time response", 3, 0, {0, 0, 50u << 18, 0, 0}},              // 50 points per 20 ns
        {"direction finding", 2, 14, {4u | 2u << 28, 0, 0, 0, 50}},      // the factory setup
        {"time-domain power against time", 2, 5, {}, 2},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        sim::SimOptions options;
        options.variant = m.variant;
        auto dsp = StartSimulator(options);
        RawPeer peer(dsp->Address(), dsp->Port());
        uint8_t sequence = 0;
        auto run = [&](uint32_t display) {
            std::vector<uint8_t> start(168, 0);
            start[0] = 0x39;
            start[1] = 1;
            start[2] = m.mode;
            start[3] = ++sequence;
            WriteU32(&start[4], 1u | (60u << 9) | (4u << 16) | (display << 21));
            WriteU32(&start[8], 875000);
            for (size_t w = 0; w < m.setup.size(); ++w)
                WriteU32(&start[24 + 4 * w], m.setup[w]);
            peer.SendPacket(start);
            NextResult(peer, m.mode, m.trace);
            return NextResult(peer, m.mode, m.trace); // one made after the start for certain
        };
        const std::optional<DecodedTrace> db = run(0);
        ASSERT_TRUE(db.has_value());
        ASSERT_GT(db->values.size(), 10u);
        const size_t peak = size_t(std::max_element(db->values.begin(), db->values.end()) - db->values.begin());
        const double peakDb = db->values[peak];
        EXPECT_LE(peakDb, db->top);
        EXPECT_LT(db->top, 50.0f) << "a level in dB";

        const std::optional<DecodedTrace> linear = run(1);
        ASSERT_TRUE(linear.has_value());
        ASSERT_EQ(linear->values.size(), db->values.size());
        EXPECT_EQ(linear->top, 100.0f);
        EXPECT_EQ(linear->bottom, 0.0f);
        for (double v : linear->values) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 100.0);
        }
        const double percent = 100.0 * std::pow(10.0, (peakDb - db->top) / 20.0);
        // Each trace has its own noise, and a byte holds 100 / 255 %.
        EXPECT_NEAR(linear->values[peak], percent, std::max(0.8, 0.25 * percent)) << "the peak's " << peakDb << " dB";
        EXPECT_GT(linear->values[peak], 5.0) << "the peak stands above the floor";
        std::vector<double> sorted = linear->values;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        EXPECT_LT(sorted[sorted.size() / 2], linear->values[peak] / 10) << "the floor near 0";
    }
}
