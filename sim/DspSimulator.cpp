/*
 * Simulates the instrument's DSP on a UDP socket. The worker thread that Start launches runs Run,
 * which polls the command socket, an optional API socket and a wake pipe. Between polls it lets
 * scheduled faults, delayed commands, calibration, the API push and the result, IQ and GNSS
 * streams do what is due. Commands update the five settings words, the 128-byte setup area and the
 * per-mode run state that PlanResults chooses. Replies are queued in pending_ with a due time and
 * sent by SendDue to the last sender, while results and IQ blocks go out directly. All of this
 * state is guarded by mutex_, which the public setters and readers also take; Wake makes the loop
 * look again after they change timing.
 */
#include "sim/DspSimulator.h"

#include <algorithm>
#include <cmath>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/AmplitudeScale.h"
#include "sim/AnalyserGeometry.h"
#include "sim/BootImage.h"
#include "sim/EchoModel.h"
#include "sim/SignalModel.h"
#include "sim/TimeScaleModel.h"
#include "sim/SimWire.h"

namespace sim {
namespace {

// Field helpers on the instrument's settings words.
void SetBits(uint32_t& word, int shift, int width, uint32_t value)
{
    // A width of 32 takes the full mask, since shifting 1u by 32 is undefined; bits of value
    // beyond the width are dropped. SetBits(w, 9, 7, 60) puts 60 into bits 9-15.
    uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}
// Width must stay below 32.
uint32_t GetBits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// Shift of the two storage bits in word 3. The constructor sets them from the options, and
// takeSettings keeps them.
constexpr int kStorageShift = 24; // w3 bits 24-25: the instrument's own drives

// Settings word 3: continuous IQ running (26), ADC state (27-28), IQ capture possible (30),
// lowered ADC clock or continuous IQ in force (31).
constexpr uint32_t kOwnAdcAndCaptureBits = 0xDC000000u;

// Settings words after power-on. StreamResults reads the gain field 60 as 0 dB and the rate 20 as
// one result every 50 ms. On variant 1, word 0 bits 27-31 hold 18, read as 0 dB transmit gain, and
// word 1 bits 24-30 hold 63, which command 13's offset + 63 makes an offset of 0. Other variants
// keep the centre in word 1 bits 0-27.
std::array<uint32_t, 5> PowerOnSettings(uint8_t variant)
{
    std::array<uint32_t, 5> w{};
    SetBits(w[0], 0, 9, 1);     // averaging
    SetBits(w[0], 9, 7, 60);    // 0 dB gain
    SetBits(w[0], 16, 5, 4);    // digital gain
    if (variant == 1) {
        SetBits(w[0], 27, 5, 18);
        w[1] = 0x3F000000;
    } else {
        w[1] = 875000;          // kHz
    }
    SetBits(w[2], 0, 14, 20);   // traces per second
    SetBits(w[2], 14, 9, 0x1FF); // no battery
    SetBits(w[3], 4, 7, 64);    // no gain offset
    SetBits(w[3], 30, 1, 1);    // IQ captures can be taken
    return w;
}

// What this instrument reports about itself. Offsets the GUI reads are fixed by the GUI;
// the values are this simulator's choice (see sim/README.md).
std::array<uint8_t, 256> FactoryDeviceInfo(uint8_t variant)
{
    std::array<uint8_t, 256> b{};
    WriteU16(&b[48], variant == 1 ? 0 : 9);      // lowest frequency, MHz
    WriteU16(&b[50], variant == 1 ? 30 : 6000);  // highest frequency, MHz
    // Span table that PlanDirectionFinding reads at byte 53 + index: the first ten entries count
    // MHz, the last four tens of kHz.
    const uint8_t spans[14] = {100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5};
    std::memcpy(&b[53], spans, sizeof spans);
    WriteU16(&b[0x1A], 0xFFFF);                  // every mode of the menu offered
    WriteU16(&b[0x1C], 0x0007);
    b[1] = variant;                              // instrument family
    b[3] = 22;
    b[52] = 1;                                   // real-time spans up to 100 MHz
    const uint8_t wideSpans[6] = {2, 5, 10, 20, 40, 80};        // x 100 MHz
    std::memcpy(&b[67], wideSpans, sizeof wideSpans);
    // PlanDirectionFinding reads this at byte 73 + row for rows 0-4.
    const uint8_t rbwRows[11] = {10, 5, 4, 2, 1,                // points / 100
                                 1, 2, 5, 10, 20, 50};           // wide-span divisors of 500 kHz
    std::memcpy(&b[73], rbwRows, sizeof rbwRows);
    WriteU32(&b[0xF0], 0x20260101);              // calibrated
    b[0x70] = 20;                                // IQ sample rate 20 MHz ...
    b[0x71] = 1;                                 // ... divided by 1
    b[0x73] = 10;                                // IQ blocks per second
    // The instrument-wide settings of the More menu (sim/README.md).
    WriteU32(&b[0x78], 0x13572468);              // L3 boot pair: enabled
    WriteU32(&b[0x7C], 0x13572468u ^ 0xAAAA5555u);
    b[0xA0] = 30;                                // SBC turns off 30 s after the button
    b[0xA1] = 2;                                 // SPI clock, MHz
    b[0xA2] = 0x5A;                              // SPI argument
    b[0xA3] = 0;                                 // no compass board
    b[0xA4] = 0;                                 // no 40 GHz receiver
    b[0xA5] = 10;                                // inter-trace interval, ms
    b[0xA6] = variant == 1 ? 0 : 1;              // calibration kind
    // The antenna count sits one bit up in the byte: 8 << 1 = 16.
    b[0x86] = variant == 1 ? 0 : 8 << 1;         // direction finder: 8 antennas
    return b;
}
} // namespace

// The generator is seeded from the options' seed. The device information starts from the factory
// table passed through WithPriorPosition.
DspSimulator::DspSimulator(SimOptions options)
    : options_(std::move(options)), random_(options_.seed), settings_(PowerOnSettings(options_.variant)),
      booted_(options_.booted), deviceInfo_(WithPriorPosition(FactoryDeviceInfo(options_.variant)))
{
    // Only the low two bits of the storage options are used.
    SetBits(settings_[3], kStorageShift, 2, options_.storageOptions & 3u);
}

// Stop joins the worker and closes the descriptors before the members are destroyed.
DspSimulator::~DspSimulator() { Stop(); }

uint32_t DspSimulator::Address() const { return PackIPv4(options_.address.c_str()); }

// Opens and binds the command socket, then the wake pipe and, when an API port is set, the API
// socket, and only then starts the worker. Any failure closes what was already opened and returns
// false.
bool DspSimulator::Start()
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket_ < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(options_.port);
    // A zero (wildcard) address is refused below, as is a failed bind or pipe.
    a.sin_addr.s_addr = Address();
    // 1 MiB of receive buffer.
    SetReceiveBufferSize(socket_, 1 << 20);
    // Bound without address reuse, so that a second simulator on the same address fails
    // instead of sharing it; reuse is allowed afterwards, so that a wildcard bind that asks
    // for it (the console client's boot socket) may still share the port.
    if (a.sin_addr.s_addr == 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::pipe(wakePipe_) != 0) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
        return false;
    }
    // Port 0 asked the kernel for a free port; reuse is set only on a fixed port.
    if (options_.port != 0)
        SetReuseAddress(socket_);
    // getsockname gives the port actually bound, which differs from the option when that was 0.
    socklen_t len = sizeof a;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len);
    boundPort_ = ntohs(a.sin_port);
    // A failed API socket also closes the command socket and the pipe, so Start either opens
    // everything or nothing.
    if (options_.apiPort != 0 && !StartApiSocket()) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
        ::close(wakePipe_[0]);
        ::close(wakePipe_[1]);
        return false;
    }
    // The worker starts only after every descriptor that Run polls is open.
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Binds the API socket to the simulator's address on the API port. apiBoundPort_ records the
// option's port, not a queried one; Start calls this only with a non-zero port.
bool DspSimulator::StartApiSocket()
{
    apiSocket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(options_.apiPort);
    a.sin_addr.s_addr = Address();
    if (apiSocket_ < 0 || ::bind(apiSocket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (apiSocket_ >= 0)
            closesocket(apiSocket_);
        apiSocket_ = INVALID_SOCKET;
        return false;
    }
    SetReuseAddress(apiSocket_);
    apiBoundPort_ = options_.apiPort;
    return true;
}

// Flood threads stop first, because they send on socket_. The stopping_ flag under the lock makes
// a second Stop, or one without a Start, return early. The byte through the pipe breaks Run out of
// poll, and the descriptors close only after the join, so the worker never polls a closed one.
void DspSimulator::Stop()
{
    SetStaleFlood(0);
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || socket_ == INVALID_SOCKET)
            return;
        stopping_ = true;
    }
    char c = 0;
    // The write's outcome is ignored; the empty block only consumes the return value.
    if (::write(wakePipe_[1], &c, 1) < 0) {
    }
    if (thread_.joinable())
        thread_.join();
    closesocket(socket_);
    if (apiSocket_ != INVALID_SOCKET)
        closesocket(apiSocket_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    // Wake checks for -1, so it writes nothing after Stop.
    wakePipe_[0] = wakePipe_[1] = -1;
    socket_ = INVALID_SOCKET;
    apiSocket_ = INVALID_SOCKET;
}

// Each pass takes the shortest wait over the pending replies and every source's own wait, polls
// with it, handles what arrived and sends what is due. With a reply due in 30 ms and the next
// result in 12 ms, poll waits 12 ms. With nothing scheduled, it waits for a datagram or the pipe.
void DspSimulator::Run()
{
    // 64 KiB holds any UDP datagram.
    std::array<uint8_t, 65536> buffer;
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            if (!pending_.empty()) {
                // pending_ is not sorted by due time, so every entry is scanned.
                int64_t due = pending_.front().dueMs;
                for (const auto& p : pending_)
                    due = std::min(due, p.dueMs);
                // An overdue reply makes poll return at once.
                timeout = int(std::max<int64_t>(0, due - SteadyMilliseconds()));
            }
        }
        int pushWait;
        {
            std::lock_guard lock(mutex_);
            // The API push runs under the lock here; the stream calls below take the lock
            // themselves.
            pushWait = api_.Push(*this);
        }
        const int faultWait = ApplyScheduledFaults();
        int delayedWait;
        {
            std::lock_guard lock(mutex_);
            delayedWait = TakeDelayedCommands();
        }
        int calibrationWait;
        {
            std::lock_guard lock(mutex_);
            calibrationWait = TickCalibration();
        }
        // A negative wait means nothing is scheduled and is skipped; the smallest non-negative
        // wait wins.
        for (int wait : {faultWait, StreamResults(), StreamIqBlocks(), StreamGnssFixes(), pushWait, delayedWait, calibrationWait})
            if (wait >= 0 && (timeout < 0 || wait < timeout))
                timeout = wait;
        pollfd fds[3] = {{wakePipe_[0], POLLIN, 0}, {socket_, POLLIN, 0}, {apiSocket_, POLLIN, 0}};
        ::poll(fds, apiSocket_ == INVALID_SOCKET ? 2 : 3, timeout);
        if (fds[0].revents) {
            // A switch changed or the simulator stops: look at the state again.
            char sink[64];
            if (::read(wakePipe_[0], sink, sizeof sink) < 0) {
            }
            // Datagrams that arrived together with the wake stay in the socket and are read on the
            // next pass, after the state has been looked at again.
            continue;
        }
        // Index 1 is the command socket, index 2 the API socket.
        for (int k = 1; k < 3; ++k) {
            if (!(fds[k].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // MSG_DONTWAIT keeps a readiness that turns out to be empty from blocking the loop.
            ssize_t got = ::recvfrom(fds[k].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0)
                continue;
            // Command datagrams take their own lock in HandleDatagram. API datagrams are logged
            // here with the API port and the results count, then handed to the API service.
            if (k == 1) {
                HandleDatagram(buffer.data(), size_t(got), &from, fromLength);
            } else {
                std::lock_guard lock(mutex_);
                received_.push_back({SteadyMilliseconds(), std::vector<uint8_t>(buffer.data(), buffer.data() + got),
                                     apiBoundPort_, resultsSent_});
                api_.Handle(*this, buffer.data(), size_t(got), &from, fromLength);
            }
        }
        // Sends what came due during this pass, including replies just queued with no delay.
        SendDue();
    }
}

// Logs every datagram, then makes its sender the peer that all later replies and results go to. A
// full-size request with the marker is a command. With a command delay set, codes from 5 up,
// except 45, wait in delayedCommands_, while codes below 5 and 45 act at once. Anything else is a
// boot record while the program is not loaded and the simulator is not silent; otherwise it is
// only logged.
void DspSimulator::HandleDatagram(const uint8_t* data, size_t length, const void* peer, unsigned peerLength)
{
    std::lock_guard lock(mutex_);
    received_.push_back({SteadyMilliseconds(), std::vector<uint8_t>(data, data + length), boundPort_, resultsSent_});
    // At most the 16 bytes of peer_ are kept.
    std::memcpy(peer_.data(), peer, std::min<size_t>(peerLength, peer_.size()));
    peerLength_ = peerLength;
    // The code is read only from a full-size request; otherwise it is 0.
    const uint8_t code = length == kRequestSize ? data[kReqCode] : 0;
    if (length == kRequestSize && data[0] == kRequestMarker && commandDelayMs_ > 0 && code >= 5 && code != 45)
        delayedCommands_.push_back({SteadyMilliseconds() + commandDelayMs_, std::vector<uint8_t>(data, data + length)});
    else if (length == kRequestSize && data[0] == kRequestMarker)
        HandleCommand(data);
    else if (!booted_ && !silent_)
        HandleBootRecord(data, length);
}

void DspSimulator::TakeDatagram(const uint8_t* data, size_t length, bool apiPort)
{
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(1);
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!apiPort) {
        HandleDatagram(data, length, &from, sizeof from);
        return;
    }
    std::lock_guard lock(mutex_);
    received_.push_back({SteadyMilliseconds(), std::vector<uint8_t>(data, data + length), apiBoundPort_, resultsSent_});
    api_.Handle(*this, data, length, &from, sizeof from);
}

// nextBootRecord_ counts the records received in unbroken order, and the program counts as loaded
// when it reaches the record count. With three records, indices 0, 1, 2 take it to 1, 2, 3 and the
// simulator boots. Indices 0 then 2 leave it at 0 until index 0 comes again.
void DspSimulator::HandleBootRecord(const uint8_t* data, size_t length)
{
    BootRecord record;
    if (!ParseBootRecord(data, length, record))
        return;
    // Records must arrive in order; a gap makes the loader wait for a new image.
    nextBootRecord_ = record.index == nextBootRecord_ ? uint16_t(nextBootRecord_ + 1) : 0;
    // Index 0 always starts an image afresh, even after a gap.
    if (record.index == 0)
        nextBootRecord_ = 1;
    if (nextBootRecord_ == record.count) {
        booted_ = true;
        if (options_.verbose)
            std::fprintf(stderr, "vka-dspsim: DSP program loaded (%u records)\n", record.count);
    }
}

// Handles every due command in queue order and returns the ms until the earliest one left, or -1
// when none is left.
int DspSimulator::TakeDelayedCommands()
{
    const int64_t now = SteadyMilliseconds();
    int64_t next = -1;
    for (size_t i = 0; i < delayedCommands_.size();) {
        if (delayedCommands_[i].dueMs <= now) {
            // Moved out before the erase. The index stays unchanged, because the next entry slides
            // into it.
            const std::vector<uint8_t> request = std::move(delayedCommands_[i].request);
            delayedCommands_.erase(delayedCommands_.begin() + long(i));
            HandleCommand(request.data());
            continue;
        }
        // The remaining entries are not sorted, so the minimum is taken over all of them.
        next = next < 0 ? delayedCommands_[i].dueMs - now : std::min(next, delayedCommands_[i].dueMs - now);
        ++i;
    }
    return int(next);
}

bool DspSimulator::IsStale(uint8_t code, uint8_t sequence)
{
    // The handshake and a mode start begin a new exchange; anything else that is not newer
    // than the latest request is a stray copy.
    if (code == 4 || code == 1 || !haveSequence_) {
        haveSequence_ = true;
        lastSequence_ = sequence;
        return false;
    }
    // Sequences are 8 bits and wrap. The difference, read as int8, means newer for 1..127 and
    // stale for 0 or -128..-1. After 250, sequence 3 gives 9 and is newer; 5 after 5 gives 0 and
    // is a copy.
    int8_t ahead = int8_t(uint8_t(sequence - lastSequence_));
    if (ahead <= 0)
        return true;
    lastSequence_ = sequence;
    return false;
}

// Steps run in this order: log, arm silence, drop the command if silent or stale, take close,
// apply the answer-only filter, answer the handshake. Otherwise it applies the command, queues its
// acknowledgement and item replies, and queues any capture the command triggers.
void DspSimulator::HandleCommand(const uint8_t* request)
{
    const uint8_t code = request[kReqCode];
    const uint8_t sequence = request[kReqSequence];
    if (options_.verbose) {
        // A start carries the mode's whole setup: it is logged with it.
        std::string setup;
        if (code == 1) {
            setup = " setup ";
            // The setup bytes between kReqSetup and kReqArgument, two hex digits each.
            for (size_t i = kReqSetup; i < kReqArgument; ++i) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", request[i]);
                setup += hex;
            }
        }
        std::fprintf(stderr, "vka-dspsim: command %u seq %u mode %u arg %u%s\n", code, sequence, request[kReqMode],
                     ReadU32(request + kReqArgument), setup.c_str());
    }
    // An armed silence fires once, at its command code. The command that triggers it is itself
    // dropped, since silent_ is tested next.
    if (silenceAtCommand_ >= 0 && code == silenceAtCommand_) {
        silenceAtCommand_ = -1;
        silent_ = true;
        // A duration of 0 or less sets no end time: the simulator stays silent until
        // SetSilent(false).
        silenceUntilMs_ = silenceAtCommandForMs_ > 0 ? SteadyMilliseconds() + silenceAtCommandForMs_ : -1;
        if (options_.verbose)
            std::fprintf(stderr, "vka-dspsim: silent\n");
    }
    if (silent_) // as if it had never arrived
        return;
    // Stray copies are dropped before commandsSeen_ counts, so they never shift AnswerOnlySend's
    // count.
    if (IsStale(code, sequence))
        return;
    if (code == 45) { // close: taken, never answered
        running_ = false;
        return;
    }
    ++commandsSeen_;
    // With AnswerOnlySend(n), only the n-th counted command is applied and answered; the others
    // return before ApplyCommand. A value of 0 turns the filter off.
    if (answerOnly_ != 0 && commandsSeen_ != answerOnly_)
        return;
    // An old-sequence reply carries sequence - 1, which wraps from 0 to 255.
    const uint8_t replySequence = oldSequence_ ? uint8_t(sequence - 1) : sequence;
    if (code == 4) {
        // The console client's boot search carries no version word; only a wrong one is
        // a mismatch.
        const uint32_t version = ReadU32(request + kReqArgument);
        // A mismatch forced by SetVersionMismatch wins over the version word.
        bool mismatch = versionMismatch_ || (version != 0 && version != kExpectedGuiVersion);
        std::vector<uint8_t> payload(4, 0);
        // Byte 1 of the four carries the answer code; the other bytes stay 0.
        payload[1] = mismatch ? kAnswerVersionMismatch : HandshakeCode(options_.variant, booted_);
        Queue(BuildReply(replySequence, 0, payload));
        return;
    }
    // Applied before the acknowledgement is built, so its settings words and a start's geometry
    // already show the command's effect.
    ApplyCommand(code, ReadU32(request + kReqArgument), request);
    Queue(Acknowledgement(request, replySequence));
    QueueInstrumentItemReplies(code, request, replySequence);
    // Commands that make the instrument send a capture after its acknowledgement.
    switch (code) {
    // Capture kinds: 0 is a debug dump of debugDumpBytes bytes, 2 an IQ block, 3 a recording, 4 a
    // fixed 16000-byte block. Each is due 30 ms after this command.
    case 19: QueueCapture(0, std::vector<uint8_t>(options_.debugDumpBytes, 0xD5)); break; // a debug dump
    case 44: QueueCapture(2, MakeIqBlock()); break;
    case 47: {
        // A stored multi-channel recording goes out first and is then cleared, and the device
        // information reports it gone.
        if (spectrumRecording_.Records() != 0) {
            // The multi-channel power mode's records, as the GUI replays them.
            QueueCapture(3, spectrumRecording_.Bytes());
            spectrumRecording_.Clear();
            ReportSpectrumRecording();
            break;
        }
        // Otherwise the capture is random bytes, four per recorded trace (device-info 0x64) plus
        // four; with 0 traces, that is four bytes.
        uint32_t traces = ReadU32(&deviceInfo_[0x64]);
        std::vector<uint8_t> record(4 * size_t(traces) + 4);
        for (size_t i = 0; i < record.size(); ++i)
            record[i] = uint8_t(random_());
        QueueCapture(3, std::move(record));
        // The recording has been handed over: nothing is stored any more.
        WriteU32(&deviceInfo_[0x54], 0);
        WriteU32(&deviceInfo_[0x58], 0);
        break;
    }
    case 52: QueueCapture(4, std::vector<uint8_t>(16000, 0x4C)); break;
    default: break;
    }
}

// Changes state for one command; codes without a case of their own go to ApplyInstrumentItem.
// Afterwards the scope's state is written back into settings word 4.
void DspSimulator::ApplyCommand(uint8_t code, uint32_t argument, const uint8_t* request)
{
    // Replaces the five settings words and the setup area with the request's, then puts back the
    // bits the instrument owns. Those are word 2 bits 0-22, word 4 bits 0-3, the storage bits and
    // the ADC and capture bits of word 3, and, except on variant 1, word 0 bits 25 and 27-30 and
    // word 4 bits 17 and 27. Each part is saved before the copy and restored after it.
    auto takeSettings = [&] {
        // The instrument's own state (trace rate, battery, events, reference) stays its own.
        const uint32_t ownState2 = settings_[2] & 0x007FFFFFu, ownState4 = settings_[4] & 0x0000000Fu;
        // The analyser's attenuation order, calibration state, compass and channel-power
        // measurement kind are its own too.
        const uint32_t ownMask0 = options_.variant == 1 ? 0 : 0x7A000000u, ownMask4 = options_.variant == 1 ? 0 : 0x08020000u;
        const uint32_t own0 = settings_[0] & ownMask0, own4 = settings_[4] & ownMask4;
        const uint32_t storage = GetBits(settings_[3], kStorageShift, 2);
        // The ADC's state, a continuous IQ capture under way and the room for IQ captures
        // are the instrument's, whatever a start or a setup carries.
        const uint32_t ownState3 = settings_[3] & kOwnAdcAndCaptureBits;
        for (int i = 0; i < 5; ++i)
            settings_[size_t(i)] = ReadU32(request + kReqSettings + 4 * i);
        settings_[2] = (settings_[2] & ~0x007FFFFFu) | ownState2;
        settings_[4] = (settings_[4] & ~0x0000000Fu) | ownState4;
        settings_[0] = (settings_[0] & ~ownMask0) | own0;
        settings_[4] = (settings_[4] & ~ownMask4) | own4;
        SetBits(settings_[3], kStorageShift, 2, storage); // the instrument's own drives
        settings_[3] = (settings_[3] & ~kOwnAdcAndCaptureBits) | ownState3;
        // All 128 setup bytes are taken from kReqSetup.
        std::memcpy(setup_.data(), request + kReqSetup, setup_.size());
    };
    switch (code) {
    case 1: // start the mode in byte 2 with the GUI's settings and setup
        // A start takes the GUI's settings and setup, hands the results back to the GUI, and
        // clears bit 28 of word 4, which code 46 set. It plans the mode's geometry before running,
        // and the first result is due 20 ms later.
        takeSettings();
        api_.EndRedirection(); // the GUI takes the instrument back
        guiStopPending_ = false;
        settings_[4] &= ~(1u << 28);
        mode_ = request[kReqMode];
        // PlanResults must run before the acknowledgement, which reads traces_, extraWords_ and
        // points_.
        PlanResults();
        // An echo run whose setup compression is too low raises the compression event.
        if (echoRun_ && CompressionTooLow(setup_))
            RaiseEvent(kCompressionEvent);
        running_ = true;
        nextResultMs_ = SteadyMilliseconds() + 20;
        break;
    case 2: running_ = false; break;
    case 46: // from the GUI: the multi-channel power mode records by itself from now on
        // Only a multi-channel power run records. It raises the stop request, sets bit 28 of word
        // 4, and records one sweep stamped with the current UTC time. It then reports the
        // recording in the device information and stops the results.
        if (multiChannel_) {
            RaiseEvent(kStopRequestEvent);
            settings_[4] |= 1u << 28;
            SYSTEMTIME t{};
            GetSystemTime(&t);
            RecordStamp stamp;
            // Milliseconds since midnight: 13:05:07.250 gives ((13 x 60 + 5) x 60 + 7) x 1000 +
            // 250 = 47107250.
            stamp.timeOfDayMs = ((t.wHour * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds;
            stamp.year = t.wYear;
            stamp.month = uint8_t(t.wMonth);
            stamp.day = uint8_t(t.wDay);
            spectrumRecording_.RecordSweep(*multiChannel_, setup_, stamp, random_);
            ReportSpectrumRecording();
            running_ = false; // the GUI gets no more results until it starts a mode again
        }
        break;
    case 5:
        // A new setup takes the settings as a start does, then each active run picks up the parts
        // of the setup it follows. Nothing is replanned, so the result geometry stays the same.
        takeSettings();
        if (directionRun_)
            RetuneDirectionFinding(*directionRun_, setup_);
        if (tdsa_)
            ApplyTdsaSetup(*tdsa_, setup_);
        if (scopeRun_)
            ApplyScopeChange(setup_, *scopeRun_, uint32_t(random_()));
        if (capacitorRun_)
            capacitor_.OnApplySetup(setup_);
        if (responseRun_ && responseRun_->deconvolution)
            calibration_.Apply(setup_[ResponseSetupBytes::kAction]);
        intermodulation_.Apply(setup_);
        // Setup byte 1 equal to 1 asks the LTE and NB-IoT runs for a new search.
        if (lte_ && setup_[1] == 1)
            lte_->searchResults = 1; // a new search
        if (channelScan_)
            channelScan_->next = 0; // an edited list is swept from its first channel
        if (multiChannel_)
            multiChannel_->next = 0;
        if (nbiot_ && setup_[1] == 1)
            nbiot_->searchResults = 1;
        if (blindScan_)
            ApplyBlindScanSetup(*blindScan_, setup_);
        break;
    case 23: // the time-domain mode's edge move (packet bytes 110-111)
        if (tdsa_)
            MoveTdsaEdge(*tdsa_, ReadU16(request + 110));
        break;
    // Averaging goes into word 0 bits 0-8, kept within 1..511.
    case 7: SetBits(settings_[0], 0, 9, std::clamp<uint32_t>(argument, 1, 511)); break;
    case 8:
        // Sets the whole of word 1, whose bits 0-27 StreamResults reads as the centre; a wide-span
        // run then keeps its centre through KeepWideSpanCentre.
        settings_[1] = argument;
        if (wideRun_)
            KeepWideSpanCentre();
        break;
    // Gain goes into bits 9-15; StreamResults subtracts 60 from it.
    case 9: SetBits(settings_[0], 9, 7, argument); break;
    case 10: SetBits(settings_[0], 27, 5, argument); break;
    // Digital gain, at most 30, in bits 16-20.
    case 11: SetBits(settings_[0], 16, 5, std::min<uint32_t>(argument, 30)); break;
    case 12: // ultrasonic: 1 transmits and receives on one port, 0 on two
        if (options_.variant == 1)
            SetBits(settings_[0], 25, 1, argument != 0);
        break;
    case 13: // ultrasonic: delay offset + 63; cell modes: SNR threshold + 32
        // On variant 1 this is the delay offset in word 1 bits 24-30, at most 126. On the other
        // variants it goes into word 4 bits 4-9, the SNR threshold that ChannelScanResult reads as
        // value - 32.
        if (options_.variant == 1)
            SetBits(settings_[1], 24, 7, std::min<uint32_t>(argument, 126));
        else
            SetBits(settings_[4], 4, 6, argument);
        break;
    case 54: SetBits(settings_[0], 31, 1, argument != 0); break; // FDD (0) or TDD (1)
    case 15: SetBits(settings_[4], 18, 8, argument); break;
    case 20: SetBits(settings_[0], 21, 2, argument); break;
    case 36: recorder_.Apply(request[96], request[97], ReadU32(request + 100)); break;
    // Codes 37, 59 and 56 toggle a bit whatever the argument: word 3 bit 11, word 3 bit 1 and word
    // 4 bit 27.
    case 37: SetBits(settings_[3], 11, 1, GetBits(settings_[3], 11, 1) ^ 1); break;
    case 43: SetBits(settings_[4], 18, 4, argument); break;
    case 53: SetBits(settings_[3], 4, 7, argument); break;
    case 55: SetBits(settings_[4], 22, 4, argument); break;
    case 57: // ADC clock: 28 wide band, 29/30 continuous IQ 5/10 MHz, 31 narrow band
        // Bit 31 is clear only for 28. Bits 27-28 become 1 for 29, 2 for 30 and 0 otherwise. Both
        // lie within kOwnAdcAndCaptureBits, so later starts and setups keep them.
        SetBits(settings_[3], 31, 1, argument == 28 ? 0 : 1);
        SetBits(settings_[3], 27, 2, argument == 29 ? 1 : argument == 30 ? 2 : 0);
        break;
    case 40: // trace mode: packet bytes 140 (mode) and 141 (detector)
        traceMode_ = request[140];
        detector_ = request[141];
        break;
    case 22: // sync trigger: results come once per period (packet byte 109, ms; 0 off)
        // One byte, so the period is at most 255 ms.
        syncPeriodMs_ = request[109];
        break;
    case 58: // continuous IQ capture for `argument` seconds, 0xFFFFFFFF until stopped, 0 stops
        // Bit 26 of word 3 reports the capture running. A timed capture counts its blocks down
        // from seconds x blocks per second (device-info 0x73, at least 1): 3 s at 10 per second is
        // 30 blocks. 0xFFFFFFFF leaves the count at 0, which StreamIqBlocks takes as no limit.
        SetBits(settings_[3], 26, 1, argument != 0);
        continuousIq_ = argument != 0;
        // A timed capture is the blocks of its seconds at the reported rate.
        iqBlocksLeft_ = argument == 0xFFFFFFFFu ? 0 : uint64_t(argument) * std::max<uint8_t>(1, deviceInfo_[0x73]);
        // The first block follows 50 ms later.
        nextIqBlockMs_ = SteadyMilliseconds() + 50;
        break;
    case 59: SetBits(settings_[3], 1, 1, GetBits(settings_[3], 1, 1) ^ 1); break;
    case 56: // adjacent channel power: RSSI or spectral measurement, its own from now on
        if (options_.variant != 1)
            SetBits(settings_[4], 27, 1, GetBits(settings_[4], 27, 1) ^ 1);
        break;
    case 16: ApplyReference(request); break;
    default:
        // The instrument-wide items; any other code is acknowledged without a visible change.
        ApplyInstrumentItem(code, argument, request);
        break;
    }
    // takeSettings overwrote word 4 bits 26-27, so the scope run's state is written back there
    // after every command.
    KeepScopeState();
}

// Codes set through SetDeviceInfoAnswers are answered with the device information alone. A start
// gets the device information with mode and setup; every other code gets a value reply holding its
// own code.
std::vector<uint8_t> DspSimulator::Acknowledgement(const uint8_t* request, uint8_t sequence)
{
    const uint8_t code = request[kReqCode];
    if (deviceInfoAnswers_.count(code)) {
        std::vector<uint8_t> payload(deviceInfo_.begin(), deviceInfo_.end());
        return BuildReply(sequence, kTypeDeviceInfo, payload);
    }
    // The start acknowledgement carries the device information with the mode and setup
    // it was given; other acknowledgements a 32-bit value holding the command code.
    std::vector<uint8_t> reply;
    if (code == 1) {
        reply = BuildReply(sequence, kTypeDeviceInfoWithSetup, DeviceInfoWithSetupPayload());
    } else {
        std::vector<uint8_t> payload(4, 0);
        WriteU32(payload.data(), code);
        reply = BuildReply(sequence, kTypeValue, payload);
    }
    if (code == 1) { // the start acknowledgement tells the result geometry
        // Bytes 24-27, which BuildReply leaves at zero, carry the traces, extra words and point
        // count that PlanResults set.
        reply[24] = traces_;
        reply[25] = extraWords_;
        WriteU16(&reply[26], points_);
    }
    return reply;
}

// Reply header: marker, sequence, the current result id and type, then the five settings words at
// bytes 4-23. Byte 28 holds one fragment, byte 29 fragment index 0, and bytes 30-31 the payload
// length, followed by the payload. Every reply thus reports the settings words as they stand when
// it is built.
std::vector<uint8_t> DspSimulator::BuildReply(uint8_t sequence, uint8_t type, const std::vector<uint8_t>& payload) const
{
    std::vector<uint8_t> r(kReplyHeaderSize + payload.size(), 0);
    r[0] = kReplyMarker;
    r[1] = sequence;
    r[2] = resultId_;
    r[3] = type;
    for (int i = 0; i < 5; ++i)
        WriteU32(&r[4 + 4 * size_t(i)], settings_[size_t(i)]);
    r[28] = 1; // one fragment
    WriteU16(&r[30], uint16_t(payload.size()));
    std::copy(payload.begin(), payload.end(), r.begin() + kReplyHeaderSize);
    return r;
}

// The reply filter may replace one reply with any number of replies, including none. Each goes out
// after the answer delay; with duplicates on, a copy of each is queued first.
void DspSimulator::Queue(std::vector<uint8_t> reply, Channel channel)
{
    std::vector<std::vector<uint8_t>> out;
    if (replyFilter_)
        out = replyFilter_(std::move(reply));
    else
        out.push_back(std::move(reply));
    int64_t due = SteadyMilliseconds() + answerDelayMs_;
    for (auto& d : out) {
        if (duplicateAnswers_)
            pending_.push_back({due, d, channel});
        pending_.push_back({due, std::move(d), channel});
    }
}

// Splits one result into fragments of at most kMaxPayload bytes under one new result id; an empty
// payload still gives one fragment. A payload of 2.5 x kMaxPayload gives three fragments, indexed
// 0, 1 and 2, each stating the count 3.
std::vector<std::vector<uint8_t>> DspSimulator::Fragments(uint8_t type, uint8_t sequence, const ModeResult& result)
{
    ++resultId_;
    const auto& bytes = result.payload;
    const size_t count = std::max<size_t>(1, (bytes.size() + kMaxPayload - 1) / kMaxPayload);
    std::vector<std::vector<uint8_t>> fragments;
    for (size_t k = 0; k < count; ++k) {
        size_t begin = k * kMaxPayload, end = std::min(bytes.size(), begin + kMaxPayload);
        std::vector<uint8_t> f =
            BuildReply(sequence, type, std::vector<uint8_t>(bytes.begin() + long(begin), bytes.begin() + long(end)));
        f[24] = result.traces;
        f[25] = result.extraWords;
        WriteU16(&f[26], result.points);
        f[28] = uint8_t(count);
        f[29] = uint8_t(k);
        fragments.push_back(std::move(f));
    }
    return fragments;
}

// Moves due replies out under the lock and sends them after releasing it. stable_partition keeps
// both groups in queue order, so replies that are due together leave in the order they were
// queued. API and listener replies are sent only once an API peer exists, and are dropped before
// that. Listener replies go to the API peer's address on kListenPort.
void DspSimulator::SendDue()
{
    std::vector<PendingReply> ready;
    std::array<uint8_t, 16> peer, apiPeer;
    unsigned peerLength, apiPeerLength;
    {
        std::lock_guard lock(mutex_);
        int64_t now = SteadyMilliseconds();
        auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                           [now](const PendingReply& p) { return p.dueMs > now; });
        for (auto it = split; it != pending_.end(); ++it)
            ready.push_back(std::move(*it));
        pending_.erase(split, pending_.end());
        peer = peer_;
        peerLength = peerLength_;
        apiPeer = apiPeer_;
        apiPeerLength = apiPeerLength_;
    }
    sockaddr_in listener{};
    std::memcpy(&listener, apiPeer.data(), std::min<size_t>(sizeof listener, apiPeer.size()));
    listener.sin_port = htons(ApiClientService::kListenPort);
    for (const auto& d : ready) {
        if (d.channel == Channel::Gui)
            ::sendto(socket_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(peer.data()),
                     peerLength);
        else if (d.channel == Channel::Api && apiPeerLength != 0)
            ::sendto(apiSocket_, d.bytes.data(), d.bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(apiPeer.data()), apiPeerLength);
        else if (d.channel == Channel::Listener && apiPeerLength != 0)
            ::sendto(apiSocket_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&listener),
                     sizeof listener);
    }
}

// Sends one result when it is due and returns the ms until the next one, or -1 when no result is
// produced. Nothing goes out while not running, with streaming off, before the program is loaded,
// or while silent.
int DspSimulator::StreamResults()
{
    std::vector<std::vector<uint8_t>> fragments;
    std::array<uint8_t, 16> peer;
    unsigned peerLength;
    int wait;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || !options_.streamResults || !booted_ || silent_) // silence is silence
            return -1;
        // While the console client has the results, the GUI gets only the one result
        // whose echo tells it to stop.
        if (api_.Redirected() && !guiStopPending_)
            return -1;
        int64_t now = SteadyMilliseconds();
        // Zero traces per second counts as one.
        const uint32_t rate = std::max<uint32_t>(1, GetBits(settings_[2], 0, 14));
        if (now < nextResultMs_)
            return int(nextResultMs_ - now);
        // With a sync trigger set, one result per trigger period.
        const uint32_t periodMs = syncPeriodMs_ != 0 ? syncPeriodMs_ : 1000 / rate;
        // Without a sync period the period is 1000 / rate: 20 per second gives 50 ms. Above 1000
        // per second it is 0, and a result follows on every pass.
        nextResultMs_ = now + periodMs;
        wait = int(periodMs);
        // Centre from word 1 bits 0-27, gain as word 0 bits 9-15 minus 60, averaging from bits
        // 0-8.
        const uint32_t centre = GetBits(settings_[1], 0, 28);
        const int gainDb = int(GetBits(settings_[0], 9, 7)) - 60;
        const uint32_t averaging = GetBits(settings_[0], 0, 9);
        // Every trace in a level window follows the display's amplitude scale, read at
        // every result so that the display toggle takes effect at once.
        const AmplitudeScale scale = AmplitudeScaleOf(settings_[0]);
        std::vector<uint8_t> result;
        // The first run set in this order makes the result; PlanResults sets these runs afresh at
        // each start.
        if (analyserRun_ && timeScale_ != 0) {
            std::vector<float> levels = TimeResponseTrace(points_, timeScale_, averaging, gainDb, random_);
            const auto [top, bottom] = LevelWindow(levels);
            result = EncodeScaledTrace(std::move(levels), extraWords_, top, bottom, scale);
        } else if (analyserRun_) {
            std::vector<float> levels = AnalyserTrace(centre, analyserSpacingKhz_, points_, averaging, gainDb, random_);
            // Detector 3 with trace mode 2 keeps the maximum of four acquisitions per point; with
            // trace mode 3 it keeps the minimum.
            if (detector_ == 3 && (traceMode_ == 2 || traceMode_ == 3)) {
                // A peak detector keeps the highest (or lowest) of several acquisitions.
                for (int k = 1; k < 4; ++k) {
                    const auto more = AnalyserTrace(centre, analyserSpacingKhz_, points_, averaging, gainDb, random_);
                    for (size_t j = 0; j < levels.size(); ++j)
                        levels[j] = traceMode_ == 2 ? std::max(levels[j], more[j]) : std::min(levels[j], more[j]);
                }
            }
            const auto [top, bottom] = LevelWindow(levels);
            result = EncodeScaledTrace(std::move(levels), extraWords_, top, bottom, scale);
            // With two or more extra words, the recorder's two words replace the first 8 bytes.
            if (extraWords_ >= 2) {
                recorder_.OnResult();
                WriteU32(&result[0], recorder_.Word0());
                WriteU32(&result[4], recorder_.Word1());
            }
        } else if (ultrasonicRun_) {
            // Transmit gain is word 0 bits 27-31 minus 18.
            const int txGainDb = int(GetBits(settings_[0], 27, 5)) - 18;
            std::vector<float> levels = UltrasonicSpectrumTrace(*ultrasonicRun_, averaging, gainDb, txGainDb, random_);
            const auto [top, bottom] = LevelWindow(levels);
            result = EncodeScaledTrace(std::move(levels), extraWords_, top, bottom, scale);
        } else if (echoRun_) {
            result = EchoTestResult(setup_, settings_, random_);
        } else if (scopeRun_) {
            result = ScopeResult(setup_, settings_, *scopeRun_, random_);
            KeepScopeState();
        } else if (capacitorRun_) {
            result = capacitor_.Result(*capacitorRun_, setup_, settings_);
        } else if (responseRun_) {
            if (responseRun_->deconvolution)
                calibration_.OnResult();
            result = ResponseResult(*responseRun_, setup_, settings_, calibration_.State(), random_);
        } else if (pulsedRun_) {
            result = PulsedTestResult(*pulsedRun_, settings_, random_);
        } else if (intermodulation_.Running()) {
            result = intermodulation_.NextResult(averaging, random_, scale);
        } else if (wideRun_) {
            // Works on a copy, so the stored sweep keeps its own centre.
            WideSpanSweep sweep = wideSweep_;
            sweep.centreKhz = centre;
            std::vector<float> levels = WideSpanTrace(sweep, averaging, gainDb, random_);
            const auto [top, bottom] = LevelWindow(levels);
            result = EncodeScaledTrace(std::move(levels), extraWords_, top, bottom, scale);
        } else if (phaseNoise_) {
            result = PhaseNoiseResult(*phaseNoise_, centre);
        } else if (multiChannel_) {
            result = MultiChannelPowerResult(*multiChannel_, setup_, now, random_);
        } else if (channelScan_) {
            // The period is capped at 65535 ms to fit in 16 bits.
            result = ChannelScanResult(*channelScan_, setup_, settings_, uint16_t(std::min<uint32_t>(periodMs, 65535)),
                                       now, random_);
        } else if (blindScan_) {
            result = BlindScanResult(*blindScan_, random_);
        } else if (lte_) {
            result = LteResult(*lte_, setup_, settings_, uint16_t(std::min<uint32_t>(periodMs, 65535)), now, random_);
        } else if (nr_) {
            result = NrResult(*nr_, setup_, settings_, uint16_t(std::min<uint32_t>(periodMs, 65535)), now, random_);
        } else if (nbiot_) {
            result = NbIotResult(*nbiot_, settings_, uint16_t(std::min<uint32_t>(periodMs, 65535)), now, random_);
        } else if (gsm_) {
            result = GsmResult(*gsm_, settings_, now, random_);
        } else if (directionRun_) {
            result = DirectionFindingResult(*directionRun_, centre, averaging, gainDb, random_, scale);
        } else if (tdsa_) {
            result = TdsaResult(*tdsa_, centre, random_, scale);
        } else if (densityRun_) {
            result = DensityResult(points_, densityTraces_, random_, scale, runTracesPerResult_);
        } else if (spectrogramRun_) {
            result = SpectrogramResult(points_, densityTraces_, random_, scale);
        } else if (acpRun_) {
            result = AcpResult(*acpRun_, averaging, gainDb, random_, scale);
        } else if (blockRun_) {
            bool iqCapture = false;
            // A block density result may ask for an IQ capture, which is queued as capture kind 1.
            result = BlockDensityResult(*blockRun_, setup_, points_, uint32_t(now), random_, iqCapture, scale,
                                        runTracesPerResult_);
            if (iqCapture)
                QueueCapture(1, MakeIqBlock());
        } else {
            // No mode matched: a plain 50 MHz spectrum on a fixed window from -20 to -120 dBm.
            std::vector<float> levels = SpectrumLevels(centre, 50000, points_, averaging, gainDb, random_);
            result = EncodeTraceResult(levels, extraWords_, -20.0f, -120.0f);
        }
        ++resultId_;
        // Splits the result as Fragments does, but with the run's geometry, the latest request's
        // sequence and the mode as the type.
        const size_t count = (result.size() + kMaxPayload - 1) / kMaxPayload;
        for (size_t k = 0; k < count; ++k) {
            size_t begin = k * kMaxPayload, end = std::min(result.size(), begin + kMaxPayload);
            std::vector<uint8_t> f = BuildReply(
                lastSequence_, mode_, std::vector<uint8_t>(result.begin() + long(begin), result.begin() + long(end)));
            f[24] = traces_;
            f[25] = extraWords_;
            WriteU16(&f[26], points_);
            f[28] = uint8_t(count);
            f[29] = uint8_t(k);
            fragments.push_back(std::move(f));
        }
        // Clearing guiStopPending_ lets only one result reach the GUI during a redirection.
        ++resultsSent_;
        guiStopPending_ = false;
        peer = peer_;
        peerLength = peerLength_;
    }
    // Sent outside the lock, to the peer copied while it was held.
    for (const auto& d : fragments)
        ::sendto(socket_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(peer.data()), peerLength);
    return wait;
}

// The scope state lives in word 4 bits 26-27.
void DspSimulator::KeepScopeState()
{
    if (scopeRun_)
        SetBits(settings_[4], 26, 2, scopeRun_->state);
}

// The event code goes into word 2 bits 23-27, and a 4-bit count in bits 28-31 wraps from 15 to 0
// through SetBits's mask.
void DspSimulator::RaiseEvent(uint32_t code)
{
    SetBits(settings_[2], 23, 5, code);
    SetBits(settings_[2], 28, 4, GetBits(settings_[2], 28, 4) + 1);
}

// Sets the result geometry and the run for mode_. It starts from one trace, no extra words and
// 1001 points, then sets the flags for analyser, wide span, density, spectrogram, block density
// and ACP, and resets every other run. The first mode-specific block below that matches plans its
// run and returns; only the analyser reaches the geometry at the end.
void DspSimulator::PlanResults()
{
    traces_ = 1;
    extraWords_ = 0;
    points_ = 1001;
    echoRun_ = options_.variant == 1 && mode_ == 1;
    if (echoRun_)
        points_ = PlanEchoTest(setup_);
    analyserRun_ = options_.variant != 1 && mode_ == 0;
    wideRun_ = options_.variant != 1 && mode_ == 1;
    if (wideRun_)
        PlanWideSpanRun();
    densityRun_ = options_.variant != 1 && mode_ == kDensityModeId;
    // Fixed for the run, so SetDensityTracesPerResult takes effect at the next start.
    runTracesPerResult_ = densityTracesPerResult_;
    if (densityRun_) {
        traces_ = runTracesPerResult_;
        extraWords_ = 1;
        points_ = PlanDensityRun(setup_);
        // The burst and hop pattern begins again at trace 0 for each run.
        densityTraces_ = 0;
    }
    spectrogramRun_ = options_.variant != 1 && mode_ == kSpectrogramModeId;
    if (spectrogramRun_) {
        extraWords_ = 1;
        points_ = PlanDensityRun(setup_);
        densityTraces_ = 0;
    }
    blockRun_.reset();
    if (options_.variant != 1 && mode_ == kBlockDensityModeId) {
        traces_ = runTracesPerResult_;
        extraWords_ = 1;
        points_ = PlanDensityRun(setup_);
        // Block density is planned from the start time and the auto-capture second.
        blockRun_ = PlanBlockDensityRun(setup_, uint32_t(SteadyMilliseconds()), autoCaptureSecondMs_);
    }
    acpRun_.reset();
    if (options_.variant != 1 && mode_ == kAcpModeId) {
        acpRun_ = PlanAcpRun(setup_, deviceInfo_);
        extraWords_ = kAcpExtraWords;
        points_ = acpRun_->points;
    }
    phaseNoise_.reset();
    lte_.reset();
    channelScan_.reset();
    multiChannel_.reset();
    nr_.reset();
    nbiot_.reset();
    gsm_.reset();
    blindScan_.reset();
    ultrasonicRun_.reset();
    directionRun_.reset();
    tdsa_.reset();
    scopeRun_.reset();
    capacitorRun_.reset();
    responseRun_.reset();
    pulsedRun_.reset();
    intermodulation_.End();
    if (options_.variant == 1 && mode_ == kScopeModeId) {
        scopeRun_.emplace();
        points_ = PlanScope(setup_, *scopeRun_);
        extraWords_ = 1; // the delay offset in use
        return;
    }
    if (options_.variant == 1 && mode_ == 6) {
        capacitorRun_ = PlanCapacitorTest(setup_);
        extraWords_ = CapacitorPiece::kExtraWords;
        points_ = capacitorRun_->points;
        return;
    }
    if (options_.variant == 1 && (mode_ == 3 || mode_ == 5)) {
        // The response test (3) and the deconvolution test (5, with its record).
        responseRun_ = PlanResponse(setup_, mode_ == 5);
        extraWords_ = mode_ == 5 ? 6 : 0;
        points_ = responseRun_->points;
        return;
    }
    if (options_.variant == 1 && mode_ == Intermodulation::kModeId) {
        intermodulation_.Start(setup_);
        extraWords_ = Intermodulation::kExtraWords;
        points_ = intermodulation_.Run().points;
        return;
    }
    if (options_.variant == 1 && mode_ == PulsedTest::kModeId) {
        pulsedRun_ = PlanPulsedTest(setup_);
        traces_ = PulsedTest::kTraces;
        extraWords_ = PulsedTest::kExtraWords;
        points_ = pulsedRun_->points;
        return;
    }
    if (options_.variant == 1 && mode_ == 0) {
        // Two zero words ahead of the trace, as the analyser's result carries.
        ultrasonicRun_ = PlanUltrasonicSpectrum(setup_, deviceInfo_);
        extraWords_ = 2;
        points_ = ultrasonicRun_->points;
        return;
    }
    if (options_.variant != 1 && mode_ == kDirectionFindingModeId) {
        directionRun_ = PlanDirectionFinding(setup_, deviceInfo_);
        extraWords_ = kDirectionBlockWords;
        points_ = directionRun_->points;
        return;
    }
    if (options_.variant != 1 && mode_ == kTdsaModeId) {
        tdsa_ = PlanTdsa(setup_, deviceInfo_);
        traces_ = 3;
        extraWords_ = 2;
        points_ = tdsa_->points;
        return;
    }
    if (options_.variant != 1 && mode_ == kPhaseNoiseModeId) {
        phaseNoise_ = PlanPhaseNoise(setup_);
        extraWords_ = phaseNoise_->ExtraWords();
        points_ = phaseNoise_->Points();
        return;
    }
    if (options_.variant != 1 && mode_ == kChannelScanModeId) {
        channelScan_.emplace();
        extraWords_ = kChannelScanExtraWords;
        // Points come from the technology in setup byte 20: 504 or 1008.
        points_ = ChannelScanPoints(setup_[20]);
        return;
    }
    if (options_.variant != 1 && mode_ == kMultiChannelPowerModeId) {
        multiChannel_ = PlanMultiChannelPower(setup_, deviceInfo_);
        extraWords_ = kMultiChannelPowerExtraWords;
        points_ = multiChannel_->points;
        return;
    }
    if (options_.variant != 1 && mode_ == kBlindScanModeId) {
        blindScan_ = PlanBlindScan(setup_);
        extraWords_ = kBlindScanExtraWords;
        points_ = kBlindScanPoints;
        return;
    }
    if (options_.variant != 1 && mode_ == kLteModeId) {
        lte_.emplace();
        extraWords_ = kLteExtraWords;
        points_ = LtePoints(setup_[0]);
        return;
    }
    if (options_.variant != 1 && mode_ == kNrModeId) {
        nr_.emplace();
        // The search bandwidth comes from setup byte 3.
        nr_->searchBandwidth = setup_[3];
        extraWords_ = kNrExtraWords;
        points_ = NrPoints(setup_[0], setup_[1]);
        return;
    }
    if (options_.variant != 1 && mode_ == kNbIotModeId) {
        nbiot_.emplace();
        extraWords_ = kLteExtraWords;
        points_ = kNbIotPoints;
        return;
    }
    if (options_.variant != 1 && mode_ == kGsmModeId) {
        gsm_.emplace();
        extraWords_ = kGsmExtraWords;
        points_ = kGsmPoints;
        return;
    }
    // Modes set above without returning (echo, wide span, density, spectrogram, block density,
    // ACP) keep the geometry they set.
    if (!analyserRun_)
        return;
    // The network analyser may measure on a time scale, held beside the fast column's power
    // of two in setup word 2.
    timeScale_ = options_.variant == 3 ? TimeScaleOf(setup_) : 0;
    const AnalyserGeometry geometry = PlanAnalyserGeometry(setup_.data(), deviceInfo_);
    extraWords_ = 2; // the detection words, empty
    points_ = uint16_t(geometry.points);
    analyserSpacingKhz_ = geometry.spacingKhz;
}

// Builds the start acknowledgement's 432-byte payload. Its offsets are counted from the start of
// the reply, so the header size is subtracted. The device information comes first, then the mode
// at reply byte 290, the setup at 312 and the IQ pairs per block at 460.
std::vector<uint8_t> DspSimulator::DeviceInfoWithSetupPayload() const
{
    std::vector<uint8_t> p(432, 0);
    std::copy(deviceInfo_.begin(), deviceInfo_.end(), p.begin());
    p[290 - kReplyHeaderSize] = mode_;
    std::copy(setup_.begin(), setup_.end(), p.begin() + (312 - kReplyHeaderSize));
    WriteU32(&p[460 - kReplyHeaderSize], kIqPairsPerBlock);
    return p;
}

std::vector<uint8_t> DspSimulator::MakeIqBlock()
{
    // The block starts with the 32-byte header an IQ recording file begins with (the older
    // of the two the decoder reads): centre kHz, the sample rate as numerator / divisor in
    // MHz, block words (K2 = 0: the samples need no DC removal and no shift), the scale, the
    // pair count, the Q factor and the usable bandwidth. A tone at a twentieth of the
    // sample rate above the centre follows, in noise.
    std::vector<uint8_t> block(32 + 4 * size_t(kIqPairsPerBlock), 0);
    // Rate and divisor are at least 1, so a zero byte in the device information cannot cause a
    // division by zero.
    const uint8_t rateMhz = std::max<uint8_t>(1, deviceInfo_[0x70]);
    const uint8_t divisor = std::max<uint8_t>(1, deviceInfo_[0x71]);
    WriteU32(&block[0], GetBits(settings_[1], 0, 28));
    WriteU16(&block[4], rateMhz);
    WriteU16(&block[6], divisor);
    WriteU32(&block[8], 0);
    WriteU32(&block[12], 0);
    WriteU32(&block[16], 0);
    const float scale = 1.0f / 32768.0f;
    uint32_t scaleBits;
    std::memcpy(&scaleBits, &scale, sizeof scaleBits);
    WriteU32(&block[20], scaleBits);
    WriteU32(&block[24], kIqPairsPerBlock);
    block[28] = 1;                                   // Q scaled as I
    // 80 % in integer arithmetic: 20 MHz over divisor 1 gives 80 / 5 = 16.
    block[29] = uint8_t(rateMhz * 4 / (5 * divisor)); // usable bandwidth, 80 % of the rate
    std::normal_distribution<float> noise(0.0f, 40.0f);
    // The tone runs on from block to block, as a signal does between consecutive blocks.
    const uint32_t first = iqToneSample_;
    // The tone's period is 20 samples, so only the phase modulo 20 carries over to the next block.
    iqToneSample_ = (iqToneSample_ + kIqPairsPerBlock) % 20;
    for (uint32_t n = 0; n < kIqPairsPerBlock; ++n) {
        double phase = 2.0 * 3.14159265358979 * 1.0 / 20.0 * ((first + n) % 20);
        WriteU16(&block[32 + 4 * n], uint16_t(int16_t(8000 * std::cos(phase) + noise(random_))));
        WriteU16(&block[34 + 4 * n], uint16_t(int16_t(8000 * std::sin(phase) + noise(random_))));
    }
    return block;
}

// Splits data into packets, each a 32-bit header word followed by up to payloadPerPacket bytes.
// The word holds 0x6C in bits 0-7, the kind in bits 8-10, the packet number in bits 11-19, the
// last-packet flag in bit 20 and the byte count from bit 21 up. Empty data still gives one packet
// of 0 bytes, flagged as last.
std::vector<std::vector<uint8_t>> DspSimulator::MakeCapturePackets(uint8_t kind, const std::vector<uint8_t>& data,
                                                                   size_t payloadPerPacket)
{
    std::vector<std::vector<uint8_t>> packets;
    const size_t count = std::max<size_t>(1, (data.size() + payloadPerPacket - 1) / payloadPerPacket);
    for (size_t k = 0; k < count; ++k) {
        size_t begin = k * payloadPerPacket, end = std::min(data.size(), begin + payloadPerPacket);
        // The first packet is numbered 0, then 1..511 repeating, so packet 512 is numbered 1
        // again.
        uint32_t number = k == 0 ? 0 : uint32_t((k - 1) % 511 + 1);
        uint32_t word = 0x6Cu | (uint32_t(kind & 7) << 8) | (number << 11) | (uint32_t(k + 1 == count) << 20) |
                        (uint32_t(end - begin) << 21);
        std::vector<uint8_t> p(4 + end - begin);
        WriteU32(p.data(), word);
        std::copy(data.begin() + long(begin), data.begin() + long(end), p.begin() + 4);
        packets.push_back(std::move(p));
    }
    return packets;
}

// Records the data as captured, before any fault padding, then queues its packets from 30 ms on,
// one packetGapMs apart. The chosen dropped packet is left out without using up a gap, and the
// pause follows the chosen packet.
void DspSimulator::QueueCapture(uint8_t kind, std::vector<uint8_t> data, Channel channel)
{
    capturesSent_.push_back(data);
    // Extra bytes of 0xEE are appended when the faults ask for them.
    data.resize(data.size() + captureFaults_.extraBytes, 0xEE);
    auto packets = MakeCapturePackets(kind, data);
    int64_t due = SteadyMilliseconds() + 30; // after the acknowledgement
    for (size_t k = 0; k < packets.size(); ++k) {
        if (int(k) == captureFaults_.dropPacket)
            continue;
        pending_.push_back({due, std::move(packets[k]), channel});
        if (int(k) == captureFaults_.pauseAfterPacket)
            due += captureFaults_.pauseMs;
        due += captureFaults_.packetGapMs;
    }
}

// Produces one IQ block when it is due and returns the wait, or -1 without a continuous capture.
// Its packets go straight to the peer, not through pending_, so the answer delay and the reply
// filter do not touch them.
int DspSimulator::StreamIqBlocks()
{
    std::vector<std::vector<uint8_t>> packets;
    std::array<uint8_t, 16> peer;
    unsigned peerLength;
    int wait;
    {
        std::lock_guard lock(mutex_);
        if (!continuousIq_)
            return -1;
        int64_t now = SteadyMilliseconds();
        if (now < nextIqBlockMs_)
            return int(nextIqBlockMs_ - now);
        const uint32_t rate = std::max<uint8_t>(1, deviceInfo_[0x73]);
        // The interval override wins; otherwise the interval is 1000 / blocks per second, 100 ms
        // at 10.
        wait = iqBlockIntervalMs_ > 0 ? iqBlockIntervalMs_ : int(1000 / rate);
        nextIqBlockMs_ = now + wait;
        // A count of 0 means no limit. A timed capture ends with the block that takes the count to
        // 0, and the flags clear before that block is sent.
        if (iqBlocksLeft_ != 0 && --iqBlocksLeft_ == 0) {
            // The last block of a timed capture: the instrument then reports it stopped.
            continuousIq_ = false;
            SetBits(settings_[3], 26, 1, 0);
        }
        // The block is recorded first, and its packets are built from the recorded copy.
        capturesSent_.push_back(MakeIqBlock());
        packets = MakeCapturePackets(1, capturesSent_.back());
        ++iqBlocksSent_;
        peer = peer_;
        peerLength = peerLength_;
    }
    for (const auto& d : packets)
        ::sendto(socket_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(peer.data()), peerLength);
    return wait;
}

std::vector<std::vector<uint8_t>> DspSimulator::CapturesSent() const
{
    std::lock_guard lock(mutex_);
    return capturesSent_;
}

void DspSimulator::SetCaptureFaults(CaptureFaults faults)
{
    std::lock_guard lock(mutex_);
    captureFaults_ = faults;
}

void DspSimulator::SetAutoCaptureSecond(int ms)
{
    std::lock_guard lock(mutex_);
    // Zero or a negative value restores 1000 ms.
    autoCaptureSecondMs_ = ms > 0 ? ms : 1000;
}

void DspSimulator::SetCalibrationUnreported(bool unreported)
{
    std::lock_guard lock(mutex_);
    calibrationUnreported_ = unreported;
}

void DspSimulator::SetDensityTracesPerResult(uint8_t traces)
{
    std::lock_guard lock(mutex_);
    // Kept within 1..64; a run already started keeps its own count.
    densityTracesPerResult_ = std::clamp<uint8_t>(traces, 1, kDensityMaxTracesPerResult);
}

void DspSimulator::SetIqBlockInterval(int ms)
{
    std::lock_guard lock(mutex_);
    iqBlockIntervalMs_ = std::max(0, ms);
}

void DspSimulator::SetTraceRate(uint32_t tracesPerSecond)
{
    std::lock_guard lock(mutex_);
    // Capped at the 14-bit field's maximum, 16383.
    SetBits(settings_[2], 0, 14, std::min<uint32_t>(tracesPerSecond, 0x3FFF));
}

void DspSimulator::SetReferenceState(uint8_t state)
{
    std::lock_guard lock(mutex_);
    // Word 4 bits 0-3, which a start or setup from the GUI never overwrites.
    SetBits(settings_[4], 0, 4, state);
}

TraceRecorder DspSimulator::Recorder() const
{
    std::lock_guard lock(mutex_);
    return recorder_;
}

CapacitorInstrument DspSimulator::Capacitor() const
{
    std::lock_guard lock(mutex_);
    return capacitor_;
}

// The trace count goes at 0x64, and a marker and its complement at 0x54 and 0x58; both markers are
// 0 when there are no traces.
void DspSimulator::SetRecordedTraces(uint32_t count)
{
    std::lock_guard lock(mutex_);
    WriteU32(&deviceInfo_[0x64], count);
    WriteU32(&deviceInfo_[0x54], count ? 0x1234ABCDu : 0);
    WriteU32(&deviceInfo_[0x58], count ? ~0x1234ABCDu : 0);
}

size_t DspSimulator::StoredSpectrumRecords() const
{
    std::lock_guard lock(mutex_);
    return spectrumRecording_.Records();
}

// An offset past the 256 bytes is ignored.
void DspSimulator::SetDeviceInfoByte(size_t offset, uint8_t value)
{
    std::lock_guard lock(mutex_);
    if (offset < deviceInfo_.size())
        deviceInfo_[offset] = value;
}

// Reports the spectrum recording in the same layout as SetRecordedTraces, with its word count and
// its own marker pair; called with the lock held.
void DspSimulator::ReportSpectrumRecording()
{
    const uint32_t words = spectrumRecording_.Words();
    WriteU32(&deviceInfo_[0x64], words);
    WriteU32(&deviceInfo_[0x54], words ? 0x05EC0DEDu : 0);
    WriteU32(&deviceInfo_[0x58], words ? ~0x05EC0DEDu : 0);
}

bool DspSimulator::Redirected() const
{
    std::lock_guard lock(mutex_);
    return api_.Redirected();
}

bool DspSimulator::Booted() const
{
    std::lock_guard lock(mutex_);
    return booted_;
}

int DspSimulator::ResultsSent() const
{
    std::lock_guard lock(mutex_);
    return resultsSent_;
}

uint8_t DspSimulator::CalibrationState() const
{
    std::lock_guard lock(mutex_);
    return calibration_.State();
}

int DspSimulator::CalibrationSaves() const
{
    std::lock_guard lock(mutex_);
    return calibration_.SavesToFlash();
}

// A reply for the API service, stamped with the latest request's sequence.
std::vector<uint8_t> DspSimulator::MakeReply(uint8_t type, const std::vector<uint8_t>& payload)
{
    std::lock_guard lock(mutex_);
    return BuildReply(lastSequence_, type, payload);
}

// Works like Fragments, but under the lock and with the caller's geometry.
std::vector<std::vector<uint8_t>> DspSimulator::MakeResultFragments(uint8_t type, const std::vector<uint8_t>& result,
                                                                     uint8_t traces, uint8_t extraWords, uint16_t points)
{
    std::lock_guard lock(mutex_);
    ++resultId_;
    const size_t count = std::max<size_t>(1, (result.size() + kMaxPayload - 1) / kMaxPayload);
    std::vector<std::vector<uint8_t>> fragments;
    for (size_t k = 0; k < count; ++k) {
        size_t begin = k * kMaxPayload;
        size_t end = std::min(result.size(), begin + kMaxPayload);
        std::vector<uint8_t> f =
            BuildReply(lastSequence_, type, std::vector<uint8_t>(result.begin() + long(begin), result.begin() + long(end)));
        f[24] = traces;
        f[25] = extraWords;
        WriteU16(&f[26], points);
        f[28] = uint8_t(count);
        f[29] = uint8_t(k);
        fragments.push_back(std::move(f));
    }
    return fragments;
}

// Sends straight to the last peer, bypassing the queue, the filter and the delays.
void DspSimulator::SendRaw(const std::vector<uint8_t>& datagram)
{
    std::array<uint8_t, 16> peer;
    unsigned peerLength;
    {
        std::lock_guard lock(mutex_);
        peer = peer_;
        peerLength = peerLength_;
    }
    ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(peer.data()),
             peerLength);
}

std::vector<ReceivedDatagram> DspSimulator::Received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void DspSimulator::ClearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

std::array<uint32_t, 5> DspSimulator::SettingsWords() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

std::array<uint8_t, 256> DspSimulator::DeviceInfo() const
{
    std::lock_guard lock(mutex_);
    return deviceInfo_;
}

// Wake makes the loop look at the new state at once.
void DspSimulator::SetSilent(bool silent)
{
    {
        std::lock_guard lock(mutex_);
        silent_ = silent;
    }
    Wake();
}

// Silence begins atMs from now, with a negative value counting as now, and ends forMs later; 0 or
// less sets no end.
void DspSimulator::ScheduleSilence(int64_t atMs, int64_t forMs)
{
    {
        std::lock_guard lock(mutex_);
        const int64_t from = SteadyMilliseconds() + std::max<int64_t>(0, atMs);
        silenceFromMs_ = from;
        silenceUntilMs_ = forMs > 0 ? from + forMs : -1;
    }
    Wake();
}

// Armed until a command with that code arrives. Only HandleCommand reads it, so the loop needs no
// wake.
void DspSimulator::SilenceAtCommand(int code, int64_t forMs)
{
    std::lock_guard lock(mutex_);
    silenceAtCommand_ = code;
    silenceAtCommandForMs_ = forMs;
}

void DspSimulator::Reboot()
{
    {
        std::lock_guard lock(mutex_);
        RebootLocked();
    }
    Wake();
}

void DspSimulator::ScheduleReboot(int64_t atMs)
{
    {
        std::lock_guard lock(mutex_);
        rebootAtMs_ = SteadyMilliseconds() + std::max<int64_t>(0, atMs);
    }
    Wake();
}

void DspSimulator::SetDuplicateAnswers(bool duplicate)
{
    std::lock_guard lock(mutex_);
    duplicateAnswers_ = duplicate;
}

// Must run with mutex_ held. Queued replies and delayed commands are dropped and the handshake
// sequence is forgotten, so the next exchange may start from any sequence.
void DspSimulator::RebootLocked()
{
    // What survives a restart of the instrument is its identity: the variant, the device
    // information and the stored recording. The program and everything it was told are gone.
    booted_ = false;
    nextBootRecord_ = 0;
    running_ = false;
    haveSequence_ = false;
    settings_ = PowerOnSettings(options_.variant);
    reference_ = ReferenceClock{}; // the receiver is off and the clock runs free
    setup_.fill(0);
    mode_ = 0;
    traces_ = 1;
    extraWords_ = 0;
    points_ = 1001;
    analyserRun_ = false;
    ultrasonicRun_.reset();
    capacitorRun_.reset();
    capacitor_ = CapacitorInstrument{}; // the calibration is gone with the program
    echoRun_ = false;
    wideRun_ = false;
    phaseNoise_.reset();
    lte_.reset();
    channelScan_.reset();
    multiChannel_.reset();
    nr_.reset();
    nbiot_.reset();
    gsm_.reset();
    blindScan_.reset();
    tdsa_.reset();
    traceMode_ = 0;
    detector_ = 0;
    syncPeriodMs_ = 0;
    recorder_ = TraceRecorder();
    continuousIq_ = false;
    iqBlocksLeft_ = 0;
    delayedCommands_.clear(); // commands taken in late are lost with the rest
    guiStopPending_ = false;
    api_.EndRedirection();
    pending_.clear(); // what was about to leave is lost
    if (options_.verbose)
        std::fprintf(stderr, "vka-dspsim: rebooted, waiting for the DSP program\n");
}

// Applies a due silence and a due reboot. It ends a silence once its end time has passed, but only
// after its start has passed too, and returns the ms to the nearest remaining time, or -1.
// ScheduleSilence(100, 500) called at time 0 silences at 100 ms and answers again from 600 ms.
int DspSimulator::ApplyScheduledFaults()
{
    std::lock_guard lock(mutex_);
    const int64_t now = SteadyMilliseconds();
    if (silenceFromMs_ >= 0 && now >= silenceFromMs_) {
        silenceFromMs_ = -1;
        silent_ = true;
        if (options_.verbose)
            std::fprintf(stderr, "vka-dspsim: silent\n");
    }
    if (rebootAtMs_ >= 0 && now >= rebootAtMs_) {
        rebootAtMs_ = -1;
        RebootLocked();
    }
    if (silenceFromMs_ < 0 && silenceUntilMs_ >= 0 && now >= silenceUntilMs_) {
        silenceUntilMs_ = -1;
        silent_ = false;
        if (options_.verbose)
            std::fprintf(stderr, "vka-dspsim: answering again\n");
    }
    int64_t next = -1;
    for (int64_t t : {silenceFromMs_, rebootAtMs_, silenceUntilMs_})
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    return next < 0 ? -1 : int(std::max<int64_t>(0, next - now));
}

// After Stop the pipe descriptor is -1, and nothing is written.
void DspSimulator::Wake()
{
    char c = 1;
    if (wakePipe_[1] >= 0 && ::write(wakePipe_[1], &c, 1) < 0) {
    }
}

// Restarts the count of commands that AnswerOnlySend's number refers to.
void DspSimulator::AnswerOnlySend(int n)
{
    std::lock_guard lock(mutex_);
    answerOnly_ = n;
    commandsSeen_ = 0;
}

void DspSimulator::SetAnswerDelay(int ms)
{
    std::lock_guard lock(mutex_);
    answerDelayMs_ = ms;
}

// Ends any running flood first by clearing flooding_ and joining the threads. A count of 0 or
// less, or a closed socket, leaves no flood running; Stop calls this with 0.
void DspSimulator::SetStaleFlood(int threads)
{
    flooding_ = false;
    for (auto& t : floodThreads_)
        t.join();
    floodThreads_.clear();
    if (threads <= 0 || socket_ == INVALID_SOCKET)
        return;
    flooding_ = true;
    for (int i = 0; i < threads; ++i)
        floodThreads_.emplace_back([this] { Flood(); });
}

// Each round builds, under the lock, a one-fragment reply carrying the sequence before the latest
// one and the current mode. It then sends 64 copies to the current peer with one sendmmsg, and
// repeats until flooding_ is cleared.
void DspSimulator::Flood()
{
    constexpr size_t kBatch = 64;
    while (flooding_.load()) {
        std::vector<uint8_t> reply;
        std::array<uint8_t, 16> peer;
        unsigned peerLength;
        {
            std::lock_guard lock(mutex_);
            // A whole one-fragment result, but of the request before the latest one.
            reply = BuildReply(uint8_t(lastSequence_ - 1), mode_, std::vector<uint8_t>(8, 0));
            peer = peer_;
            peerLength = peerLength_;
        }
        reply[28] = 1;
        iovec part{reply.data(), reply.size()};
        std::array<mmsghdr, kBatch> batch{};
        for (mmsghdr& m : batch) {
            m.msg_hdr.msg_name = peer.data();
            m.msg_hdr.msg_namelen = peerLength;
            m.msg_hdr.msg_iov = &part;
            m.msg_hdr.msg_iovlen = 1;
        }
        ::sendmmsg(socket_, batch.data(), unsigned(batch.size()), 0);
    }
}

// Delays commands with codes from 5 up, except 45, that arrive from now on.
void DspSimulator::SetCommandDelay(int ms)
{
    std::lock_guard lock(mutex_);
    commandDelayMs_ = ms;
}

void DspSimulator::SetAnswerWithOldSequence(bool old)
{
    std::lock_guard lock(mutex_);
    oldSequence_ = old;
}

// Codes answered with the device information instead of their usual acknowledgement.
void DspSimulator::SetDeviceInfoAnswers(std::set<uint8_t> codes)
{
    std::lock_guard lock(mutex_);
    deviceInfoAnswers_ = std::move(codes);
}

// Makes every handshake answer a version mismatch.
void DspSimulator::SetVersionMismatch(bool mismatch)
{
    std::lock_guard lock(mutex_);
    versionMismatch_ = mismatch;
}

void DspSimulator::SetIncompleteResultStream(bool on)
{
    std::lock_guard lock(mutex_);
    incompleteResults_ = on;
}

// Queue applies it to every reply queued afterwards; results and IQ blocks bypass it.
void DspSimulator::SetReplyFilter(std::function<std::vector<std::vector<uint8_t>>(std::vector<uint8_t>)> filter)
{
    std::lock_guard lock(mutex_);
    replyFilter_ = std::move(filter);
}

} // namespace sim
