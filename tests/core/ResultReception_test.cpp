#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspLink.h"
#include "core/GnssFix.h"
#include "core/TextFormat.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "tests/core/FakeLinkWindow.h"

namespace {
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(seed + i * 7 + i / 251);
    return b;
}

class ResultReceptionTest : public ::testing::Test {
protected:
    static constexpr uint16_t kPoints = 1000; // 1000 points + 2 words: three fragments
    static constexpr uint8_t kTraces = 1;
    static constexpr uint8_t kExtra = 2;
    static constexpr size_t kResultBytes = 4 * (size_t(kPoints) * kTraces + kExtra);

    void SetUp() override
    {
        sim::SimOptions options;
        options.streamResults = false; // the tests send every result themselves
        dsp = StartSimulator(options);
        socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        ASSERT_NE(socket, INVALID_SOCKET);
        log = std::fopen(dir.File("DEBUG_output.txt").c_str(), "w");
        link = std::make_unique<DspLink>(socket, packet, log, &window);
        packet.SetModeId(0);
        packet.SetCode(CommandCode::kStart);
        ASSERT_EQ(link->SendCommandWaitAck(), 0);
        packet.ClearCommand();
        link->AllocateResultBuffer(kPoints, kTraces, kExtra);
    }
    void TearDown() override
    {
        link.reset();
        std::fclose(log);
        closesocket(socket);
    }

    void Send(const std::vector<std::vector<uint8_t>>& datagrams)
    {
        for (const auto& d : datagrams)
            dsp->SendRaw(d);
    }

    // Reads until a result is complete or nothing more arrives; the results counted.
    int Collect(bool paused = false)
    {
        int results = 0;
        int64_t quietSince = SteadyMilliseconds();
        while (SteadyMilliseconds() - quietSince < 150) {
            std::string t;
            if (link->ReceiveResult(paused, t) == 1) {
                ++results;
                quietSince = SteadyMilliseconds();
            }
            if (!t.empty()) {
                text = t;
                quietSince = SteadyMilliseconds();
            }
            Sleep(1);
        }
        return results;
    }

    std::vector<uint8_t> Buffer(size_t size) const
    {
        auto* p = reinterpret_cast<const uint8_t*>(link->ResultBuffer().data());
        return std::vector<uint8_t>(p, p + size);
    }

    std::unique_ptr<sim::DspSimulator> dsp;
    SOCKET socket = INVALID_SOCKET;
    DspCommandPacket packet;
    FakeLinkWindow window;
    TempDir dir;
    std::FILE* log = nullptr;
    std::unique_ptr<DspLink> link;
    std::string text;
};
} // namespace

TEST_F(ResultReceptionTest, FragmentsAreAssembledIntoOneResult)
{
    const auto result = Pattern(kResultBytes, 1);
    auto fragments = dsp->MakeResultFragments(0, result, kTraces, kExtra, kPoints);
    ASSERT_EQ(fragments.size(), 3u);
    Send(fragments);
    EXPECT_EQ(Collect(), 1);
    EXPECT_EQ(Buffer(kResultBytes), result);
    EXPECT_NE(window.lastTick, 0u);
}

TEST_F(ResultReceptionTest, IncompleteResultsAreAbandoned)
{
    struct Case {
        const char* what;
        std::function<std::vector<std::vector<uint8_t>>(std::vector<std::vector<uint8_t>>, sim::DspSimulator&)> make;
    } cases[] = {
        {"middle fragment lost", [](auto f, auto&) { f.erase(f.begin() + 1); return f; }},
        {"last two fragments reordered", [](auto f, auto&) { std::swap(f[1], f[2]); return f; }},
        {"first fragment lost", [](auto f, auto&) { f.erase(f.begin()); return f; }},
        {"fragment of another result in between",
         [](auto f, auto& dsp) {
             auto other = dsp.MakeResultFragments(0, Pattern(kResultBytes, 9), kTraces, kExtra, kPoints);
             f.insert(f.begin() + 2, other[2]);
             f.erase(f.begin() + 3);
             f.push_back(other[2]);
             return f;
         }},
        {"a fragment repeated", [](auto f, auto&) { f.insert(f.begin() + 1, f[1]); return f; }},
        {"result of another mode", [](auto f, auto&) { for (auto& d : f) d[3] = 3; return f; }},
        {"answer to an older request", [](auto f, auto&) { for (auto& d : f) d[1] ^= 0x40; return f; }},
        {"last fragment truncated", [](auto f, auto&) { f[2].erase(f[2].end() - 8, f[2].end()); return f; }},
    };
    for (const auto& c : cases) {
        auto fragments = dsp->MakeResultFragments(0, Pattern(kResultBytes, 2), kTraces, kExtra, kPoints);
        Send(c.make(fragments, *dsp));
        EXPECT_EQ(Collect(), 0) << c.what;
        // The next whole result is reported.
        const auto next = Pattern(kResultBytes, 3);
        Send(dsp->MakeResultFragments(0, next, kTraces, kExtra, kPoints));
        EXPECT_EQ(Collect(), 1) << "after: " << c.what;
        EXPECT_EQ(Buffer(kResultBytes), next) << "after: " << c.what;
    }
}

// Only the fragments of the current result keep a call reading: any other datagram ends
// the call, so that a stream of them cannot hold the caller, and the result being
// assembled survives the interruption.
TEST_F(ResultReceptionTest, ADatagramThatIsNoFragmentOfTheResultEndsTheCall)
{
    const auto result = Pattern(kResultBytes, 8);
    auto fragments = dsp->MakeResultFragments(0, result, kTraces, kExtra, kPoints);
    auto stale = fragments[0];
    stale[1] = uint8_t(stale[1] - 1);
    const std::vector<std::vector<uint8_t>> others = {
        stale,                                     // an answer to an older request
        std::vector<uint8_t>(40, 0x55),            // not a reply at all
        std::vector<uint8_t>(fragments[0].begin(), fragments[0].begin() + 20), // shorter than a header
        dsp->MakeReply(0xF4, {1, 2, 3, 4}),        // a reply consumed on the way
    };
    std::vector<std::vector<uint8_t>> stream = {fragments[0]};
    stream.insert(stream.end(), others.begin(), others.end());
    stream.push_back(fragments[1]);
    stream.push_back(fragments[2]);
    Send(stream);
    Sleep(50); // all of it waits on the socket

    std::vector<int> calls;
    std::string t;
    while (calls.size() < 10 && (calls.empty() || calls.back() == 0))
        calls.push_back(link->ReceiveResult(false, t));
    // The first fragment and the first other datagram, one call per other datagram, then
    // the rest of the result.
    EXPECT_EQ(calls, (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_EQ(Buffer(kResultBytes), result);
}

// A result larger than the buffer sized at the start would be reported with a stale tail.
TEST_F(ResultReceptionTest, ResultLargerThanTheBufferIsNotReported)
{
    link->AllocateResultBuffer(300, 1, 0); // one fragment: a second one does not fit
    ASSERT_EQ(link->ResultCapacity(), DspLink::kFragmentBytes);
    Send(dsp->MakeResultFragments(0, Pattern(2000, 4), 1, 0, 500));
    EXPECT_EQ(Collect(), 0);
    EXPECT_EQ(link->DamagedResults(), 1u) << "refused as damaged, and counted";
    const auto fits = Pattern(1440, 5);
    Send(dsp->MakeResultFragments(0, fits, 1, 0, 360));
    EXPECT_EQ(Collect(), 1);
    EXPECT_EQ(Buffer(1440), fits);
}

// The DSP's layout may take a few words more than the geometry: a trace's level range
// beside one byte a point makes 26 bytes for two points and four extra words, where the
// geometry counts 24. Every narrow span's result fits, and reads as long as it came.
TEST_F(ResultReceptionTest, NarrowSpanResultsFitTheBuffer)
{
    struct Case {
        uint16_t points;
        uint8_t traces, extra;
        size_t bytes;
    } cases[] = {{2, 1, 4, 26}, {1, 1, 2, 17}, {1, 3, 0, 11}, {4, 1, 2, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.bytes << " bytes");
        link->AllocateResultBuffer(c.points, c.traces, c.extra);
        const auto result = Pattern(c.bytes, 11);
        Send(dsp->MakeResultFragments(0, result, c.traces, c.extra, c.points));
        ASSERT_EQ(Collect(), 1);
        const auto words = link->ResultWords();
        ASSERT_EQ(words.size(), (c.bytes + 3) / 4);
        auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.bytes), result);
        // The last word's unused bytes are zeros, not an older result's.
        for (size_t i = c.bytes; i < 4 * words.size(); ++i)
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// A result is as long as what arrived of it: a short one reads short (a decoder then
// refuses it), and one whose fragment before the last is short has a gap and is refused.
TEST_F(ResultReceptionTest, ResultWordsAreWhatArrived)
{
    Send(dsp->MakeResultFragments(0, Pattern(kResultBytes, 12), kTraces, kExtra, kPoints));
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(link->ResultWords().size(), kResultBytes / 4);

    // Ten samples after the level range: 18 bytes, where the run's geometry takes 4008.
    Send(dsp->MakeResultFragments(0, Pattern(18, 13), kTraces, kExtra, kPoints));
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(link->ResultWords().size(), 5u);

    auto gap = dsp->MakeResultFragments(0, Pattern(kResultBytes, 14), kTraces, kExtra, kPoints);
    gap[1].resize(gap[1].size() - 40);
    WriteU16(&gap[1][30], uint16_t(DspLink::kFragmentBytes - 40));
    const uint32_t damagedBefore = link->DamagedResults();
    Send(gap);
    EXPECT_EQ(Collect(), 0);
    EXPECT_EQ(link->DamagedResults(), damagedBefore + 1);
}

TEST_F(ResultReceptionTest, PausedResultsAreCountedButNotCopied)
{
    const auto first = Pattern(kResultBytes, 6);
    Send(dsp->MakeResultFragments(0, first, kTraces, kExtra, kPoints));
    ASSERT_EQ(Collect(), 1);
    Send(dsp->MakeResultFragments(0, Pattern(kResultBytes, 7), kTraces, kExtra, kPoints));
    EXPECT_EQ(Collect(true), 1);
    EXPECT_EQ(Buffer(kResultBytes), first);
}

TEST_F(ResultReceptionTest, KeepAliveAnswerIsNotAResult)
{
    Send({dsp->MakeReply(0, {0, 5, 0, 0})});
    EXPECT_EQ(Collect(), 0);
}

namespace {
std::vector<uint8_t> TextPayload(uint8_t kind, const std::string& text, int lengthAdjust = 0)
{
    std::vector<uint8_t> p(4, 0);
    p[1] = 0;
    WriteU16(&p[2], uint16_t(text.size() + 1));
    p.push_back(kind);
    p.insert(p.end(), text.begin(), text.end());
    p.resize(size_t(int(p.size()) + lengthAdjust));
    return p;
}
} // namespace

TEST_F(ResultReceptionTest, TextRepliesByKind)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        std::string status;
    } cases[] = {
        {"status line", TextPayload(7, "DSP temperature 41 C"), "DSP temperature 41 C"},
        {"other kind shows its kind byte", TextPayload('A', "larm"), "Alarm"},
        {"Latin-1 text", TextPayload(7, "25\xB0" "C"), "25\xC2\xB0" "C"},
        {"length disagrees with payload", TextPayload(7, "cut", -1), ""},
        {"empty message", std::vector<uint8_t>{0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        text.clear();
        Send({dsp->MakeReply(0xF0, c.payload)});
        Collect();
        EXPECT_EQ(text, c.status) << c.what;
    }

    // Kind 12 goes to the debug log, not to the status line.
    text.clear();
    Send({dsp->MakeReply(0xF0, TextPayload(12, "fpga: pll locked"))});
    Collect();
    EXPECT_EQ(text, "");
    std::ifstream logFile(dir.File("DEBUG_output.txt"));
    std::string line;
    std::getline(logFile, line);
    EXPECT_EQ(line, "fpga: pll locked");

    // The longest text is cut at 1435 bytes.
    Send({dsp->MakeReply(0xF0, TextPayload(7, std::string(1435, 'x')))});
    Collect();
    EXPECT_EQ(text, std::string(1434, 'x'));
}

TEST_F(ResultReceptionTest, GnssFixIsKeptAndShown)
{
    std::vector<uint8_t> p(32, 0);
    WriteU32(&p[0], uint32_t(-33868820)); // latitude x 1e6
    WriteU32(&p[4], 151209300);
    WriteU32(&p[8], 5830);                 // cm
    WriteU32(&p[12], 45296000);            // 12:34:56
    p[16] = 9;
    Send({dsp->MakeReply(0xF3, p)});
    Collect();
    EXPECT_EQ(text, "lat=-33.868820, lon=151.209300\nelev=58.30 m, time=12:34:56");
    EXPECT_EQ(g_gnssFix.Get().LatitudeE6(), -33868820);

    p[16] = 0xFF;
    WriteU32(&p[8], 100);
    Send({dsp->MakeReply(0xF3, p)});
    Collect();
    EXPECT_EQ(text, "GNSS signal lost");
    EXPECT_EQ(g_gnssFix.Get().ElevationCm(), 100);

    // A fix too short to hold its fields is not taken.
    Send({dsp->MakeReply(0xF3, std::vector<uint8_t>(12, 0x77))});
    Collect();
    EXPECT_EQ(g_gnssFix.Get().ElevationCm(), 100);
}

// A fix whose values cannot be reads as no fix; the last half second of the day is
// rounded up to the second without passing midnight.
TEST_F(ResultReceptionTest, GnssFixOutsideItsRangesIsNoFix)
{
    struct Field {
        size_t offset;
        int64_t value;
    };
    struct Case {
        const char* what;
        std::vector<Field> fields;
        const char* status;
    } const cases[] = {
        {"a plain fix", {}, "lat=48.500000, lon=-2.250000\nelev=120.00 m, time=8:0:0"},
        {"latitude past a pole", {{0, -1785000000}}, "GNSS signal lost"},
        {"latitude just at the pole", {{0, 90000000}}, "lat=90.000000, lon=-2.250000\nelev=120.00 m, time=8:0:0"},
        {"latitude just past it", {{0, 90000001}}, "GNSS signal lost"},
        {"longitude past the date line", {{4, -180000001}}, "GNSS signal lost"},
        {"elevation far below the ground", {{8, -50000000}}, "GNSS signal lost"},
        {"elevation in orbit", {{8, 2000000000}}, "GNSS signal lost"},
        {"time of day past its end", {{12, 2011182000}}, "GNSS signal lost"},
        {"time of day exactly a day", {{12, 86400000}}, "GNSS signal lost"},
        {"the day's last half second", {{12, 86399500}}, "lat=48.500000, lon=-2.250000\nelev=120.00 m, time=23:59:59"},
        {"a second into the day", {{12, 1}}, "lat=48.500000, lon=-2.250000\nelev=120.00 m, time=0:0:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> p(32, 0);
        WriteU32(&p[0], 48500000);
        WriteU32(&p[4], uint32_t(-2250000));
        WriteU32(&p[8], 12000);
        WriteU32(&p[12], 8 * 3600000);
        p[16] = 6;
        for (const Field& f : c.fields)
            WriteU32(&p[f.offset], uint32_t(f.value));
        text.clear();
        Send({dsp->MakeReply(0xF3, p)});
        Collect();
        EXPECT_EQ(text, c.status);
        EXPECT_EQ(g_gnssFix.Get().HasFix(), std::string(c.status) != "GNSS signal lost");
    }
}

TEST_F(ResultReceptionTest, ModeChangeRestartsOrSwitches)
{
    auto change = [](uint8_t mode, uint8_t fill) {
        std::vector<uint8_t> p(68, 0);
        p[0] = mode;
        std::fill(p.begin() + 4, p.end(), fill);
        return p;
    };
    // The running mode with a new setup: restart with it.
    Send({dsp->MakeReply(0xF5, change(0, 0xAB))});
    Collect();
    ASSERT_EQ(window.stopReasons, std::vector<uint8_t>{StopReason::kRestartSameMode});
    EXPECT_EQ(packet.Byte(24), 0xAB);
    EXPECT_EQ(packet.Byte(87), 0xAB);
    EXPECT_EQ(packet.Byte(88), 0);

    // Another mode: switch to it with the pushed setup.
    Send({dsp->MakeReply(0xF5, change(5, 0xCD))});
    Collect();
    EXPECT_EQ(window.stopReasons.back(), StopReason::kSwitchModeByDsp);
    EXPECT_EQ(window.pendingMode, 5);
    EXPECT_EQ(window.pendingSetup, std::vector<uint8_t>(64, 0xCD));
    EXPECT_EQ(packet.Byte(24), 0xAB);

    // The channel scan always goes through a switch, even while it runs.
    packet.SetModeId(12);
    Send({dsp->MakeReply(0xF5, change(12, 0xEF))});
    Collect();
    EXPECT_EQ(window.stopReasons.back(), StopReason::kSwitchModeByDsp);
    EXPECT_EQ(window.pendingMode, 12);

    // Too short to carry the setup: ignored.
    size_t before = window.stopReasons.size();
    Send({dsp->MakeReply(0xF5, std::vector<uint8_t>(20, 1))});
    Collect();
    EXPECT_EQ(window.stopReasons.size(), before);
}

TEST_F(ResultReceptionTest, DeviceInformationDuringARun)
{
    std::vector<uint8_t> info(256, 0);
    WriteU16(&info[50], 7500);
    Send({dsp->MakeReply(0xF1, info)});
    Collect();
    EXPECT_EQ(g_deviceInfo.Get().HighestFrequencyMhz(), 7500);
    EXPECT_TRUE(link->AcknowledgementFlag());
}

namespace {
// A device-information reply with the mode setup (0xF2): the block, the mode id and the
// 128 setup bytes.
std::vector<uint8_t> DeviceInfoWithSetup(uint16_t highestMhz, uint8_t mode, uint8_t setupFill)
{
    std::vector<uint8_t> payload(DeviceInfoReply::kMinPayloadWithSetup, 0);
    WriteU16(&payload[DeviceInfoBlock::kHighestFrequencyMhzOffset], highestMhz);
    payload[DeviceInfoReply::kModeIdOffset - Reply::kHeaderSize] = mode;
    std::fill_n(payload.begin() + (DeviceInfoReply::kSetupOffset - Reply::kHeaderSize), DspCommandPacket::kSetupSize,
                setupFill);
    return payload;
}
} // namespace

// Unasked during a run, device information naming another mode keeps its tables but
// leaves the running mode and its setup alone: the results of the running mode go on
// being taken. Naming the running mode, its setup is taken over.
TEST_F(ResultReceptionTest, DeviceInformationNamingAnotherModeLeavesTheRunAlone)
{
    packet.SetByte(DspCommandPacket::kSetupOffset, 0x11);
    Send({dsp->MakeReply(0xF2, DeviceInfoWithSetup(7100, 5, 0xEE))});
    Collect();
    EXPECT_EQ(g_deviceInfo.Get().HighestFrequencyMhz(), 7100);
    EXPECT_EQ(packet.ModeId(), 0);
    EXPECT_EQ(packet.Byte(DspCommandPacket::kSetupOffset), 0x11);
    const auto result = Pattern(kResultBytes, 15);
    Send(dsp->MakeResultFragments(0, result, kTraces, kExtra, kPoints));
    EXPECT_EQ(Collect(), 1) << "the running mode's results are still taken";
    EXPECT_EQ(Buffer(kResultBytes), result);

    Send({dsp->MakeReply(0xF2, DeviceInfoWithSetup(7200, 0, 0x5A))});
    Collect();
    EXPECT_EQ(g_deviceInfo.Get().HighestFrequencyMhz(), 7200);
    EXPECT_EQ(packet.ModeId(), 0);
    EXPECT_EQ(packet.Byte(DspCommandPacket::kSetupOffset), 0x5A);
}

TEST(FormatFixedPoint, DecimalTexts)
{
    struct Case {
        int32_t value, divisor;
        const char* text;
    } cases[] = {
        {-1500000, 1000000, "-1.500000"}, {31000005, 1000000, "31.000005"}, {5830, 100, "58.30"},
        {-5, 100, "-0.05"},               {0, 1000000, "0.000000"},         {INT32_MIN, 1000000, "-2147.483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixedPoint(c.value, c.divisor), c.text) << c.value;
}

// A running mode receives a stream of results from the simulated DSP: the geometry of
// the start acknowledgement sizes the buffer, and the carrier at the centre shows up as
// the strongest point.
TEST(SimulatedResultStream, ResultsFollowTheStartAcknowledgement)
{
    auto dsp = StartSimulator();
    SOCKET s = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
    DspCommandPacket packet;
    DspLink link(s, packet);
    packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
    packet.SetSetting(Settings::kTraceRate, 50);
    packet.SetCode(CommandCode::kStart);
    ASSERT_EQ(link.SendCommandWaitAck(), 0);
    packet.ClearCommand();
    const DspReplyHeader ack = DspReplyHeader::Parse(link.ReceiveBuffer().data());
    ASSERT_EQ(ack.traceCount, 1);
    link.AllocateResultBuffer(ack.pointCount, ack.traceCount, ack.extraWords);

    int results = 0;
    std::string text;
    for (int64_t end = SteadyMilliseconds() + 2000; results < 3 && SteadyMilliseconds() < end;) {
        if (link.ReceiveResult(false, text) == 1)
            ++results;
        else
            WaitReadable(s, 20);
    }
    ASSERT_EQ(results, 3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(link.ResultBuffer().data());
    float top, bottom;
    std::memcpy(&top, bytes + 4 * ack.extraWords, 4);
    std::memcpy(&bottom, bytes + 4 * ack.extraWords + 4, 4);
    EXPECT_GT(top, bottom);
    const uint8_t* points = bytes + 4 * ack.extraWords + 8;
    size_t strongest = std::min_element(points, points + ack.pointCount) - points;
    EXPECT_NEAR(double(strongest), ack.pointCount / 2.0, 2.0);
    closesocket(s);
}
