/*
 * Boots the DSP with a state machine where each step sleeps stepMs and checks the cancel flag
 * before acting. A step either handshakes, sends the program image the handshake code chooses,
 * counts down after a send, pings after a failed send, or polls a defective image file for a
 * change. The result reaches the host as a posted message. The boot code's progress text reaches
 * the host through StatusRelay.
 */
#include "app/BootThread.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/Paths.h"
#include "resources/StringTable.h"

#include "core/WindowMessages.h"
#include "core/DspBoot.h"
#include "core/DspLink.h"
#include "platform/Clock.h"

namespace {
// Tells the boot code's progress to the host.
class StatusRelay : public DspLinkWindow {
public:
    explicit StatusRelay(BootThreadHost* host) : host_(host) {}
    void SetStatusText(const std::string& text) override { host_->SetStatusText(text); }
    // Only the status text goes on to the host; the boot code's other window callbacks do nothing
    // during a boot.
    void SetLastReplyTick(uint32_t) override {}
    void StopMeasurement(uint8_t) override {}
    void SetPendingMode(uint8_t, const uint8_t*) override {}
    void EnableCaptureKeys(bool) override {}
    void EnableFileJobKeys(bool) override {}
    void SetLastCaptureName(const std::string&) override {}
    void PostRetrieveRecording() override {}

private:
    BootThreadHost* host_;
};

// kWait gives the DSP some steps after a complete send before the next handshake; kAwaitImage
// polls the image file's version.
enum class State { kHandshake, kLoadProgram, kPing, kWait, kAwaitImage };

// What tells one version of a file from another without reading it: its size and time of
// last change (none of either when it is not there).
struct FileVersion {
    bool present = false;
    uintmax_t size = 0;
    int64_t changedNs = 0;
    bool operator==(const FileVersion&) const = default;
};

// An error reading either the size or the change time yields the default, not-present version. A
// missing file therefore equals another missing file, and only the file's appearance or change
// ends the wait.
FileVersion VersionOf(const char* name)
{
    std::error_code error;
    const std::filesystem::path path = MapPath(name);
    FileVersion v;
    v.size = std::filesystem::file_size(path, error);
    if (error)
        return {};
    const auto changed = std::filesystem::last_write_time(path, error);
    if (error)
        return {};
    v.present = true;
    v.changedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count();
    return v;
}
} // namespace

// Codes 2 and 6 have images of their own; any other code, 3 included, boots from the RF image.
const char* BootImageFor(int handshakeCode)
{
    switch (handshakeCode) {
    case 2: return "HXT_DSP.bin";
    case 6: return "PEB_VNA_DSP.bin";
    default: return "RF_DSP.bin";
    }
}

int RunBootThread(BootThreadParams p)
{
    BootThreadHost& host = *p.host;
    DspConnection& c = *p.connection;
    if (!p.handshake)
        p.handshake = [&] { return SendTimeSync(c.sequence, p.guiType, c.socket, p.cancel); };
    auto cancelled = [&] { return p.cancel && p.cancel->load(); };
    // Waits giveUpWaitMs in stepMs slices (250 with the defaults) so the text can be read; a
    // cancel during the wait returns 0 without posting.
    auto giveUp = [&](const char* text) {
        if (text)
            host.SetStatusText(UiText(text));
        for (int waited = 0; waited < p.giveUpWaitMs && !cancelled(); waited += p.stepMs)
            Sleep(DWORD(p.stepMs));
        if (cancelled())
            return 0;
        host.PostPrivateMessage(WindowMessage::MSG_STOP_REQUEST);
        return int(WindowMessage::MSG_STOP_REQUEST);
    };

    State state = State::kHandshake;
    // failures counts unrecognised handshake answers and is reset by a complete send; sendFailures
    // is never reset, so its limit spans the whole boot.
    int failures = 0, sendFailures = 0, wait = 0, code = 0;
    FileVersion imageTried;
    StatusRelay relay(&host);
    for (;;) {
        Sleep(DWORD(p.stepMs));
        if (cancelled())
            return 0;
        switch (state) {
        case State::kHandshake:
            code = p.handshake();
            if (code == 2 || code == 3 || code == 6) {
                host.SetStatusText(UiText(code == 2 ? "Booting Orva_DSP_I" : code == 3 ? "Booting Orva_DSP_II" : "Booting Orva_DSP_III"));
                state = State::kLoadProgram;
            } else if (code == 4 || code == 5 || code == 7) {
                host.SetStatusText(UiText("DSP Is Alive."));
                Sleep(DWORD(p.stepMs));
                if (cancelled())
                    return 0;
                host.PostPrivateMessage(WindowMessage::MSG_START_WORK_THREAD);
                return int(WindowMessage::MSG_START_WORK_THREAD);
            } else if (code == 1) {
                return giveUp("DSP Version mismatch.");
            } else if (++failures >= p.maxHandshakeFailures) {
                return giveUp("DSP incommunicado.");
            }
            break;
        case State::kLoadProgram: {
            int result = BootDspFromFile(BootImageFor(code), &relay, c.socket);
            if (result == BootResult::kAllSent) {
                // Fifteen countdown steps, one to switch back, then the handshake's own sleep:
                // about 17 steps, some 340 ms at 20 ms.
                wait = 15;
                failures = 0;
                state = State::kWait;
            } else if (result <= BootResult::kShortRecord || result == BootResult::kLengthNotMultipleOf4) {
                // A missing or defective image does not get better by retrying: its text
                // stays on the status key.
                if (!p.awaitImage)
                    return giveUp(nullptr);
                imageTried = VersionOf(BootImageFor(code));
                state = State::kAwaitImage;
            } else if (sendFailures >= p.maxSendFailures) {
                return giveUp(nullptr);
            } else {
                ++sendFailures;
                host.SetStatusText(UiText("Sending DSP SW failed, will try pinging the DSP"));
                state = State::kPing;
            }
            break;
        }
        case State::kPing:
            // A connection without a ping function counts as a failed ping; either way the
            // handshake is tried again.
            host.SetStatusText(c.ping && c.ping(c.lastAddress) == 0 ? "ping success"
                                                                     : "ping failed. Check connection to DSP!");
            state = State::kHandshake;
            break;
        case State::kWait:
            if (wait > 0)
                --wait;
            else
                state = State::kHandshake;
            break;
        case State::kAwaitImage:
            if (VersionOf(BootImageFor(code)) != imageTried)
                state = State::kHandshake;
            break;
        }
    }
}
