// IQ recording files decoded into float pairs and a description: both header layouts,
// the DC removal and shift, files shorter than their header claims, and hostile headers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/IqRecordingFile.h"
#include "core/CaptureFiles.h"
#include "platform/ByteOrder.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<float> ReadFloats(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(f), {});
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

void WriteF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteU32(p, bits);
}

// A newer header as the capture writer writes it.
std::vector<uint8_t> NewerHeader(uint32_t pairs, uint32_t blockLength, float scale, int32_t latitude = 37774929)
{
    IqFileHeader h;
    h.centreFrequency100Hz = 8750000; // 875 MHz
    h.bandwidthMhz = 40;
    h.latitudeE6 = latitude;
    h.longitudeE6 = -122419416;
    h.elevationCm = 1520;
    h.timeMs = 34205000;
    h.samplePairs = pairs;
    h.blockLength = blockLength;
    h.scale = scale;
    h.sampleRateMhz = 50.0f;
    std::vector<uint8_t> bytes(IqFileHeader::kSize);
    h.Write(bytes.data());
    return bytes;
}

std::vector<uint8_t> OlderHeader(uint32_t khz, uint16_t r1, uint16_t r2, uint32_t k1, uint32_t k2, uint32_t k3,
                                 float x, uint32_t pairs, int8_t q)
{
    std::vector<uint8_t> b(32);
    WriteU32(&b[0], khz);
    WriteU16(&b[4], r1);
    WriteU16(&b[6], r2);
    WriteU32(&b[8], k1);
    WriteU32(&b[12], k2);
    WriteU32(&b[16], k3);
    WriteF32(&b[20], x);
    WriteU32(&b[24], pairs);
    b[28] = uint8_t(q);
    b[29] = 20;
    return b;
}

class IqDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        fs::current_path(dir_.Path());
    }
    void TearDown() override { fs::current_path(previous_); }

    // Writes header and samples as "IQraw_t.iqr" and decodes it into the same folder.
    bool Decode(std::vector<uint8_t> file, const std::vector<int16_t>& samples, size_t extraBytes = 0)
    {
        for (int16_t s : samples) {
            file.push_back(uint8_t(s));
            file.push_back(uint8_t(uint16_t(s) >> 8));
        }
        file.resize(file.size() + extraBytes, 0x11);
        std::ofstream("IQraw_t.iqr", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        fs::remove("IQraw_t.dat");
        fs::remove("IQhdr_t.txt");
        return DecodeIqRecordingFile("IQraw_t.iqr", "IQraw_t.iqr");
    }

    TempDir dir_;
    fs::path previous_;
};

TEST(IqFileNames, DataAndTextFilesFollowTheDestinationName)
{
    EXPECT_EQ(IqDataFileName("E:\\IQraw20260427093005.iqr"), "E:\\IQraw20260427093005.dat");
    EXPECT_EQ(IqTextFileName("E:\\IQraw20260427093005.iqr"), "E:\\IQhdr20260427093005.txt");
    EXPECT_EQ(IqTextFileName("results\\IQraw_x.iqr"), "results\\IQhdr_x.txt");
    EXPECT_EQ(IqTextFileName("E:\\sea trial.iqr"), "E:\\sea trial_hdr.txt") << "not an IQraw name";
    EXPECT_EQ(IqTextFileName("E:\\.iqr"), "E:\\_hdr.txt");
}

// Without a block length the samples are only scaled; a negative scale mirrors Q.
TEST_F(IqDecoderTest, NewerHeaderWithoutBlockLengthScalesAndMirrorsQ)
{
    ASSERT_TRUE(Decode(NewerHeader(3, 0, -0.5f), {100, 200, -300, 400, 32767, -32768}));
    EXPECT_EQ(ReadFloats("IQraw_t.dat"), (std::vector<float>{50, -100, -150, -200, 16383.5f, 16384}));
    EXPECT_EQ(ReadText("IQhdr_t.txt"), "New IQR header version\n"
                                       "Fc=875.0000 MHz\n"
                                       "Fs=50.000000 MHz\n"
                                       "Usable BW=40 MHz\n"
                                       "Lat=37.774929 deg, Lon=-122.419416 deg, Elevation=15.200000 m\n"
                                       "Time stamp: 34205000 ms + 0 ns\n"
                                       "Sample pairs=3");
    ASSERT_TRUE(Decode(NewerHeader(1, 0, 1.0f, 90000001), {1, 2}));
    EXPECT_NE(ReadText("IQhdr_t.txt").find("No valid GPS info\nApproximate time stamp: 34205000 ms\n"),
              std::string::npos);
}

// A tone one cycle per block above the centre, with a DC offset: the decoder removes the
// offset and shifts the tone down to zero frequency, whatever block it is in.
TEST_F(IqDecoderTest, BlockLengthRemovesTheOffsetAndShiftsOneCyclePerBlock)
{
    constexpr int kN = 16, kPairs = 80;
    std::vector<int16_t> samples;
    for (int k = 0; k < kPairs; ++k) {
        const double a = 2 * M_PI * k / kN;
        samples.push_back(int16_t(std::lround(300 + 1000 * std::cos(a))));
        samples.push_back(int16_t(std::lround(-200 + 1000 * std::sin(a))));
    }
    ASSERT_TRUE(Decode(NewerHeader(kPairs, kN, 2.0f), samples));
    const std::vector<float> out = ReadFloats("IQraw_t.dat");
    ASSERT_EQ(out.size(), size_t(2 * kPairs));
    for (int k = 0; k < kPairs; ++k) {
        EXPECT_NEAR(out[2 * k], 2000.0f, 4.0f) << "pair " << k;
        EXPECT_NEAR(out[2 * k + 1], 0.0f, 4.0f) << "pair " << k;
    }
    // A block longer than the file: the window covers every pair and stays.
    ASSERT_TRUE(Decode(NewerHeader(4, 1000, 1.0f), {10, 0, 20, 0, 30, 0, 40, 0}));
    const std::vector<float> mean = ReadFloats("IQraw_t.dat");
    ASSERT_EQ(mean.size(), 8u);
    EXPECT_NEAR(mean[0], -15.0f, 0.01f);
    EXPECT_NEAR(mean[6], 15.0f, 0.5f);
}

// The older header: the block length from its words (reduced step by step), the scales
// from x and q, and its own description.
TEST_F(IqDecoderTest, OlderHeaderTakesBlockLengthAndScalesFromItsWords)
{
    struct Case {
        uint16_t r1, r2;
        uint32_t k1, k2, k3;
        uint32_t n;
    } const cases[] = {
        {10, 1, 0, 1, 1000, 10},  // 100000 x 1 / (10000 x 1)
        {25, 2, 5, 3, 7, 1744},   // 250000 x 3 / (215 x 2)
        {50, 1, 0, 0, 9, 0},      // K2 = 0: none
        {61, 4, 99, 4000000, 3000, 0},            // K2 x K3 x 10 wraps in 32 bits
    };
    for (const Case& c : cases) {
        const auto bytes = OlderHeader(875000, c.r1, c.r2, c.k1, c.k2, c.k3, 0.5f, 4, -2);
        std::vector<uint8_t> padded = bytes;
        padded.resize(40);
        const auto header = IqRecordingHeader::Parse(padded.data(), padded.size());
        ASSERT_TRUE(header);
        EXPECT_FALSE(header->newer);
        EXPECT_EQ(header->iScale, 0.5f);
        EXPECT_EQ(header->qScale, -1.0f);
        EXPECT_EQ(header->blockLength, c.n) << c.r1 << "/" << c.r2;
    }
    ASSERT_TRUE(Decode(OlderHeader(875000, 25, 2, 5, 3, 7, 0.5f, 4, -2), {1, 1, 2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(ReadText("IQhdr_t.txt"), "Fc=875.000 MHz\nFs=12.500000 MHz\nUsable BW=20 MHz\nSample pairs=4");
    EXPECT_EQ(ReadFloats("IQraw_t.dat").size(), 8u);
}

// Headers that claim more than the file holds, or numbers that cannot be worked with:
// what is there is decoded, or the file is refused; nothing is trusted for memory.
TEST_F(IqDecoderTest, HostileHeadersAreNotTrusted)
{
    // 2^29 + 1 pairs claimed (a 4 GB buffer, or a tiny one if the size wrapped), 10 and a
    // half pairs held: ten whole pairs are decoded and reported.
    std::vector<int16_t> samples(21, 7);
    ASSERT_TRUE(Decode(NewerHeader((1u << 29) + 1, 0, 1.0f), samples));
    EXPECT_EQ(ReadFloats("IQraw_t.dat").size(), 20u);
    EXPECT_NE(ReadText("IQhdr_t.txt").find("Sample pairs=10"), std::string::npos);
    // A block length of 2^31 with three pairs.
    ASSERT_TRUE(Decode(NewerHeader(0xFFFFFFFFu, 0x80000000u, 1.0f), {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ReadFloats("IQraw_t.dat").size(), 6u);

    struct Refused {
        const char* what;
        std::vector<uint8_t> header;
        size_t samples;
    };
    const std::vector<uint8_t> newer = NewerHeader(1, 0, 1.0f);
    const Refused refused[] = {
        {"older header dividing by zero", OlderHeader(1000, 10, 1, 0, 1, 0, 1.0f, 4, 1), 8},
        {"older header without a sample rate", OlderHeader(1000, 10, 0, 0, 0, 0, 1.0f, 4, 1), 8},
        {"no samples at all", NewerHeader(100, 0, 1.0f), 0},
        {"shorter than its header", std::vector<uint8_t>(newer.begin(), newer.begin() + 39), 0},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(Decode(r.header, std::vector<int16_t>(r.samples, 1))) << r.what;
        EXPECT_FALSE(fs::exists("IQraw_t.dat")) << r.what;
    }
}

} // namespace

// A recording whose recorder ended before it wrote a count (a count of 0) holds its pairs
// all the same: every whole pair is decoded. A count that was written is kept: pairs
// beyond it (a block that failed half-written) stay out.
TEST_F(IqDecoderTest, UncountedRecordingDecodesTheWholePairsItHolds)
{
    std::vector<int16_t> samples = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 99};
    ASSERT_TRUE(Decode(NewerHeader(0, 0, 1.0f), samples));
    EXPECT_EQ(ReadFloats("IQraw_t.dat"), (std::vector<float>{1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7}));
    EXPECT_NE(ReadText("IQhdr_t.txt").find("Sample pairs=7"), std::string::npos);

    ASSERT_TRUE(Decode(NewerHeader(3, 0, 1.0f), samples));
    EXPECT_EQ(ReadFloats("IQraw_t.dat"), (std::vector<float>{1, -1, 2, -2, 3, -3}));
    EXPECT_NE(ReadText("IQhdr_t.txt").find("Sample pairs=3"), std::string::npos);
}
