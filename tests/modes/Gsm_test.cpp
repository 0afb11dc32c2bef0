// The GSM/EDGE burst table from hand-made records: the cases of a missing burst, a burst
// without a measurement, a frame number that does not replace the last one, and values
// that no table cell can show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/InstrumentVariant.h"
#include "modes/cellular/GSMEDGE_Test.h"
#include "tests/core/TestModeSupport.h"

namespace {

struct Burst {
    int8_t tsc, sbc, bsic, type;
    float power;
    int32_t fn;
    float df, evm, phase;
};

std::vector<uint32_t> Record(const std::vector<Burst>& bursts, int8_t lastBsic)
{
    std::vector<uint8_t> bytes(4 * BurstRecord::kWords, 0);
    for (size_t i = 0; i < 8; ++i) {
        Burst b = i < bursts.size() ? bursts[i] : Burst{-1, -1, -1, -1, 300.0f, -1, 0, 0, 0};
        uint8_t* p = bytes.data() + 32 * i;
        p[0] = uint8_t(b.tsc);
        p[1] = uint8_t(b.sbc);
        p[2] = uint8_t(b.bsic);
        p[3] = uint8_t(b.type);
        std::memcpy(p + 4, &b.power, 4);
        std::memcpy(p + 8, &b.fn, 4);
        std::memcpy(p + 12, &b.df, 4);
        std::memcpy(p + 20, &b.evm, 4);
        std::memcpy(p + 24, &b.phase, 4);
    }
    bytes[256] = uint8_t(lastBsic);
    std::vector<uint32_t> words(BurstRecord::kWords);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

std::vector<std::string> Row(const GSMEDGE_Test& mode, int row)
{
    const auto t = mode.TableTexts();
    return std::vector<std::string>(t.begin() + 10 * row, t.begin() + 10 * (row + 1));
}

TEST(GsmBurstTable, RowsOfMissingUnmeasuredAndOutOfRangeBursts)
{
    StartFreshRun(InstrumentVariant::kVka);
    DspCommandPacket packet;
    RecordingMainWindow window;
    GSMEDGE_Test mode(&window, &packet, InstrumentVariant::kVka, nullptr);
    EXPECT_EQ(packet.ModeId(), 11);
    EXPECT_EQ(Row(mode, 1), std::vector<std::string>(10, "--")) << "before a result";

    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(mode.CheckResult(Record(
        {
            {5, -1, -1, 3, -62.34f, 1000, 41.96f, 0.0123f, 1.23456f},  // a normal burst
            {-1, -1, -1, -1, -60.0f, 1001, 0, 0, 0},                   // no burst
            {5, 2, 29, 4, 300.0f, 1002, 1, 1, 1},                      // not measured
            {5, -1, -1, 9, -50.0f, 1003, inf, std::nanf(""), -1e9f},    // unknown type, wild values
        },
        29)));
    EXPECT_EQ(Row(mode, 1), (std::vector<std::string>{"Normal", " ", "5", " ", "1000", "-62.3", "42.0", "1.2",
                                                       "1.2346", "29"}));
    EXPECT_EQ(Row(mode, 2), (std::vector<std::string>{" ", " ", " ", " ", " ", " ", " ", " ", " ", "Last Fn"}));
    // Row 3 tells the last frame number as of its own burst.
    EXPECT_EQ(Row(mode, 3), (std::vector<std::string>{"Sync", "29", "5", "2", "1002", " ", " ", " ", " ", "1002"}));
    EXPECT_EQ(Row(mode, 4), (std::vector<std::string>{"Type 9", " ", "5", " ", "1003", "-50.0", "---", "---", "---", " "}));

    // A result whose bursts carry no frame number keeps the last one.
    ASSERT_TRUE(mode.CheckResult(Record({{5, -1, -1, 3, -62.0f, -1, 0, 0, 0}}, -1)));
    EXPECT_EQ(Row(mode, 1)[4], " ");
    EXPECT_EQ(Row(mode, 3)[9], "1003");
    EXPECT_EQ(Row(mode, 1)[9], "-1");
    // A record shorter than the eight bursts and the last BSIC is not read.
    const auto whole = Record({}, 1);
    EXPECT_FALSE(mode.CheckResult(ResultWords(whole.data(), whole.size() - 1)));
    EXPECT_EQ(Row(mode, 3)[9], "1003");
}

} // namespace
