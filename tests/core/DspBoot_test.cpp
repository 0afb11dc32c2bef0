/*
 * Boots a simulated DSP that starts unbooted: boot images are written to a temporary file and
 * passed, with a connected UDP socket, to BootDspFromFile. The tests then check its result code,
 * the status texts the fake window collected and the datagrams the simulator received. Each
 * fixture test gets a fresh simulator and socket from SetUp. WriteImage always reuses one file
 * name, so each case overwrites the previous image. Records waits only for as many datagrams as
 * expected names, so expected must be set before calling it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/DspBoot.h"
#include "core/DspLink.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include <sys/socket.h>
#include "sim/BootImage.h"
#include "tests/core/FakeLinkWindow.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace {
class DspBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::SimOptions options;
        // An unbooted simulator lets the first handshake report the not-loaded state before any
        // image is sent.
        options.booted = false;
        dsp = StartSimulator(options);
        socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        ASSERT_NE(socket, INVALID_SOCKET);
    }
    void TearDown() override { closesocket(socket); }

    std::string WriteImage(const std::vector<uint8_t>& bytes)
    {
        std::string path = dir.File("RF_DSP.bin");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    int Handshake()
    {
        uint8_t sequence = 0;
        return SendTimeSync(sequence, 300, socket);
    }
    // Datagrams that were not command packets, as the DSP received them.
    std::vector<std::vector<uint8_t>> Records()
    {
        std::vector<std::vector<uint8_t>> out;
        // Polls for up to about 500 ms, rebuilding the list from everything received so far on
        // each pass, and stops once expected datagrams are there. With expected at 0 the loop
        // never runs and the result is empty.
        for (int i = 0; i < 500 && out.size() < expected; ++i) {
            out.clear();
            for (const auto& d : dsp->Received())
                if (d.bytes[0] != 0x39)
                    out.push_back(d.bytes);
            if (out.size() < expected)
                Sleep(1);
        }
        return out;
    }

    TempDir dir;
    std::unique_ptr<sim::DspSimulator> dsp;
    SOCKET socket = INVALID_SOCKET;
    FakeLinkWindow window;
    size_t expected = 0;
};

// Builds one image record: a two-byte length, then length bytes of 0xAA with byte 3 of the body
// set to sequence. Record(8, 1) gives 10 bytes whose body is AA AA AA 01 AA AA AA AA.
std::vector<uint8_t> Record(uint16_t length, uint8_t sequence)
{
    std::vector<uint8_t> r(2 + size_t(length), 0xAA);
    WriteU16(&r[0], length);
    if (length > 3)
        r[2 + 3] = sequence;
    return r;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace

TEST_F(DspBootTest, ImageBootsTheDsp)
{
    EXPECT_EQ(Handshake(), 3); // RF variant, not loaded
    std::string path = WriteImage(sim::MakeBootImageFile(40, 1024, 5));
    EXPECT_EQ(BootDspFromFile(path.c_str(), &window, socket), BootResult::kAllSent);
    EXPECT_EQ(window.LastStatus(), "All boot packets sent.");
    // The status just before the final one names the last packet's sequence.
    EXPECT_EQ(window.statusTexts[window.statusTexts.size() - 2], "Sending packet seq: 39");
    expected = 40;
    EXPECT_EQ(Records().size(), 40u);
    EXPECT_EQ(Handshake(), 5); // running
}

TEST_F(DspBootTest, RecordsArePaddedToThirtyTwoBytes)
{
    std::string path = WriteImage(Concat({Record(8, 1), Record(1472, 2), Record(12, 3)}));
    EXPECT_EQ(BootDspFromFile(path.c_str(), &window, socket), BootResult::kAllSent);
    expected = 3;
    auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].size(), 32u);
    // Byte 7 is the last of the 8-byte body and byte 8 the first padding byte, so the body goes
    // out without its length prefix and is zero-filled to 32.
    EXPECT_EQ(records[0][7], 0xAA);
    EXPECT_EQ(records[0][8], 0);
    // A 1472-byte record is sent at its own size, without padding.
    EXPECT_EQ(records[1].size(), 1472u);
    EXPECT_EQ(records[2].size(), 32u);
}

TEST_F(DspBootTest, ResultCodesAndTexts)
{
    // Each case gives the result code, the last status text and how many records reach the DSP. A
    // record of length 0 or 4, or one of 1476 bytes, ends the image with success, and nothing from
    // it or after it is sent.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int result;
        std::string text;
        size_t sent;
    } cases[] = {
        {"length 0 ends the image", Concat({Record(8, 1), Record(0, 0), Record(8, 2)}), 0, "All boot packets sent.", 1},
        {"length 4 ends the image", Concat({Record(8, 1), Record(4, 0)}), 0, "All boot packets sent.", 1},
        {"1476 bytes end the image unsent", Concat({Record(8, 1), Record(1476, 9)}), 0, "All boot packets sent.", 1},
        {"no first length", {}, 3, "File Empty", 0},
        {"half a length", {0x08}, 3, "File Empty", 0},
        {"record shorter than its length", Concat({Record(8, 1), std::vector<uint8_t>{16, 0, 1, 2}}), 4,
         "Reading lenth error", 1},
        {"length not a multiple of 4", Concat({Record(8, 1), Record(6, 2)}), 6, "Packet Len not M4: 6", 1},
    };
    for (const Case& c : cases) {
        // Clearing both keeps the counts and texts of earlier cases out of this one.
        dsp->ClearReceived();
        window.statusTexts.clear();
        std::string path = WriteImage(c.file);
        EXPECT_EQ(BootDspFromFile(path.c_str(), &window, socket), c.result) << c.what;
        EXPECT_EQ(window.LastStatus(), c.text) << c.what;
        expected = c.sent;
        EXPECT_EQ(Records().size(), c.sent) << c.what;
    }
    // No file was written under this name, so opening it fails.
    EXPECT_EQ(BootDspFromFile(dir.File("HXT_DSP.bin").c_str(), &window, socket), BootResult::kFileMissing);
    EXPECT_EQ(window.LastStatus(), "DSP file missing");
}

TEST(DspBootWithoutPeer, SendFailureIsReported)
{
    // No simulator runs here; the image is written straight to a temporary file.
    TempDir dir;
    std::string path = dir.File("PEB_VNA_DSP.bin");
    auto image = sim::MakeBootImageFile(2, 64, 1);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    // A socket that was never connected cannot send.
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    FakeLinkWindow window;
    EXPECT_EQ(BootDspFromFile(path.c_str(), &window, s), BootResult::kSendFailed);
    // rfind at position 0 checks only that the status starts with this prefix; whatever follows it
    // is not checked.
    EXPECT_EQ(window.LastStatus().rfind("send failed (", 0), 0u) << window.LastStatus();
    closesocket(s);
}
