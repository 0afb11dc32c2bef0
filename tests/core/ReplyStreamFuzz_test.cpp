// Random datagram sequences, shaped like what the DSP sends and then broken, through the
// reception code. Under the sanitizer build any read or write past a buffer fails here.
#include <gtest/gtest.h>

#include <random>

#include "platform/ByteOrder.h"
#include "tests/fuzz/ReplyStreamHarness.h"

namespace {
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    uint32_t Next(uint32_t below) { return below ? uint32_t(random_() % below) : 0; }

    std::vector<uint8_t> Datagram(uint8_t mode, uint8_t sequence)
    {
        std::vector<uint8_t> d;
        switch (Next(4)) {
        case 0: { // a reply of any type, with a payload length that may lie
            size_t payload = Next(4) == 0 ? Next(1500) : Next(470);
            d.assign(32 + payload, 0);
            for (auto& b : d)
                b = uint8_t(Next(256));
            d[0] = 0x93;
            d[1] = Next(8) ? sequence : uint8_t(Next(256));
            const uint8_t types[] = {mode, 0, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, uint8_t(Next(256))};
            d[3] = types[Next(sizeof types)];
            d[2] = uint8_t(Next(3));
            d[28] = uint8_t(1 + Next(4));
            d[29] = uint8_t(Next(5));
            WriteU16(&d[30], uint16_t(Next(4) ? payload : Next(65536)));
            if (d[3] == 0xF0 && payload >= 4)
                WriteU16(&d[34], uint16_t(Next(2) ? payload - 4 : Next(2000)));
            break;
        }
        case 1: { // a capture packet
            size_t payload = Next(1470);
            d.assign(4 + payload, uint8_t(Next(256)));
            uint32_t word = 0x6Cu | (Next(8) << 8) | ((Next(3) ? 0 : Next(512)) << 11) | (Next(4) == 0 ? 1u << 20 : 0) |
                            ((Next(4) ? uint32_t(payload) : Next(2048)) << 21);
            WriteU32(d.data(), word);
            break;
        }
        case 2: // too short for any header
            d.assign(Next(40), uint8_t(Next(256)));
            break;
        default: // noise
            d.assign(Next(1600), 0);
            for (auto& b : d)
                b = uint8_t(Next(256));
        }
        return d;
    }

private:
    std::mt19937 random_;
};

void Append(std::vector<uint8_t>& input, const std::vector<uint8_t>& datagram)
{
    input.push_back(uint8_t(datagram.size()));
    input.push_back(uint8_t(datagram.size() >> 8));
    input.insert(input.end(), datagram.begin(), datagram.end());
}
} // namespace

TEST(ReplyStreamFuzz, BrokenDatagramSequencesAreSurvived)
{
    Generator g(20261212);
    for (int round = 0; round < 400; ++round) {
        const uint8_t mode = uint8_t(g.Next(20));
        const uint8_t sequence = uint8_t(g.Next(256));
        std::vector<uint8_t> input = {mode, sequence, uint8_t(g.Next(4)), 0, 0, uint8_t(g.Next(4)), uint8_t(g.Next(8))};
        WriteU16(&input[3], uint16_t(g.Next(3000)));
        for (uint32_t n = g.Next(40); n > 0; --n)
            Append(input, g.Datagram(mode, sequence));
        FeedReplyStream(input.data(), input.size());
    }
}

// Among the garbage, a result that arrives whole is still taken.
TEST(ReplyStreamFuzz, WholeResultsSurviveTheirNeighbours)
{
    Generator g(7);
    for (int round = 0; round < 100; ++round) {
        std::vector<uint8_t> input = {3, 42, 0, 0, 0, 1, 0};
        WriteU16(&input[3], 1000); // 1000 points, one trace: 4000 bytes of buffer
        for (uint32_t n = g.Next(6); n > 0; --n) {
            std::vector<uint8_t> d = g.Datagram(3, 42);
            // A capture start takes the datagrams after it, and device information with a
            // setup may switch the mode: both rightly end the result's chances.
            bool capture = !d.empty() && d[0] == 0x6C;
            bool modeSwitch = d.size() >= 32 && d[0] == 0x93 && d[3] == 0xF2;
            if (!capture && !modeSwitch)
                Append(input, d);
        }
        for (uint8_t k = 0; k < 3; ++k) {
            std::vector<uint8_t> f(32 + (k < 2 ? 1440 : 1000), uint8_t(k + 1));
            f[0] = 0x93;
            f[1] = 42;
            f[2] = 200;
            f[3] = 3;
            f[28] = 3;
            f[29] = k;
            WriteU16(&f[30], uint16_t(f.size() - 32));
            Append(input, f);
        }
        EXPECT_EQ(FeedReplyStream(input.data(), input.size()), 1) << "round " << round;
    }
}
