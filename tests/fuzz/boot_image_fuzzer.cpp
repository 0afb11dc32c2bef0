// libFuzzer entry: arbitrary bytes as a DSP boot image, read and sent record by record
// both by the GUI's boot and by the console client's.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/DspBoot.h"
#include "dsp_api_client/ApiClient.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
class QuietWindow : public DspLinkWindow {
public:
    void SetStatusText(const std::string& text) override { shown_ += text.size(); }
    void SetLastReplyTick(uint32_t) override {}
    void StopMeasurement(uint8_t) override {}
    void SetPendingMode(uint8_t, const uint8_t*) override {}
    void EnableCaptureKeys(bool) override {}
    void EnableFileJobKeys(bool) override {}
    void SetLastCaptureName(const std::string&) override {}
    void PostRetrieveRecording() override {}

private:
    size_t shown_ = 0;
};

// A socket whose datagrams are read and dropped by a thread of their own, so that no
// image is ever held up by a full queue.
int SendingSocket()
{
    static const int socket = [] {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0)
            std::abort();
        std::thread([reader = pair[1]] {
            char sink[2048];
            while (recv(reader, sink, sizeof sink, 0) >= 0) {
            }
        }).detach();
        return pair[0];
    }();
    return socket;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietStandardOutput();
    const std::string image = fuzz::WorkFolder() + "/image.bin";
    fuzz::WriteFile(image, data, size);
    QuietWindow window;
    const int gui = BootDspFromFile(image.c_str(), &window, SendingSocket());
    const int client = api::SendBootFile(image.c_str(), SendingSocket(), 0);
    // Both programs read the same records the same way.
    if (gui != client)
        std::abort();
    return 0;
}
