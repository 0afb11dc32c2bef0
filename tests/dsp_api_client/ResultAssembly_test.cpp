// Results as the client assembles, decodes and prints them, fed datagram by datagram.
#include <gtest/gtest.h>

#include <cstring>

#include "dsp_api_client/ApiClient.h"
#include "platform/ByteOrder.h"

namespace {
// Fragment `index` of `count` of result `id`, with `payload` bytes of value `fill`.
std::vector<uint8_t> Fragment(uint8_t id, uint8_t index, uint8_t count, size_t payload, uint8_t type = 0)
{
    std::vector<uint8_t> d(32 + payload, uint8_t(0x10 + index));
    std::memset(d.data(), 0, 32);
    d[0] = 0x93;
    d[2] = id;
    d[3] = type;
    d[24] = 1;
    WriteU16(&d[26], 100);
    d[28] = count;
    d[29] = index;
    WriteU16(&d[30], uint16_t(payload));
    return d;
}
} // namespace

TEST(ResultAssembly, CompleteOnlyWhenEveryFragmentArrived)
{
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> datagrams;
        int completesAt; // index of the datagram that completes a result, -1: none
    };
    auto truncated = Fragment(1, 2, 3, 100);
    truncated.resize(80); // shorter than its payload length says
    auto raw = std::vector<uint8_t>{0x6C, 0, 0, 0};
    const std::vector<Case> cases = {
        {"in order", {Fragment(1, 0, 3, 1440), Fragment(1, 1, 3, 1440), Fragment(1, 2, 3, 100)}, 2},
        {"0, 2, 1", {Fragment(1, 0, 3, 1440), Fragment(1, 2, 3, 100), Fragment(1, 1, 3, 1440)}, 2},
        {"middle lost", {Fragment(1, 0, 3, 1440), Fragment(1, 2, 3, 100), Fragment(2, 0, 1, 50)}, 2},
        {"duplicate", {Fragment(1, 0, 3, 1440), Fragment(1, 0, 3, 1440), Fragment(1, 2, 3, 100)}, -1},
        {"another id restarts", {Fragment(1, 0, 2, 1440), Fragment(2, 1, 2, 100), Fragment(1, 1, 2, 100)}, -1},
        {"truncated", {Fragment(1, 0, 3, 1440), Fragment(1, 1, 3, 1440), truncated}, -1},
        {"raw packet ends it", {Fragment(1, 0, 2, 1440), raw, Fragment(1, 1, 2, 100)}, -1},
        {"index past the count", {Fragment(1, 0, 2, 1440), Fragment(1, 2, 2, 100)}, -1},
        {"payload over 1440", {Fragment(1, 0, 2, 1441), Fragment(1, 1, 2, 100)}, -1},
        {"not a result type", {Fragment(1, 0, 1, 4, 0xF4)}, -1},
        {"past the capacity", {Fragment(1, 46, 47, 100)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api::FragmentAssembler a;
        int completed = -1;
        for (size_t i = 0; i < c.datagrams.size(); ++i)
            if (a.Add(c.datagrams[i].data(), c.datagrams[i].size()) && completed < 0)
                completed = int(i);
        EXPECT_EQ(completed, c.completesAt);
    }
}

TEST(ResultAssembly, FragmentsLandAtTheirPlace)
{
    api::FragmentAssembler a;
    auto f0 = Fragment(9, 0, 3, 1440), f1 = Fragment(9, 1, 3, 1440), f2 = Fragment(9, 2, 3, 100);
    a.Add(f2.data(), f2.size());
    a.Add(f0.data(), f0.size());
    ASSERT_TRUE(a.Add(f1.data(), f1.size()));
    EXPECT_EQ(a.Info().bytes, 2980u);
    EXPECT_EQ(a.Data()[0], 0x10);
    EXPECT_EQ(a.Data()[1440], 0x11);
    EXPECT_EQ(a.Data()[2979], 0x12);
}

// A trace never yields more values than the bytes that arrived hold.
TEST(ResultAssembly, TraceDecodingIsBoundedByTheReceivedBytes)
{
    std::vector<uint8_t> r(8 + 300, 0);
    const float top = -10.0f, bottom = -110.0f;
    uint32_t bits;
    std::memcpy(&bits, &top, 4);
    WriteU32(&r[0], bits);
    std::memcpy(&bits, &bottom, 4);
    WriteU32(&r[4], bits);
    r[8] = 0;
    r[9] = 255;
    WriteU16(&r[10], 0); // as a 16-bit sample: r[10..11]
    api::ResultInfo info;
    info.type = 0;
    info.traces = 2;
    info.points = 1000; // claims 2000 values
    info.bytes = r.size();
    auto narrow = api::DecodeTraceValues(r.data(), info, 2);
    ASSERT_EQ(narrow.size(), 300u);
    EXPECT_FLOAT_EQ(narrow[0], -10.0f);
    EXPECT_FLOAT_EQ(narrow[1], -110.0f);
    info.echo[0] = 1u << 26; // 16-bit samples
    EXPECT_EQ(api::DecodeTraceValues(r.data(), info, 2).size(), 150u);
    info.bytes = 7; // not even the levels
    EXPECT_TRUE(api::DecodeTraceValues(r.data(), info, 2).empty());
    info.bytes = r.size();
    info.type = 18; // no trace type of the spectrum family
    EXPECT_TRUE(api::DecodeTraceValues(r.data(), info, 2).empty());
}

// The cell table: at most eight cells, every quality floored so that zero stays finite.
TEST(ResultAssembly, CellInfoPrintsBoundedCells)
{
    std::vector<uint8_t> c(236, 0);
    c[0] = 12; // more than the record holds
    for (int k = 0; k < 8; ++k) {
        WriteU32(&c[196 + 4 * size_t(k)], 0xFFFFFFFFu);
        c[186 + size_t(k)] = 127;
        WriteU16(&c[162 + 2 * size_t(k)], 0x7FFF);
        for (size_t q : {66u, 82u, 98u, 114u})
            WriteU16(&c[q + 2 * size_t(k)], 65535);
    }
    // Cell 0: zero qualities, an LTE MIB with SFN/4 = 5, a frequency offset of -12 Hz.
    for (size_t q : {66u, 82u, 98u, 114u})
        WriteU16(&c[q], 0);
    WriteU16(&c[130], 77);
    WriteU16(&c[2], uint16_t(int16_t(-8012)));
    WriteU16(&c[146], 3);
    WriteU16(&c[162], uint16_t(int16_t(-12)));
    c[186] = uint8_t(int8_t(-9));
    WriteU32(&c[196], 5u << 10);

    testing::internal::CaptureStdout();
    api::PrintCellInfo(c.data(), c.size(), 8);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string firstCell = "cc=12\nCID=77\nPSS_pwr(dly)=-80.1(3)\nSNR=-50.0 dB\nSSS_pwr=0.0\nSNR=-50.0 dB\n"
                                  "RSRQ=-9 dB\nRS_pwr=0.0\nSNR=-50.0 dB\nPBCH_pwr=0.0\nSNR=-50.0 dB\n"
                                  "SFN(df)=20(-12)\nMIB=1400\n";
    const std::string otherCell = "CID=0\nPSS_pwr(dly)=0.0(0)\nSNR=90.0 dB\nSSS_pwr=0.0\nSNR=90.0 dB\nRS_pwr=0.0\n"
                                  "SNR=90.0 dB\nPBCH_pwr=0.0\nSNR=90.0 dB\nNo df info\nNo MIB data\n";
    std::string expected = firstCell;
    for (int k = 1; k < 8; ++k)
        expected += otherCell;
    EXPECT_EQ(out, expected);

    c[0] = 1;
    c[230] = 2; // EVM display
    testing::internal::CaptureStdout();
    api::PrintCellInfo(c.data(), c.size(), 9);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CID(BIX)=9(5)\n"), std::string::npos);
    EXPECT_NE(out.find("EVM=31622.6%\n"), std::string::npos); // 100 x sqrt((1 - 1e-5) / 1e-5)
}

TEST(ResultAssembly, CapacitorFiguresPrintTheFirstTwoCapacitances)
{
    // Four frequency points (u16 kHz) ahead of the capacitances in uF.
    std::vector<uint8_t> r(44, 0);
    for (size_t k = 0; k < 4; ++k)
        WriteU16(&r[2 * k], uint16_t(100 * (k + 1)));
    const float c[2] = {0.1f, 0.25f};
    std::memcpy(&r[8], c, sizeof c);
    api::ResultInfo info;
    info.type = 6;
    info.bytes = r.size();
    testing::internal::CaptureStdout();
    api::PrintTabulatedResult(r.data(), info, 1);
    info.bytes = 12; // too short for the second one: nothing
    api::PrintTabulatedResult(r.data(), info, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cp: 0.100000, 0.250000\n");
}
