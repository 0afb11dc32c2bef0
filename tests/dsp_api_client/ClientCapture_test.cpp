// IQ captures through the client process: the file holds what the DSP sent, byte for byte,
// and a capture that goes wrong says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ByteOrder.h"
#include "tests/dsp_api_client/ClientHarness.h"

TEST(ClientCapture, IqCaptureIsWrittenAsSent)
{
    struct Case {
        const char* name;
        sim::CaptureFaults faults;
        std::vector<std::string> messages;
        std::string response;
        bool fileWritten;
    };
    sim::CaptureFaults none;
    sim::CaptureFaults lost;
    lost.dropPacket = 3;
    sim::CaptureFaults stalled;
    stalled.pauseAfterPacket = 2;
    stalled.pauseMs = 3500;
    sim::CaptureFaults firstLost;
    firstLost.dropPacket = 0;
    sim::CaptureFaults overlong;
    overlong.extraBytes = 2048;
    const std::vector<Case> cases = {
        {"complete", none, {"Wait...Writing to file", "Bytes written: 16416"}, "hex=1, dec=1", true},
        {"a packet lost", lost, {"Data packets lost, but write to file anyway", "Bytes written: 16416"},
         "hex=1, dec=1", true},
        {"stalled", stalled, {"Missing data packets"}, "hex=0, dec=0", false},
        {"first packet lost", firstLost, {"Missing 1st packet"}, "hex=0, dec=0", false},
        {"too long", overlong, {"Too many data packets"}, "hex=0, dec=0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientSession session;
        session.Dsp().SetCaptureFaults(c.faults);
        ChildProcess& client = session.StartClient();
        client.WriteInput("31,0,0,0\n");
        client.CloseInput();
        std::vector<std::string> lines = ClientSession::ReadAll(client);
        EXPECT_EQ(client.Wait(5000), 0);
        auto it = std::find(lines.begin(), lines.end(), "cmd,param1,param2,parm3:");
        ASSERT_NE(it, lines.end());
        std::vector<std::string> printed(it + 1, it + 1 + long(c.messages.size()) + 1);
        std::vector<std::string> expected = c.messages;
        expected.push_back("Response code: " + c.response);
        EXPECT_EQ(printed, expected);

        const std::string file = session.Folder().File("IQraw.iqr");
        ASSERT_EQ(std::filesystem::exists(file), c.fileWritten);
        if (!c.fileWritten)
            continue;
        std::vector<uint8_t> sent = session.Dsp().CapturesSent().back();
        std::vector<uint8_t> written = ClientSession::FileBytes(file);
        ASSERT_EQ(written.size(), sent.size());
        if (c.faults.dropPacket < 0) {
            EXPECT_EQ(written, sent);
        } else {
            // What arrived lies in order at the front; the gap at the end is zeros, never
            // stale memory.
            const size_t missing = 1024;
            std::vector<uint8_t> arrived(sent.begin(), sent.begin() + 3 * 1024);
            arrived.insert(arrived.end(), sent.begin() + 4 * 1024, sent.end());
            EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), written.begin()));
            EXPECT_TRUE(std::all_of(written.end() - long(missing), written.end(), [](uint8_t b) { return b == 0; }));
        }
    }
}

// The size of an IQ block is the instrument's word: one far beyond any capture gets no
// buffer of that size; the capture is kept as it arrives.
TEST(ClientCapture, ImplausibleBlockSizeIsKeptAsAStream)
{
    ClientSession session;
    session.Dsp().SetReplyFilter([](std::vector<uint8_t> reply) {
        if (reply[3] == 0xF2 && reply.size() >= 464)
            WriteU32(&reply[460], 0xFFFFFFF0u); // pairs per block: 64 GB
        return std::vector<std::vector<uint8_t>>{reply};
    });
    ChildProcess& client = session.StartClient();
    client.WriteInput("31,0,0,0\n");
    client.CloseInput();
    std::vector<std::string> lines = ClientSession::ReadAll(client);
    EXPECT_EQ(client.Wait(5000), 0);
    auto it = std::find(lines.begin(), lines.end(), "cmd,param1,param2,parm3:");
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(std::vector<std::string>(it + 1, std::min(lines.end(), it + 3)),
              (std::vector<std::string>{"Data captured", "Response code: hex=1, dec=1"}));
    EXPECT_EQ(ClientSession::FileBytes(session.Folder().File("IQraw.iqr")), session.Dsp().CapturesSent().back());
}

// A capture whose file cannot be written is no capture: the client says it failed, leaves
// no part of it under the capture's name (an earlier capture stays as it was), goes on
// with the session and ends it with a failure status. Both roads: a block gathered in
// memory, and one kept as a stream (its announced size beyond any capture). Root may
// write anywhere, so the writes fail by other means: the name taken by a folder (the file
// cannot be opened), the name linked to the full device (every write fails for want of
// space), and a small drive that holds an earlier capture and is full.
TEST(ClientCapture, AFileThatCannotBeWrittenFailsTheCapture)
{
    enum class Road { kGathered, kStreamed };
    enum class Failure { kNameIsAFolder, kDeviceFull, kDriveFull, kDriveReadOnly };
    const std::string name = "IQraw.iqr";
    for (Road road : {Road::kGathered, Road::kStreamed}) {
        for (Failure failure : {Failure::kNameIsAFolder, Failure::kDeviceFull, Failure::kDriveFull, Failure::kDriveReadOnly}) {
            const bool onSmallDrive = failure == Failure::kDriveFull || failure == Failure::kDriveReadOnly;
            SCOPED_TRACE(std::string(road == Road::kStreamed ? "streamed, " : "gathered, ") +
                         (failure == Failure::kDeviceFull      ? "device full"
                          : failure == Failure::kDriveFull     ? "drive full"
                          : failure == Failure::kDriveReadOnly ? "drive read-only"
                                                               : "name is a folder"));
            ClientSession session;
            if (road == Road::kStreamed) {
                session.Dsp().SetReplyFilter([](std::vector<uint8_t> reply) {
                    if (reply[3] == 0xF2 && reply.size() >= 464)
                        WriteU32(&reply[460], 0xFFFFFFF0u); // pairs per block: 64 GB
                    return std::vector<std::vector<uint8_t>>{reply};
                });
            }
            const std::filesystem::path file = session.Folder().File(name);
            if (failure == Failure::kNameIsAFolder)
                std::filesystem::create_directory(file);
            else if (failure == Failure::kDeviceFull)
                std::filesystem::create_symlink("/dev/full", file);

            ChildProcess& client =
                onSmallDrive ? session.StartClientOnSmallDrive(name, failure == Failure::kDriveFull ? "full" : "readonly")
                             : session.StartClient();
            // The session goes on after the failure: a second command is answered.
            client.WriteInput("31,0,0,0\n6,0,0,0\n");
            client.CloseInput();
            std::vector<std::string> lines = ClientSession::ReadAll(client);
            EXPECT_EQ(client.Wait(5000), 1);
            auto it = std::find(lines.begin(), lines.end(), "cmd,param1,param2,parm3:");
            ASSERT_NE(it, lines.end());
            auto failed = std::find(it, lines.end(), "Capture failed: " + name + " could not be written");
            ASSERT_NE(failed, lines.end());
            auto isResponse = [](const std::string& l) { return l.rfind("Response code", 0) == 0; };
            auto response = std::find_if(it, lines.end(), isResponse);
            ASSERT_NE(response, lines.end());
            EXPECT_EQ(*response, "Response code: hex=0, dec=0");
            EXPECT_LT(failed, response);
            for (const char* success : {"Data captured", "Capture Incomplete"})
                EXPECT_EQ(std::find(lines.begin(), lines.end(), success), lines.end()) << success;
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isResponse), 3)
                << "the capture, the next command and the end of input are answered";
            if (failure == Failure::kNameIsAFolder) {
                EXPECT_TRUE(std::filesystem::is_directory(file)) << "what held the name is left alone";
            } else if (failure == Failure::kDeviceFull) {
                EXPECT_EQ(std::filesystem::read_symlink(file), "/dev/full") << "the link is left as it was";
            } else {
                EXPECT_EQ(ClientSession::FileBytes(session.Folder().File("after.txt")),
                          std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'}))
                    << "the earlier capture intact";
                const std::vector<uint8_t> listing = ClientSession::FileBytes(session.Folder().File("listing.txt"));
                EXPECT_EQ(std::string(listing.begin(), listing.end()).find(".part"), std::string::npos)
                    << "no partial file beside it";
            }
            for (const auto& entry : std::filesystem::directory_iterator(session.Folder().Path()))
                EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << "no partial file " << entry.path();
        }
    }
}
