#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

#include "core/CaptureFiles.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspLink.h"
#include "core/GlobalSettings.h"
#include "core/GnssFix.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "platform/Clock.h"
#include "tests/core/FakeLinkWindow.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// 2026-12-12 13:45:56 local time (the tests run in UTC).
constexpr int64_t kNowMs = int64_t(1797083156) * 1000;
constexpr size_t kIqBlockBytes = 32 + 4 * sim::DspSimulator::kIqPairsPerBlock;

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWallClockForTesting([] { return kNowMs; });
        previousDir = fs::current_path();
        fs::current_path(dir.Path());
        fs::create_directory("results");
        sim::SimOptions options;
        options.streamResults = false;
        dsp = StartSimulator(options);
        socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        ASSERT_NE(socket, INVALID_SOCKET);
        link = std::make_unique<DspLink>(socket, packet, nullptr, &window);
        link->SetCaptureFolder(dir.Path().string() + "/");
        packet.SetSetting(Settings::kCenterFrequencyKhz, 875000);
        ASSERT_EQ(Command(CommandCode::kStart, 0), 0);
        ASSERT_EQ(g_iqBlockSize.load(), kIqBlockBytes);
    }
    void TearDown() override
    {
        if (link && link->CaptureWriter())
            link->CaptureWriter()->WaitForEnd();
        link.reset();
        closesocket(socket);
        fs::current_path(previousDir);
        SetWallClockForTesting({});
    }

    int Command(uint8_t code, uint32_t argument)
    {
        packet.ClearCommand();
        packet.SetCode(code);
        packet.SetU32(DspCommandPacket::kArgumentOffset, argument);
        int r = link->SendCommandWaitAck();
        packet.ClearCommand();
        return r;
    }
    // Lets the link take what arrives until nothing has come for `quietMs`.
    void Pump(int quietMs = 300)
    {
        int64_t quietSince = SteadyMilliseconds();
        std::string text;
        while (SteadyMilliseconds() - quietSince < quietMs) {
            link->ReceiveResult(false, text);
            if (!text.empty())
                quietSince = SteadyMilliseconds();
            if (WaitReadable(socket, 20))
                quietSince = SteadyMilliseconds();
        }
        if (link->CaptureWriter())
            link->CaptureWriter()->WaitForEnd();
    }
    bool Saw(const std::string& text)
    {
        auto t = window.statusTexts;
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    std::vector<uint8_t> Read(const fs::path& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }

    // Starts an IQ capture whose writer hangs at its drive (the opening of its temporary
    // file waits until release is set) and returns that writer once it hangs there.
    std::shared_ptr<CWinThread> CaptureWithAWriterHungAtItsDrive(std::atomic<bool>& release)
    {
        SetFileOpenerForTesting([&release, &held = writerHeld](const std::string& path, const char* mode) {
            while (path.find(".part") != std::string::npos && !release.load()) {
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return std::fopen(path.c_str(), mode);
        });
        EXPECT_EQ(Command(CommandCode::kIqCapture, 0), 0);
        std::string text;
        for (int64_t deadline = SteadyMilliseconds() + 15000; !writerHeld.load() && SteadyMilliseconds() < deadline;) {
            link->ReceiveResult(false, text);
            WaitReadable(socket, 20);
        }
        EXPECT_TRUE(writerHeld.load()) << "the capture's writer is held at its drive";
        return writerHeld.load() ? link->CaptureWriter() : nullptr;
    }

    // Set by the file opener of CaptureWithAWriterHungAtItsDrive once the writer hangs
    // there; a member, as the writer outlives the call.
    std::atomic<bool> writerHeld{false};
    TempDir dir;
    fs::path previousDir;
    std::unique_ptr<sim::DspSimulator> dsp;
    SOCKET socket = INVALID_SOCKET;
    DspCommandPacket packet;
    FakeLinkWindow window;
    std::unique_ptr<DspLink> link;
};
} // namespace

TEST_F(CaptureTest, IqCaptureIsGatheredAndWrittenByTheWriterThread)
{
    ASSERT_EQ(Command(CommandCode::kIqCapture, 0), 0);
    Pump();
    const fs::path file = dir.Path() / "IQraw20261212134556.iqr";
    std::vector<uint8_t> bytes = Read(file);
    ASSERT_EQ(bytes.size(), kIqBlockBytes);
    EXPECT_EQ(bytes, dsp->CapturesSent().back()) << "the file is what the instrument sent";
    EXPECT_TRUE(Saw("Wait...Writing to file"));
    ASSERT_GE(window.statusTexts.size(), 2u);
    EXPECT_EQ(window.statusTexts[window.statusTexts.size() - 2], "Data captured");
    EXPECT_EQ(window.LastStatus(), "File processing done.");
    EXPECT_EQ(window.KeyStates(), (std::vector<bool>{false, true}));
    EXPECT_EQ(window.lastCapture, file.string());
    EXPECT_EQ(packet.Code(), CommandCode::kCaptureTransfer) << "the capture is ended at the instrument";
    EXPECT_FALSE(g_captureWriting.load()) << "the writer's end takes effect without a paint";
    EXPECT_FALSE(fs::exists(file.string() + ".part"));
}

// Two captures named in the same second (the clock stands still here) keep a file each.
// A file job of the operator's runs (or has been asked to stop) while the instrument's
// captures arrive, one gathered and written by the writer thread, one streamed: each
// capture holds and frees the keys for itself and marks only its own writing; the job's
// state and its hold on the keys are left as the job set them.
TEST_F(CaptureTest, CapturesLeaveARunningFileJobAlone)
{
    for (const uint8_t jobState : {uint8_t(FileJobState::kRunning), uint8_t(FileJobState::kStopAsked)}) {
        SCOPED_TRACE(int(jobState));
        g_fileJobState = jobState;
        window.keyStates.clear();
        ASSERT_EQ(Command(CommandCode::kIqCapture, 0), 0);
        Pump();
        ASSERT_EQ(Command(CommandCode::kEngineerUse, 0), 0);
        Pump();
        EXPECT_EQ(window.KeyStates(), (std::vector<bool>{false, true, false, true}));
        EXPECT_TRUE(window.JobKeyStates().empty()) << "the job's hold on the keys is the job's to end";
        EXPECT_EQ(g_fileJobState.load(), jobState) << "the job runs on";
        EXPECT_FALSE(g_captureWriting.load());
    }
    g_fileJobState = FileJobState::kIdle;
}

TEST_F(CaptureTest, CapturesInTheSameSecondKeepTheirOwnFiles)
{
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(Command(CommandCode::kIqCapture, 0), 0);
        Pump();
        ASSERT_EQ(Command(CommandCode::kHxtResultsCapture, 0), 0);
        Pump();
    }
    const auto sent = dsp->CapturesSent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(Read(dir.Path() / "IQraw20261212134556.iqr"), sent[0]);
    EXPECT_EQ(Read(dir.Path() / "IQraw20261212134556_1.iqr"), sent[2]);
    EXPECT_EQ(window.lastCapture, (dir.Path() / "IQraw20261212134556_1.iqr").string());
    EXPECT_EQ(Read(dir.Path() / "ResLog261212134556.rrd"), sent[1]);
    EXPECT_EQ(Read(dir.Path() / "ResLog261212134556_1.rrd"), sent[3]);
}

TEST_F(CaptureTest, StreamedCapturesGoStraightToTheirFiles)
{
    struct Case {
        uint8_t command;
        fs::path file;
        size_t size;
        uint8_t fill;
    } cases[] = {
        {CommandCode::kEngineerUse, dir.Path() / "results" / "Debugcap.dat", 3000, 0xD5},
        {CommandCode::kHxtResultsCapture, dir.Path() / "ResLog261212134556.rrd", 16000, 0x4C},
    };
    for (const Case& c : cases) {
        window.statusTexts.clear();
        ASSERT_EQ(Command(c.command, 0), 0);
        Pump();
        EXPECT_EQ(Read(c.file), std::vector<uint8_t>(c.size, c.fill)) << c.file;
        EXPECT_EQ(window.LastStatus(), "Data captured");
        EXPECT_EQ(packet.Code(), CommandCode::kCaptureTransfer);
        EXPECT_EQ(window.KeyStates().back(), true);
    }
}

TEST_F(CaptureTest, ProgressIsShownEvery256Packets)
{
    Command(CommandCode::kApplySetup, 0); // the simulator learns where to send
    link->ExpectCaptureFor(CommandCode::kEngineerUse);
    for (const auto& p : sim::DspSimulator::MakeCapturePackets(0, std::vector<uint8_t>(600 * 8, 1), 8))
        dsp->SendRaw(p);
    Pump();
    EXPECT_TRUE(Saw("Capturing:      100"));
    EXPECT_TRUE(Saw("Capturing:      200"));
    EXPECT_FALSE(Saw("Capturing:      300"));
    EXPECT_EQ(fs::file_size(dir.Path() / "results" / "Debugcap.dat"), 4800u);
}

TEST_F(CaptureTest, SpectrumRecordingHasTheAnnouncedSize)
{
    dsp->SetRecordedTraces(1000);
    ASSERT_EQ(Command(CommandCode::kApplySetup, 0), 0); // the new device information arrives ...
    auto stored = dsp->DeviceInfo();
    dsp->SendRaw(dsp->MakeReply(0xF1, std::vector<uint8_t>(stored.begin(), stored.end())));
    Pump(100);
    ASSERT_EQ(g_deviceInfo.Get().RecordedTraceCount(), 1000u);
    ASSERT_EQ(Command(CommandCode::kRetrieveRecording, 0), 0); // ... and the recording is fetched
    Pump();
    EXPECT_EQ(Read(dir.Path() / "SPrec261212134556.spr"), dsp->CapturesSent().back());
    EXPECT_EQ(dsp->CapturesSent().back().size(), 4004u);
    EXPECT_EQ(window.retrieveRequests, 0);
}

// A fetched recording that meets a full disk: no short recording or temporary is left,
// the failure is the last word, and the file job is over.
TEST_F(CaptureTest, RecordingOnAFullDiskLeavesNothingShort)
{
    dsp->SetRecordedTraces(1000);
    ASSERT_EQ(Command(CommandCode::kApplySetup, 0), 0);
    auto stored = dsp->DeviceInfo();
    dsp->SendRaw(dsp->MakeReply(0xF1, std::vector<uint8_t>(stored.begin(), stored.end())));
    Pump(100);
    // The disk takes 1000 bytes of a file, then refuses.
    struct Cookie {
        std::FILE* real;
        size_t room = 1000;
    };
    SetFileOpenerForTesting([](const std::string& path, const char* mode) -> std::FILE* {
        std::FILE* real = std::fopen(path.c_str(), mode);
        if (!real || mode[0] != 'w')
            return real;
        cookie_io_functions_t io{};
        io.write = [](void* c, const char* data, size_t size) -> ssize_t {
            auto* cookie = static_cast<Cookie*>(c);
            if (size > cookie->room) {
                errno = ENOSPC;
                return 0;
            }
            cookie->room -= size;
            return ssize_t(std::fwrite(data, 1, size, cookie->real));
        };
        io.close = [](void* c) -> int {
            auto* cookie = static_cast<Cookie*>(c);
            const int r = std::fclose(cookie->real);
            delete cookie;
            return r;
        };
        return fopencookie(new Cookie{real}, mode, io);
    });
    ASSERT_EQ(Command(CommandCode::kRetrieveRecording, 0), 0);
    Pump();
    SetFileOpenerForTesting({});
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{}) << "no short recording, no temporary";
    EXPECT_EQ(window.LastStatus(), "File write error");
    EXPECT_EQ(window.KeyStates().back(), true);
    EXPECT_FALSE(g_captureWriting.load());
}

// A capture that fails writes nothing, says why, and gives the keys back.
TEST_F(CaptureTest, FailedInMemoryCapturesWriteNothing)
{
    struct Case {
        const char* what;
        sim::CaptureFaults faults;
        std::string text;
    } cases[] = {
        {"packets stop for over 3 s", {3, 3300, 0, -1}, "Missing data packets"},
        {"a packet is lost", {-1, 0, 0, 5}, "Missing data packets"},
        {"more data than announced", {-1, 0, 2000, -1}, "Too many data packets"},
    };
    for (const Case& c : cases) {
        window.statusTexts.clear();
        dsp->SetCaptureFaults(c.faults);
        ASSERT_EQ(Command(CommandCode::kIqCapture, 0), 0);
        Pump(c.faults.pauseMs + 500);
        EXPECT_TRUE(Saw(c.text)) << c.what;
        EXPECT_FALSE(Saw("Wait...Writing to file")) << c.what;
        EXPECT_EQ(window.KeyStates().back(), true) << c.what;
        EXPECT_FALSE(fs::exists(dir.Path() / "IQraw20261212134556.iqr")) << c.what;
    }
}

TEST_F(CaptureTest, FailedRecordingIsAskedForAgain)
{
    dsp->SetRecordedTraces(1000);
    dsp->SendRaw(dsp->MakeReply(0xF1, [&] {
        auto b = dsp->DeviceInfo();
        return std::vector<uint8_t>(b.begin(), b.end());
    }()));
    Pump(100);
    dsp->SetCaptureFaults({-1, 0, 0, 2});
    ASSERT_EQ(Command(CommandCode::kRetrieveRecording, 0), 0);
    Pump(3500);
    EXPECT_TRUE(Saw("Missing data packets"));
    EXPECT_EQ(window.retrieveRequests, 1);
}

TEST_F(CaptureTest, StreamThatStallsIsIncomplete)
{
    dsp->SetCaptureFaults({1, 2300, 0, -1});
    ASSERT_EQ(Command(CommandCode::kEngineerUse, 0), 0);
    Pump(2800);
    EXPECT_TRUE(Saw("Capture Incomplete"));
    EXPECT_EQ(window.KeyStates().back(), true);
}

TEST_F(CaptureTest, StrayAndUnknownPackets)
{
    Command(CommandCode::kApplySetup, 0);
    auto packets = sim::DspSimulator::MakeCapturePackets(2, std::vector<uint8_t>(3000, 7));
    dsp->SendRaw(packets[1]); // the middle of a capture that was never started
    Pump(100);
    EXPECT_TRUE(window.statusTexts.empty());
    EXPECT_TRUE(window.KeyStates().empty());
    dsp->SendRaw(sim::DspSimulator::MakeCapturePackets(6, std::vector<uint8_t>(8, 0))[0]);
    Pump(100);
    EXPECT_EQ(window.LastStatus(), "Unknown raw packet");
}

TEST_F(CaptureTest, ContinuousCaptureFillsNumberedFiles)
{
    const std::string base = (dir.Path() / "CIQraw2612121345").string();
    link->StartContinuousCapture({base, 2, 2});
    ASSERT_EQ(Command(CommandCode::kContinuousIq, 60), 0);
    for (int64_t end = SteadyMilliseconds() + 3000; link->ContinuousCaptureActive() && SteadyMilliseconds() < end;) {
        std::string text;
        link->ReceiveResult(false, text);
        WaitReadable(socket, 20);
    }
    EXPECT_FALSE(link->ContinuousCaptureActive());
    EXPECT_EQ(packet.Code(), CommandCode::kContinuousIq);
    EXPECT_EQ(packet.Argument(), 0u) << "the capture is stopped at the instrument";
    ASSERT_EQ(Command(CommandCode::kContinuousIq, 0), 0);
    Pump();
    EXPECT_TRUE(Saw("File-seq: 0"));
    EXPECT_TRUE(Saw("File-seq: 1"));
    EXPECT_TRUE(Saw("Acquisition done"));
    for (const char* name : {"_0.iqr", "_1.iqr"}) {
        std::vector<uint8_t> file = Read(base + name);
        const size_t samples = 4 * sim::DspSimulator::kIqPairsPerBlock;
        ASSERT_EQ(file.size(), 40 + 2 * samples) << name;
        EXPECT_EQ(file[7], 0xF9);
        EXPECT_EQ(ReadU32(&file[0]), 8750000u) << "centre frequency in 100 Hz";
        EXPECT_EQ(ReadU32(&file[24]), 2 * sim::DspSimulator::kIqPairsPerBlock);
        float rate;
        uint32_t bits = ReadU32(&file[36]);
        std::memcpy(&rate, &bits, 4);
        EXPECT_EQ(rate, 20.0f);
    }
    EXPECT_FALSE(fs::exists(base + "_2.iqr"));

    // Each file holds the samples of its two blocks, without the blocks' own headers.
    auto blocks = dsp->CapturesSent();
    ASSERT_GE(blocks.size(), 4u);
    std::vector<uint8_t> expected;
    for (int b = 0; b < 2; ++b)
        expected.insert(expected.end(), blocks[size_t(b)].begin() + 32, blocks[size_t(b)].end());
    std::vector<uint8_t> first = Read(base + "_0.iqr");
    EXPECT_TRUE(std::equal(first.begin() + 40, first.end(), expected.begin(), expected.end()));
}

// The header of a continuous capture's file carries the position of the GNSS fix the
// capture was made with; without a fix it carries a latitude outside -90..90 degrees, which
// the decoder reads as "no valid GPS info", not a position at 0, 0.
TEST_F(CaptureTest, ContinuousCaptureHeaderTellsTheFixOrItsAbsence)
{
    GnssFix fixed;
    WriteU32(&fixed.bytes[0], 37774929);
    WriteU32(&fixed.bytes[4], uint32_t(-122419416));
    WriteU32(&fixed.bytes[8], 1520);
    WriteU32(&fixed.bytes[12], 45296789);
    fixed.bytes[16] = 7;
    GnssFix lost = fixed;
    lost.bytes[16] = 0;
    struct Case {
        const char* what;
        GnssFix fix;
        int32_t latitude, longitude, elevation;
    } const cases[] = {
        {"with a fix", fixed, 37774929, -122419416, 1520},
        {"fix lost", lost, IqFileHeader::kNoPosition, IqFileHeader::kNoPosition, 0},
        {"never a fix", GnssFix{}, IqFileHeader::kNoPosition, IqFileHeader::kNoPosition, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gnssFix.Set(c.fix);
        const std::string base = (dir.Path() / ("CIQraw" + std::to_string(n++))).string();
        link->StartContinuousCapture({base, 1, 1});
        ASSERT_EQ(Command(CommandCode::kContinuousIq, 60), 0);
        for (int64_t end = SteadyMilliseconds() + 3000; link->ContinuousCaptureActive() && SteadyMilliseconds() < end;) {
            std::string text;
            link->ReceiveResult(false, text);
            WaitReadable(socket, 20);
        }
        ASSERT_EQ(Command(CommandCode::kContinuousIq, 0), 0);
        Pump();
        const std::vector<uint8_t> file = Read(base + "_0.iqr");
        ASSERT_GE(file.size(), IqFileHeader::kSize);
        EXPECT_EQ(int32_t(ReadU32(&file[8])), c.latitude);
        EXPECT_EQ(int32_t(ReadU32(&file[12])), c.longitude);
        EXPECT_EQ(int32_t(ReadU32(&file[16])), c.elevation);
    }
    g_gnssFix.Set(GnssFix{});
}

// Commands go out while the blocks stream on. The instrument answers late, so blocks
// arrive while each command waits for its acknowledgement: they are kept and end up in
// the sequence, all of them, once each and in order; the stop's acknowledgement ends it.
TEST_F(CaptureTest, CommandsDuringAContinuousCaptureLoseNoBlock)
{
    const std::string base = (dir.Path() / "CIQraw2612121345").string();
    dsp->SetIqBlockInterval(15);
    dsp->SetAnswerDelay(60);
    link->StartContinuousCapture({base, 3, 0});
    ASSERT_EQ(Command(CommandCode::kContinuousIq, 0xFFFFFFFFu), 0);
    for (uint32_t averaging = 2; averaging < 8; ++averaging) {
        for (int64_t end = SteadyMilliseconds() + 40; SteadyMilliseconds() < end;) {
            std::string text;
            link->ReceiveResult(false, text);
            WaitReadable(socket, 5);
        }
        ASSERT_EQ(Command(CommandCode::kAveraging, averaging), 0);
    }
    ASSERT_EQ(Command(CommandCode::kContinuousIq, 0), 0);
    link->StopContinuousCapture();
    EXPECT_FALSE(link->ContinuousCaptureActive());
    Pump();

    const auto blocks = dsp->CapturesSent();
    ASSERT_GE(blocks.size(), 10u);
    std::vector<uint8_t> sent, stored;
    for (const auto& b : blocks)
        sent.insert(sent.end(), b.begin() + 32, b.end());
    for (size_t n = 0; fs::exists(base + "_" + std::to_string(n) + ".iqr"); ++n) {
        std::vector<uint8_t> file = Read(base + "_" + std::to_string(n) + ".iqr");
        ASSERT_GE(file.size(), 40u);
        EXPECT_EQ(4 * uint64_t(ReadU32(&file[24])), file.size() - 40) << "the header counts the pairs of file " << n;
        stored.insert(stored.end(), file.begin() + 40, file.end());
    }
    EXPECT_EQ(stored.size(), sent.size()) << "blocks sent " << blocks.size();
    EXPECT_TRUE(stored == sent) << "every block once, in order";
    EXPECT_FALSE(Saw("Error: 3"));
}

// A block that breaks off stops the capture, but the blocks before it stay in their file;
// a capture started again within the same minute numbers files of its own.
TEST_F(CaptureTest, BrokenBlockKeepsTheBlocksBeforeIt)
{
    link->SetCaptureTimeoutsForTesting(300, 300);
    const std::string base = (dir.Path() / "CIQraw2612121345").string();
    auto block = [](uint8_t fill) {
        std::vector<uint8_t> b(kIqBlockBytes, fill);
        return sim::DspSimulator::MakeCapturePackets(1, b);
    };
    Command(CommandCode::kApplySetup, 0);
    link->StartContinuousCapture({base, 3, 0});
    for (const auto& p : block(0x11))
        dsp->SendRaw(p);
    auto broken = block(0x22);
    broken.pop_back();
    for (const auto& p : broken)
        dsp->SendRaw(p);
    Pump(500);
    EXPECT_EQ(window.LastStatus(), "Error: 3");
    EXPECT_FALSE(link->ContinuousCaptureActive());
    EXPECT_EQ(packet.Code(), CommandCode::kContinuousIq);
    EXPECT_EQ(packet.Argument(), 0u) << "the instrument is told to stop";
    const std::vector<uint8_t> first = Read(base + "_0.iqr");
    ASSERT_EQ(first.size(), 40 + kIqBlockBytes - 32);
    EXPECT_EQ(ReadU32(&first[24]), sim::DspSimulator::kIqPairsPerBlock);
    EXPECT_TRUE(std::all_of(first.begin() + 40, first.end(), [](uint8_t b) { return b == 0x11; }));

    packet.ClearCommand();
    link->StartContinuousCapture({base, 3, 0});
    for (const auto& p : block(0x33))
        dsp->SendRaw(p);
    Pump(200);
    link->StopContinuousCapture();
    EXPECT_EQ(Read(base + "_0.iqr"), first);
    const std::vector<uint8_t> again = Read(base + "_1_0.iqr");
    ASSERT_EQ(again.size(), 40 + kIqBlockBytes - 32);
    EXPECT_TRUE(std::all_of(again.begin() + 40, again.end(), [](uint8_t b) { return b == 0x33; }));
}

// Without an announced size (or with one no instrument holds) there is no buffer to fill:
// the capture is kept as a stream instead.
TEST_F(CaptureTest, UnannouncedOrAbsurdSizesAreStreamed)
{
    Command(CommandCode::kApplySetup, 0);
    const std::vector<uint8_t> data(5000, 0x3C);
    g_iqBlockSize.store(0);
    link->ExpectCaptureFor(CommandCode::kIqCapture);
    for (const auto& p : sim::DspSimulator::MakeCapturePackets(2, data))
        dsp->SendRaw(p);
    Pump();
    EXPECT_EQ(Read(dir.Path() / "IQraw20261212134556.iqr"), data);
    EXPECT_EQ(window.LastStatus(), "Data captured");

    DeviceInfoBlock info = g_deviceInfo.Get();
    WriteU32(&info.bytes[DeviceInfoBlock::kRecordedTraceCountOffset], 0x40000000); // 4 GiB
    g_deviceInfo.Set(info);
    link->ExpectCaptureFor(CommandCode::kRetrieveRecording);
    for (const auto& p : sim::DspSimulator::MakeCapturePackets(3, data))
        dsp->SendRaw(p);
    Pump();
    EXPECT_EQ(Read(dir.Path() / "SPrec261212134556.spr"), data);

    // A first packet larger than the whole announced capture is refused, not copied.
    g_iqBlockSize.store(100);
    window.statusTexts.clear();
    link->ExpectCaptureFor(CommandCode::kIqCapture);
    for (const auto& p : sim::DspSimulator::MakeCapturePackets(2, data))
        dsp->SendRaw(p);
    Pump();
    EXPECT_EQ(window.LastStatus(), "Too many data packets");
}

// A fresh installation has no results folder: the captures make it, streamed and
// gathered alike, and nothing is left under a temporary name.
TEST_F(CaptureTest, CapturesMakeTheirMissingFolder)
{
    fs::remove_all("results");
    link->SetCaptureFolder("results\\");
    ASSERT_EQ(Command(CommandCode::kIqCapture, 0), 0);
    Pump();
    ASSERT_EQ(Command(CommandCode::kEngineerUse, 0), 0);
    Pump();
    const auto sent = dsp->CapturesSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Read(dir.Path() / "results" / "IQraw20261212134556.iqr"), sent[0]);
    EXPECT_EQ(Read(dir.Path() / "results" / "Debugcap.dat"), sent[1]);
    EXPECT_FALSE(Saw("File open error"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path() / "results"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Debugcap.dat", "IQraw20261212134556.iqr"}));
}

namespace {
// Every file under `root`, as paths relative to it.
std::vector<std::string> FilesUnder(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

// Capture datagrams nobody asked for are filed nowhere, however many come: whole captures
// of every kind that makes a file, and first packets alone. While a capture the operator
// asked for runs amid them, only that capture's file appears, and the next stray after
// it is not let in by the same request.
TEST_F(CaptureTest, UnrequestedCapturesFileNothing)
{
    Command(CommandCode::kApplySetup, 0);
    std::vector<std::vector<uint8_t>> flood;
    for (uint8_t kind : {0, 1, 2, 3, 4}) {
        const size_t size = kind == 1 || kind == 2 ? kIqBlockBytes : 3000;
        for (auto& p : sim::DspSimulator::MakeCapturePackets(kind, std::vector<uint8_t>(size, uint8_t(0xA0 + kind))))
            flood.push_back(std::move(p));
    }
    const size_t wholeCaptures = flood.size();
    while (flood.size() < 5000) {
        const size_t k = flood.size();
        flood.push_back(sim::DspSimulator::MakeCapturePackets(uint8_t(k % 5), std::vector<uint8_t>(64, uint8_t(k)))[0]);
    }
    ASSERT_GE(wholeCaptures, 5u);
    const std::vector<std::string> before = FilesUnder(dir.Path());
    for (size_t k = 0; k < flood.size(); ++k) {
        dsp->SendRaw(flood[k]);
        if (k % 200 == 199)
            Pump(20); // the socket's buffer holds only so much
    }
    Pump();
    EXPECT_EQ(FilesUnder(dir.Path()), before) << "no file for 5000 unrequested datagrams";
    EXPECT_TRUE(window.statusTexts.empty()) << window.LastStatus();
    EXPECT_TRUE(window.KeyStates().empty()) << "the keys were never taken for a capture";
    EXPECT_EQ(packet.Code(), 0) << "no capture to end at the instrument";

    // The operator's IQ capture, with strays of every kind before and after it.
    for (size_t k = 0; k < 50; ++k)
        dsp->SendRaw(flood[wholeCaptures + k]);
    ASSERT_EQ(Command(CommandCode::kIqCapture, 0), 0);
    Pump();
    for (size_t k = 50; k < 300; ++k)
        dsp->SendRaw(flood[wholeCaptures + k]);
    for (const auto& p : sim::DspSimulator::MakeCapturePackets(2, std::vector<uint8_t>(kIqBlockBytes, 0x5A)))
        dsp->SendRaw(p);
    Pump();
    std::vector<std::string> expected = before;
    expected.push_back("IQraw20261212134556.iqr");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesUnder(dir.Path()), expected);
    EXPECT_EQ(Read(dir.Path() / "IQraw20261212134556.iqr"), dsp->CapturesSent().back())
        << "the file holds the capture asked for";
    ASSERT_GE(window.statusTexts.size(), 2u);
    EXPECT_EQ(window.statusTexts[window.statusTexts.size() - 2], "Data captured");
    EXPECT_EQ(window.LastStatus(), "File processing done.");
}

namespace {
// A drive that takes `room` bytes of every file opened for writing, then refuses more.
void FillDriveAfter(size_t room)
{
    static size_t g_room;
    g_room = room;
    struct Cookie {
        std::FILE* real;
        size_t room;
    };
    SetFileOpenerForTesting([](const std::string& path, const char* mode) -> std::FILE* {
        std::FILE* real = std::fopen(path.c_str(), mode);
        if (!real || mode[0] != 'w')
            return real;
        cookie_io_functions_t io{};
        io.write = [](void* c, const char* data, size_t size) -> ssize_t {
            auto* cookie = static_cast<Cookie*>(c);
            if (size > cookie->room) {
                errno = ENOSPC;
                return 0;
            }
            cookie->room -= size;
            return ssize_t(std::fwrite(data, 1, size, cookie->real));
        };
        io.close = [](void* c) -> int {
            auto* cookie = static_cast<Cookie*>(c);
            const int r = std::fclose(cookie->real);
            delete cookie;
            return r;
        };
        return fopencookie(new Cookie{real, g_room}, mode, io);
    });
}
} // namespace

// A stream asked for that never ends is cut off, and one that meets a full drive ends:
// the capture reports an error, the rest of the stream files nothing more, and no file of
// it is left (every endless stream would leave another gigabyte).
TEST_F(CaptureTest, StreamThatFailsLeavesNoFile)
{
    struct Case {
        const char* what;
        uint8_t command;
        uint8_t kind;
        uint64_t cutOffBytes; // 0: the instrument's limit
        size_t driveRoom;     // 0: room enough
    };
    const Case cases[] = {
        {"debug dump cut off", CommandCode::kEngineerUse, CaptureKind::kDebug, 64 * 1000, 0},
        {"result log cut off", CommandCode::kHxtResultsCapture, CaptureKind::kResultLog, 64 * 1000, 0},
        {"result log cut off again", CommandCode::kHxtResultsCapture, CaptureKind::kResultLog, 64 * 1000, 0},
        {"debug dump on a full drive", CommandCode::kEngineerUse, CaptureKind::kDebug, 0, 20 * 1000},
    };
    const std::vector<std::string> before = FilesUnder(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.statusTexts.clear();
        link->SetLargestStreamedCaptureForTesting(c.cutOffBytes != 0 ? c.cutOffBytes : 1ull << 30);
        if (c.driveRoom != 0)
            FillDriveAfter(c.driveRoom);
        Command(CommandCode::kApplySetup, 0);
        link->ExpectCaptureFor(c.command);
        auto packets = sim::DspSimulator::MakeCapturePackets(c.kind, std::vector<uint8_t>(100 * 1000, 0x42), 1000);
        packets.pop_back(); // never the last packet
        for (const auto& p : packets)
            dsp->SendRaw(p);
        Pump();
        SetFileOpenerForTesting({});
        EXPECT_TRUE(Saw("Data capture Err"));
        EXPECT_FALSE(Saw("Data captured"));
        EXPECT_EQ(FilesUnder(dir.Path()), before) << "no file of the failed capture";
        EXPECT_EQ(window.KeyStates().back(), true);
        EXPECT_EQ(packet.Code(), 0) << "the capture is not confirmed to the instrument";
    }
}

// The window closes while a capture streams in and would go on for long: the capture is
// given up at once (the close does not wait for its end or its silence), its unfinished
// file goes as an unfinished capture's does at a close, nothing is confirmed to the
// instrument, and no text claims an outcome.
TEST_F(CaptureTest, CloseBreaksOffACaptureUnderWay)
{
    struct Case {
        const char* what;
        uint8_t command;
        uint8_t kind;
        size_t bytes;
    };
    const Case cases[] = {
        {"streamed debug dump", CommandCode::kEngineerUse, CaptureKind::kDebug, 4000 * 1000},
        {"IQ capture gathered in memory", CommandCode::kIqCapture, CaptureKind::kIq, kIqBlockBytes},
    };
    const std::vector<std::string> before = FilesUnder(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The instrument's own capture is taken first; the long one comes in its place.
        dsp->SetCaptureFaults({-1, 0, 0, 0});
        ASSERT_EQ(Command(c.command, 0), 0);
        Pump(100);
        window.statusTexts.clear();
        const size_t keyChanges = window.KeyStates().size();
        link->ExpectCaptureFor(c.command);
        const auto packets = sim::DspSimulator::MakeCapturePackets(c.kind, std::vector<uint8_t>(c.bytes, 0x42), 1000);
        std::atomic<size_t> sent{0};
        std::atomic<bool> stop{false};
        // A packet every 10 ms: minutes for the dump, seconds for the IQ block.
        std::thread sender([&] {
            for (size_t k = 0; k + 1 < packets.size() && !stop.load(); ++k) {
                dsp->SendRaw(packets[k]);
                sent = k + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        std::thread closer([&] {
            const int64_t deadline = SteadyMilliseconds() + 20000;
            while (sent.load() < 5 && SteadyMilliseconds() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            window.BeginClosing();
        });
        std::string text;
        // The first packet hands the whole capture to the link, which returns only when
        // the capture has ended.
        const int64_t deadline = SteadyMilliseconds() + 20000;
        while (!window.Closing() && SteadyMilliseconds() < deadline) {
            link->ReceiveResult(false, text);
            WaitReadable(socket, 20);
        }
        const size_t sentAtEnd = sent.load();
        stop = true;
        closer.join();
        sender.join();
        EXPECT_LT(sentAtEnd, packets.size() - 1) << "the capture ended before its stream";
        EXPECT_EQ(link->CaptureWriter() == nullptr || link->CaptureWriter()->Finished(), true);
        EXPECT_EQ(FilesUnder(dir.Path()), before) << "no file of the broken-off capture";
        EXPECT_EQ(window.statusTexts, std::vector<std::string>{}) << "no outcome claimed";
        ASSERT_GT(window.KeyStates().size(), keyChanges);
        EXPECT_EQ(window.KeyStates().back(), true);
        EXPECT_EQ(packet.Code(), 0) << "nothing confirmed to the instrument";
        EXPECT_EQ(window.retrieveRequests, 0);
        window.closing = false;
        window.closingSignal.Lower();
        Pump(300); // the rest of the stream goes by as strays
    }
}

// The writer of a capture hangs on its drive when the window closes: neither the next
// capture nor the link's end waits for it (the program's end leaves it behind).
TEST_F(CaptureTest, CloseDoesNotWaitForAWriterHungOnItsDrive)
{
    std::atomic<bool> release{false};
    const std::shared_ptr<CWinThread> writer = CaptureWithAWriterHungAtItsDrive(release);
    ASSERT_TRUE(writer);

    // A second capture comes while the window closes.
    ASSERT_EQ(Command(CommandCode::kIqCapture, 0), 0);
    window.BeginClosing();
    auto receiving = std::async(std::launch::async, [&] {
        std::string t;
        for (int i = 0; i < 20; ++i) {
            link->ReceiveResult(false, t);
            WaitReadable(socket, 20);
        }
    });
    const bool ended = receiving.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the second capture waited for the hung writer";
    if (!ended)
        release = true; // so that the test itself ends
    receiving.wait();
    link.reset();
    EXPECT_FALSE(writer->Finished()) << "the link ended without the hung writer";
    release = true;
    writer->WaitForEnd();
    SetFileOpenerForTesting({});
    EXPECT_EQ(FilesUnder(dir.Path()), std::vector<std::string>{"IQraw20261212134556.iqr"})
        << "the first capture, written when its drive came back; nothing of the second";
}

// The link ends while its writer hangs on its drive and the window stays (the DSP was
// lost, a mode is picked): it waits for the writer, whose end the window's keys wait for.
// A close that comes meanwhile (the operator insists, a signal) ends that wait too: the
// window's end does not hang on the drive.
TEST_F(CaptureTest, LinkEndingBeforeTheCloseStopsWaitingForAHungWriterWhenTheWindowCloses)
{
    std::atomic<bool> release{false};
    const std::shared_ptr<CWinThread> writer = CaptureWithAWriterHungAtItsDrive(release);
    ASSERT_TRUE(writer);

    auto ending = std::async(std::launch::async, [&] { link.reset(); });
    EXPECT_EQ(ending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "without a close, the link's end waits for its writer";
    window.BeginClosing();
    const bool ended = ending.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the close did not end the link's wait for the hung writer";
    EXPECT_FALSE(writer->Finished());
    release = true; // the drive comes back
    ending.wait();
    writer->WaitForEnd();
    SetFileOpenerForTesting({});
    EXPECT_EQ(FilesUnder(dir.Path()), std::vector<std::string>{"IQraw20261212134556.iqr"});
    EXPECT_FALSE(g_captureWriting.load());
}
