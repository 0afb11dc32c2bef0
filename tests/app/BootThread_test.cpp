/*
 * Runs RunBootThread against a simulated DSP on loopback and checks the status texts, the message
 * it returns and posts, and the commands the simulator received. The fixture switches into a
 * temporary directory so that image files written by name sit where the boot finds them. FakeHost
 * records what the boot reports, and Handshakes counts received commands whose code byte is 4. Run
 * uses 1 ms steps and a 20 ms give-up wait so that waits stay short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <thread>
#include <sys/socket.h>

#include "app/BootThread.h"
#include "core/WindowMessages.h"
#include "core/DspLink.h"
#include "sim/BootImage.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// Polls every 5 ms and returns false once the deadline has passed; done is evaluated on the
// calling thread.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class FakeHost : public BootThreadHost {
public:
    void SetStatusText(const std::string& text) override { texts.push_back(text); }
    void PostPrivateMessage(unsigned message) override { messages.push_back(int(message)); }
    bool Saw(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::string> texts;
    std::vector<int> messages;
};

class BootThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The working directory is process-wide, so it is saved here and restored in TearDown.
        previous = fs::current_path();
        fs::current_path(dir.Path());
    }
    void TearDown() override { fs::current_path(previous); }

    void Connect(uint8_t variant, bool booted)
    {
        sim::SimOptions o;
        o.variant = variant;
        o.booted = booted;
        // With results not streamed, only answers to the boot's own commands come back.
        o.streamResults = false;
        dsp = StartSimulator(o);
        connection.socket = OpenDspSocket(dsp->Address(), dsp->Port(), 0);
        ASSERT_NE(connection.socket, INVALID_SOCKET);
    }
    void WriteImage(const char* name, const std::vector<uint8_t>& bytes)
    {
        // The temporary stream is flushed and closed at the end of this statement, before any boot
        // reads the file.
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    int Run(std::function<int()> handshake = {})
    {
        BootThreadParams p;
        p.host = &host;
        p.connection = &connection;
        p.stepMs = 1;
        p.giveUpWaitMs = 20;
        p.handshake = std::move(handshake);
        return RunBootThread(p);
    }
    size_t Handshakes() const
    {
        size_t n = 0;
        for (const auto& c : CommandsReceived(*dsp))
            n += c[1] == 4;
        return n;
    }

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    DspConnection connection;
    FakeHost host;
};
} // namespace

TEST_F(BootThreadTest, ProgramIsLoadedThenTheDspIsAlive)
{
    struct Case {
        uint8_t variant;
        const char* image;
        const char* booting;
    } cases[] = {{2, "RF_DSP.bin", "Booting Orva_DSP_II"},
                 {1, "HXT_DSP.bin", "Booting Orva_DSP_I"},
                 {3, "PEB_VNA_DSP.bin", "Booting Orva_DSP_III"}};
    for (const Case& c : cases) {
        // Each case needs a fresh host and a new simulator. The connection is closed at the end of
        // the loop body so the next Connect opens its own socket.
        host = FakeHost();
        Connect(c.variant, false);
        WriteImage(c.image, sim::MakeBootImageFile(30, 512, c.variant));
        EXPECT_EQ(Run(), WindowMessage::MSG_START_WORK_THREAD) << c.image;
        EXPECT_TRUE(dsp->Booted()) << c.image;
        EXPECT_TRUE(host.Saw(c.booting)) << c.image;
        EXPECT_TRUE(host.Saw("All boot packets sent.")) << c.image;
        EXPECT_EQ(host.texts.back(), "DSP Is Alive.");
        EXPECT_EQ(host.messages, std::vector<int>{WindowMessage::MSG_START_WORK_THREAD});
        fs::remove(c.image);
        connection.Close();
    }
}

TEST_F(BootThreadTest, RunningDspNeedsOneHandshake)
{
    Connect(2, true);
    EXPECT_EQ(Run(), WindowMessage::MSG_START_WORK_THREAD);
    EXPECT_EQ(Handshakes(), 1u);
    EXPECT_EQ(host.texts, std::vector<std::string>{"DSP Is Alive."});
}

TEST_F(BootThreadTest, GivingUp)
{
    // Version mismatch.
    Connect(2, true);
    dsp->SetVersionMismatch(true);
    EXPECT_EQ(Run(), WindowMessage::MSG_STOP_REQUEST);
    EXPECT_EQ(host.texts.back(), "DSP Version mismatch.");

    // No answer at all: a hundred handshakes.
    host = FakeHost();
    int handshakes = 0;
    // A handshake that always returns 0 is retried until the boot gives up; the test expects 100
    // attempts.
    EXPECT_EQ(Run([&] { return ++handshakes, 0; }), WindowMessage::MSG_STOP_REQUEST);
    EXPECT_EQ(handshakes, 100);
    EXPECT_EQ(host.texts.back(), "DSP incommunicado.");
}

// A missing or defective image is reported once and not sent again and again.
TEST_F(BootThreadTest, BadImagesEndTheBoot)
{
    // No image file has been written for this case; the boot sends one handshake and then stops.
    Connect(2, false);
    EXPECT_EQ(Run(), WindowMessage::MSG_STOP_REQUEST);
    EXPECT_EQ(host.texts.back(), "DSP file missing");
    EXPECT_EQ(Handshakes(), 1u);

    host = FakeHost();
    // An image the boot rejects; the text it reports names a packet length of 6.
    std::vector<uint8_t> image = {8, 0, 0xB0, 0, 0, 0, 1, 2, 3, 4, 6, 0, 1, 2, 3, 4, 5, 6};
    WriteImage("RF_DSP.bin", image);
    EXPECT_EQ(Run(), WindowMessage::MSG_STOP_REQUEST);
    EXPECT_EQ(host.texts.back(), "Packet Len not M4: 6");
    EXPECT_FALSE(dsp->Booted());
}

// Looking for a DSP that was lost, the boot does not give up on a missing or defective
// image: its text stays while the file is as it was, and each new version of the file is
// tried, until one boots the DSP.
TEST_F(BootThreadTest, AwaitedImageIsTriedEachTimeItChanges)
{
    // The boot runs on its own thread while the test reads the host's texts and messages, so every
    // access holds the mutex.
    class LockedHost : public BootThreadHost {
    public:
        void SetStatusText(const std::string& text) override
        {
            std::lock_guard lock(mutex);
            texts.push_back(text);
        }
        void PostPrivateMessage(unsigned message) override
        {
            std::lock_guard lock(mutex);
            messages.push_back(int(message));
        }
        std::vector<std::string> Texts() const
        {
            std::lock_guard lock(mutex);
            return texts;
        }
        std::vector<int> Messages() const
        {
            std::lock_guard lock(mutex);
            return messages;
        }

    private:
        mutable std::mutex mutex;
        std::vector<std::string> texts;
        std::vector<int> messages;
    } locked;
    Connect(2, false);
    std::atomic<bool> cancel{false};
    BootThreadParams p;
    p.host = &locked;
    p.connection = &connection;
    p.stepMs = 1;
    p.giveUpWaitMs = 20;
    p.cancel = &cancel;
    p.awaitImage = true;
    int posted = -1;
    // posted is written by the boot thread and read only after join.
    std::thread boot([&] { posted = RunBootThread(p); });
    auto lastTextIs = [&](const std::string& text) {
        return WaitUntil([&] {
            const auto texts = locked.Texts();
            return !texts.empty() && texts.back() == text;
        });
    };

    EXPECT_TRUE(lastTextIs("DSP file missing"));
    // A second look at an unchanged folder tries nothing more.
    const size_t handshakes = Handshakes();
    const std::vector<uint8_t> defective = {8, 0, 0xB0, 0, 0, 0, 1, 2, 3, 4, 6, 0, 1, 2, 3, 4, 5, 6};
    // Each version appears whole, as a copy the operator finishes under another name.
    auto putInPlace = [&](const std::vector<uint8_t>& bytes) {
        WriteImage("RF_DSP.part", bytes);
        // The rename makes each version appear whole, so the boot never reads a half-written file.
        fs::rename("RF_DSP.part", "RF_DSP.bin");
    };
    putInPlace(defective);
    EXPECT_TRUE(lastTextIs("Packet Len not M4: 6"));
    EXPECT_EQ(Handshakes(), handshakes + 1);
    EXPECT_TRUE(locked.Messages().empty()) << "neither given up nor started";

    putInPlace(sim::MakeBootImageFile(30, 512, 2));
    EXPECT_TRUE(WaitUntil([&] { return !locked.Messages().empty(); }));
    // Setting cancel ensures join returns even if the boot is still waiting.
    cancel = true; // ends the thread should the boot not have come through
    boot.join();
    EXPECT_EQ(posted, WindowMessage::MSG_START_WORK_THREAD);
    EXPECT_TRUE(dsp->Booted());
    EXPECT_EQ(locked.Texts().back(), "DSP Is Alive.");
}

TEST_F(BootThreadTest, SendFailuresArePingedAFewTimesThenGivenUp)
{
    WriteImage("RF_DSP.bin", sim::MakeBootImageFile(4, 64, 1));
    // An unconnected datagram socket, so every send fails and the boot turns to pinging.
    connection.socket = ::socket(AF_INET, SOCK_DGRAM, 0); // cannot send: no peer
    std::vector<uint32_t> pinged;
    connection.lastAddress = 0x0500007F;
    // The ping stub records each address and reports success; the test expects three pings, the
    // first to connection.lastAddress.
    connection.ping = [&](uint32_t a) {
        pinged.push_back(a);
        return 1;
    };
    EXPECT_EQ(Run([] { return 3; }), WindowMessage::MSG_STOP_REQUEST);
    EXPECT_EQ(pinged.size(), 3u);
    EXPECT_EQ(pinged.front(), 0x0500007Fu);
    EXPECT_TRUE(host.Saw("Sending DSP SW failed, will try pinging the DSP"));
    EXPECT_TRUE(host.Saw("ping failed. Check connection to DSP!"));
}

TEST_F(BootThreadTest, ClosingWindowCancelsTheBoot)
{
    std::atomic<bool> cancel{false};
    BootThreadParams p;
    p.host = &host;
    p.connection = &connection;
    p.stepMs = 1;
    p.cancel = &cancel;
    int calls = 0;
    p.handshake = [&] {
        // Cancelling during the fifth handshake makes RunBootThread return 0 without posting a
        // message.
        if (++calls == 5)
            cancel = true;
        return 0;
    };
    EXPECT_EQ(RunBootThread(p), 0);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(host.messages.empty());
}
