#include "tests/fuzz/ReplyStreamHarness.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/CommandCode.h"
#include "core/DspLink.h"
#include "platform/ByteOrder.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
class QuietWindow : public DspLinkWindow {
public:
    void SetStatusText(const std::string&) override {}
    void SetLastReplyTick(uint32_t) override {}
    void StopMeasurement(uint8_t) override {}
    void SetPendingMode(uint8_t, const uint8_t* setup) override { sum_ += setup[0] + setup[63]; }
    void EnableCaptureKeys(bool) override {}
    void EnableFileJobKeys(bool) override {}
    void SetLastCaptureName(const std::string&) override {}
    void PostRetrieveRecording() override {}

private:
    unsigned sum_ = 0;
};

// Capture files land in a folder of their own, made once per process and removed at
// its end.
const std::string& CaptureFolder()
{
    static const std::string folder = fuzz::WorkFolder() + "/";
    return folder;
}

// Calls the reception the way the work thread does, over and over, until nothing waits.
int Drain(DspLink& link, bool paused)
{
    int results = 0;
    std::string text;
    for (;;) {
        if (link.ReceiveResult(paused, text) == 1) {
            ++results;
            // Touch the whole result so that a stale or short buffer would be noticed.
            volatile uint32_t sum = 0;
            for (uint32_t w : link.ResultWords())
                sum = sum + w;
        } else if (!WaitReadable(link.Socket(), 0)) {
            return results;
        }
    }
}
} // namespace

int FeedReplyStream(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    const std::string& folder = CaptureFolder();
    // Captures never replace an earlier file: the last input's files go first.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            std::filesystem::remove(entry.path(), error);
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, sockets) != 0)
        return 0;
    for (int s : sockets)
        fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);

    QuietWindow window;
    DspCommandPacket packet;
    packet.SetModeId(data[0]);
    packet.SetSequence(data[1]);
    const bool paused = data[2] & 1;
    int results = 0;
    {
        DspLink link(sockets[0], packet, nullptr, &window);
        link.SetCaptureTimeoutsForTesting(1, 1);
        link.SetCaptureFolder(folder);
        if (data[2] & 2)
            link.StartContinuousCapture({folder + "fuzz", 1u + data[2] % 3, 0});
        // Captures are filed only when asked for: the input chooses which were.
        const uint8_t captureCommands[] = {CommandCode::kEngineerUse, CommandCode::kIqCapture,
                                           CommandCode::kRetrieveRecording, CommandCode::kHxtResultsCapture};
        link.ExpectCaptureFor(captureCommands[(data[2] >> 2) & 3]);
        link.FollowAutomaticIqCaptures((data[2] >> 4) & 3);
        link.AllocateResultBuffer(uint16_t(ReadU16(data + 3) % 4096), data[5] % 4, data[6]);
        size_t at = 7;
        int queued = 0;
        while (at + 2 <= size) {
            size_t length = std::min<size_t>(ReadU16(data + at), size - at - 2);
            length = std::min<size_t>(length, 2000); // longer than any datagram the link reads
            if (send(sockets[1], data + at + 2, length, 0) < 0 || ++queued == 8) {
                results += Drain(link, paused);
                queued = 0;
            }
            at += 2 + length;
        }
        results += Drain(link, paused);
        if (link.CaptureWriter())
            link.CaptureWriter()->WaitForEnd();
    }
    close(sockets[0]);
    close(sockets[1]);
    return results;
}
