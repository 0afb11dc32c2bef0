#include "core/DspLink.h"

#include <algorithm>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/GlobalSettings.h"
#include "core/GnssFix.h"
#include "core/TextFormat.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

SOCKET OpenDspSocket(uint32_t address, uint16_t remotePort, uint16_t localPort)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(nullptr, "0", &hints, &found) != 0 || found == nullptr)
        return INVALID_SOCKET;
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next)
        s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    freeaddrinfo(found);
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;

    // Bound to the local address that the route to the DSP uses, never with address reuse:
    // a second program that wants the DSP's port on that address fails here and tells its
    // operator that the DSP is in use, while a simulated DSP bound to another address of
    // this host keeps the same port beside it. Every failure closes the socket: a socket
    // left bound to the port would make every later attempt in this process fail at bind.
    uint32_t source = 0;
    if (!RouteSourceAddress(address, remotePort, source)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    unsigned long nonBlocking = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = source;
    local.sin_port = htons(localPort);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(remotePort);
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 || !SetReceiveBufferSize(s, kDefaultReceiveBufferBytes) ||
        ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

int DrainSocket(SOCKET s)
{
    // Far more than the usual receive buffer holds, so that a stream of datagrams arriving
    // as fast as they are read cannot keep the caller here; readers drop what is left.
    constexpr int kMostDrained = 4096;
    std::array<uint8_t, Reply::kMaxDatagram> sink;
    int got;
    int drained = 0;
    do {
        got = ReceiveDatagram(s, sink.data(), sink.size());
    } while (got > 0 && ++drained < kMostDrained);
    return got;
}

namespace {
// Time-sync request fields (all other bytes are zero).
constexpr size_t kFactoryFlagOffset = 134;
constexpr size_t kTimeOfDayOffset = 144;
constexpr size_t kYearOffset = 148;
constexpr size_t kMonthOffset = 150;
constexpr size_t kDayOffset = 151;
constexpr int kTimeSyncAttempts = 9;
constexpr int kTimeSyncPolls = 99;
constexpr int kTimeSyncPollMs = 2;
constexpr size_t kAnswerCodeOffset = 33;

DspCommandPacket::Bytes BuildTimeSyncPacket(int guiType)
{
    DspCommandPacket::Bytes p{};
    p[0] = DspCommandPacket::kMarker;
    p[1] = CommandCode::kTimeSync;
    p[2] = guiType < 400 ? 1 : 0;
    WriteU16(&p[kFactoryFlagOffset], g_factoryMode);
    SYSTEMTIME now;
    GetSystemTime(&now);
    WriteU32(&p[kTimeOfDayOffset], uint32_t(now.wHour) * 3600000u + uint32_t(now.wMinute) * 60000u +
                                       uint32_t(now.wSecond) * 1000u);
    p[kYearOffset] = now.wYear >= 2024 ? uint8_t(now.wYear - 2024) : 0;
    p[kMonthOffset] = uint8_t(now.wMonth);
    p[kDayOffset] = uint8_t(now.wDay);
    WriteU32(&p[DspCommandPacket::kArgumentOffset], kGuiVersion);
    return p;
}

} // namespace

int TimeSyncAnswerCode(const uint8_t* d, int length, uint8_t sequence)
{
    if (!IsWholeReply(d, length) || d[Reply::kSequenceOffset] != sequence)
        return -1;
    uint16_t payload = ReadU16(d + Reply::kPayloadLengthOffset);
    uint8_t type = d[Reply::kTypeOffset];
    if ((type == ReplyType::kText && payload >= 2) || (type == 0 && payload == 4))
        return d[kAnswerCodeOffset];
    return -1;
}

int SendTimeSync(uint8_t& sequence, int guiType, SOCKET s, const std::atomic<bool>* cancel)
{
    // A closing window looks at least this often whether it still wants the answer.
    constexpr int kCancelLookMs = 50;
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    DspCommandPacket::Bytes packet = BuildTimeSyncPacket(guiType);
    std::array<uint8_t, Reply::kMaxDatagram> reply;
    // What waits from before this handshake is no answer to it. After that every attempt's
    // answer counts, however late: a DSP slower than one attempt's wait still connects.
    DrainSocket(s);
    DrainSocket(s);
    const uint8_t firstSequence = uint8_t(sequence + 1);
    for (int attempt = 0; attempt < kTimeSyncAttempts && !cancelled(); ++attempt) {
        packet[DspCommandPacket::kSequenceOffset] = uint8_t(sequence + 1);
        if (!SendDatagram(s, packet.data(), packet.size()))
            return 0;
        sequence = packet[DspCommandPacket::kSequenceOffset];
        // 99 polls 2 ms apart: the same deadline, but an answer is taken as it arrives.
        const int64_t deadline = SteadyMilliseconds() + kTimeSyncPolls * kTimeSyncPollMs;
        for (;;) {
            int got = ReceiveDatagram(s, reply.data(), reply.size());
            if (got > int(Reply::kSequenceOffset)) {
                const uint8_t answered = reply[Reply::kSequenceOffset];
                if (uint8_t(answered - firstSequence) <= attempt) {
                    if (int code = TimeSyncAnswerCode(reply.data(), got, answered); code >= 0)
                        return code;
                }
            }
            int64_t left = deadline - SteadyMilliseconds();
            if (left <= 0 || cancelled())
                break;
            if (got <= 0)
                WaitReadable(s, int(cancel != nullptr ? std::min<int64_t>(left, kCancelLookMs) : left));
        }
    }
    return 0;
}

DspLink::DspLink(SOCKET socket, DspCommandPacket& packet, std::FILE* debugLog, DspLinkWindow* window)
    : socket_(socket), packet_(packet), debugLog_(debugLog), window_(window)
{
}

DspLink::~DspLink()
{
    if (captureFile_ != nullptr)
        std::fclose(captureFile_);
    CloseSequenceFile();
    // The writer reports to the window this link reports to: it ends first. A window
    // that closes does not wait for a drive that hangs, also when its close comes while
    // a link that ended for another reason (the DSP lost, a mode picked) waits: the
    // program ends without the writer, whose file never shows under its name.
    constexpr int kClosingLookMs = 50;
    while (captureWriter_ && !captureWriter_->WaitForEnd(kClosingLookMs)) {
        if (Closing()) {
            captureWriter_->WaitForEnd(kClosingWriterWaitMs);
            break;
        }
    }
}

void DspLink::WaitForDatagram(int timeoutMs)
{
    const WakeEvent* closing = window_ != nullptr ? window_->ClosingSignal() : nullptr;
    if (closing != nullptr)
        WaitReadable(socket_, *closing, timeoutMs);
    else
        WaitReadable(socket_, timeoutMs);
}

CommonSettingsBlock DspLink::SettingsEcho() const
{
    return CommonSettingsBlock::FromBytes(receiveBuffer_.data() + Reply::kEchoOffset);
}

bool DspLink::SendWithNextSequence(DspCommandPacket::Bytes& out)
{
    out[DspCommandPacket::kMarkerOffset] = DspCommandPacket::kMarker;
    out[DspCommandPacket::kSequenceOffset] = uint8_t(packet_.Sequence() + 1);
    packet_.SetSequence(out[DspCommandPacket::kSequenceOffset]);
    packet_.SetByte(DspCommandPacket::kMarkerOffset, DspCommandPacket::kMarker);
    return SendDatagram(socket_, out.data(), out.size());
}

bool DspLink::HandleAcknowledgement(uint8_t code)
{
    const uint8_t type = receiveBuffer_[Reply::kTypeOffset];
    if (type == ReplyType::kDeviceInfo || type == ReplyType::kDeviceInfoWithSetup) {
        // The start's answer tells the mode the DSP runs and its setup; any other answer
        // changes the setup only of the mode that runs.
        const bool takeModeSetup = code == CommandCode::kStart ||
                                   DeviceInfoModeId(receiveBuffer_.data(), receivedLength_) == packet_.ModeId();
        if (StoreDeviceInformation(receiveBuffer_.data(), receivedLength_, packet_, takeModeSetup))
            acknowledgementFlag_ = true;
    }
    return type >= ReplyType::kText && type <= ReplyType::kDeviceInfoWithSetup;
}

int DspLink::TakeAcknowledgement(const uint8_t* datagram, int length, const DspCommandPacket::Bytes& sent)
{
    // Only an answer to the most recent send counts; anything else leaves the last
    // accepted reply (and its echo) as it was. The DSP's own replies carry that sequence
    // too: a result (the first ones of a start may come before the start's answer), a
    // GNSS fix or a mode change is not the answer, and is dropped here.
    if (!IsWholeReply(datagram, length) ||
        datagram[Reply::kSequenceOffset] != sent[DspCommandPacket::kSequenceOffset] || !CanAnswerCommand(datagram))
        return -1;
    std::memmove(receiveBuffer_.data(), datagram, std::min(size_t(length), receiveBuffer_.size()));
    receivedLength_ = std::min(length, int(receiveBuffer_.size()));
    uint8_t code = sent[DspCommandPacket::kCodeOffset];
    bool deviceInformation = HandleAcknowledgement(code);
    // A new address or ADC clock makes the DSP answer with device information: the link
    // must then be rebuilt, so the exchange reports failure.
    if (deviceInformation && (code == CommandCode::kNewDspAddress || code == CommandCode::kAdcClock)) {
        linkToBeRebuilt_ = true;
        return 1;
    }
    return 0;
}

int DspLink::SendCommandWaitAck(const std::function<void()>& unanswered)
{
    acknowledgementFlag_ = false;
    linkToBeRebuilt_ = false;
    // Counted before the bytes are read: a write of the operator's that the snapshot may
    // miss stays held (see below).
    const uint64_t operatorWrites = packet_.OperatorWrites();
    DspCommandPacket::Bytes out = packet_.Snapshot();
    DrainKeepingCaptures();
    heldBeforeCommand_ = heldCaptures_.size(); // these cannot answer this command
    if (!SendWithNextSequence(out))
        return 1;
    int64_t deadline = SteadyMilliseconds() + resendIntervalMs_;
    int resends = 0;
    for (;;) {
        // Nobody waits for the answer any more: the close goes out without it.
        if (Closing())
            return 1;
        int got = ReceiveDatagram(socket_, scratch_.data(), scratch_.size());
        if (got > 0) {
            if (int result = TakeAcknowledgement(scratch_.data(), got, out); result >= 0) {
                if (result == 0)
                    ExpectCaptureFor(out[1]);
                // The instrument has had the operator's fields as they were sent: its
                // echoes from now on tell its state of them, and they are no longer held.
                if (result == 0)
                    packet_.OperatorFieldsTaken(operatorWrites);
                return result;
            }
            // Capture data is kept for its files; other datagrams are dropped. A stream of
            // either must not hold off the resend.
            if (scratch_[0] == RawCapturePacket::kMarker)
                HoldCaptureDatagram(got); // a capture streams on while the command waits
        }
        int64_t left = deadline - SteadyMilliseconds();
        if (left > 0) {
            if (got <= 0)
                WaitForDatagram(int(left));
            continue;
        }
        if (resends == 0 && unanswered)
            unanswered();
        DrainKeepingCaptures();
        if (!SendWithNextSequence(out))
            return 1;
        deadline = SteadyMilliseconds() + resendIntervalMs_;
        if (++resends == kMaxSends - 1)
            return 1;
    }
}

int DspLink::Close(std::unique_ptr<DspLink> link, uint8_t code, const std::function<void()>& unanswered)
{
    if (!link)
        return 0;
    int result = 0;
    auto sendClose = [&link] {
        link->packet_.SetCode(CommandCode::kClose);
        DspCommandPacket::Bytes out = link->packet_.Snapshot();
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                Sleep(1);
            DrainSocket(link->socket_);
            link->SendWithNextSequence(out);
        }
    };
    if (code == CommandCode::kClose) {
        sendClose();
    } else {
        link->packet_.SetCode(code);
        result = link->SendCommandWaitAck(unanswered);
        // Given up because the window closes: the instrument is told that the GUI has gone.
        if (result != 0 && link->Closing())
            sendClose();
    }
    link->resultBuffer_.clear();
    link->StopContinuousCapture();
    link->iqBlockBuffer_.clear();
    if (link->captureFile_ != nullptr) {
        std::fclose(link->captureFile_);
        link->captureFile_ = nullptr;
        if (!link->captureFileName_.empty())
            RemoveFile(link->captureFileName_);
    }
    return result;
}

void DspLink::AllocateResultBuffer(uint16_t points, uint8_t traces, uint8_t extraWords)
{
    // The DSP sends a result in fragments of up to 1440 bytes, and its layout may take a
    // few words more than the geometry (a trace's level range beside one byte a point): a
    // narrow span of one or two points still makes a whole fragment. So the buffer holds
    // whole fragments, as many as the geometry needs.
    const size_t geometryBytes = 4 * std::max<size_t>(2, size_t(points) * traces + extraWords);
    const size_t fragments = (geometryBytes + kFragmentBytes - 1) / kFragmentBytes;
    resultBuffer_.assign(fragments * kFragmentBytes / 4, 0);
    fragmentCounter_ = 0;
    collecting_ = false;
    resultBytes_ = 0;
}

namespace {
constexpr uint8_t kRawCaptureMarker = 0x6C;
constexpr uint8_t kChannelScanMode = 12;
constexpr size_t kGnssPayload = GnssFix::kSize;
constexpr size_t kModeChangeModeOffset = 32;
constexpr size_t kModeChangeSetupOffset = 36;
constexpr size_t kModeChangeSetupSize = 64;
constexpr size_t kModeChangePayload = kModeChangeSetupOffset + kModeChangeSetupSize - Reply::kHeaderSize;
constexpr size_t kTextLengthOffset = 34;
constexpr size_t kTextKindOffset = 36;
constexpr uint8_t kTextKindStatus = 7;
constexpr uint8_t kTextKindDebugLog = 12;
} // namespace

int DspLink::ReceiveResult(bool paused, std::string& outText)
{
    outText.clear();
    FlushLinkCommand();
    // Only the fragments of a result of the current sequence keep this loop reading: any
    // other datagram returns to the caller, so that a stream of stale or foreign ones
    // cannot keep the work thread from its run flag and its queued commands.
    for (;;) {
        int got = ReadDatagram();
        if (got <= 0)
            return 0;
        if (scratch_[0] != Reply::kMarker) {
            if (scratch_[0] == kRawCaptureMarker) {
                collecting_ = false; // a capture interrupts the result being assembled
                HandleRawPacket(got);
            }
            return 0;
        }
        if (got < int(Reply::kHeaderSize) ||
            scratch_[Reply::kSequenceOffset] != packet_.Sequence())
            return 0;
        // The one place where a reply from the DSP is noted as arrived.
        if (window_)
            window_->SetLastReplyTick(GetTickCount());
        if (!IsWholeReply(scratch_.data(), got))
            return 0;
        std::memcpy(receiveBuffer_.data(), scratch_.data(), size_t(got));
        receivedLength_ = got;
        if (captureFile_ != nullptr) { // a normal reply ends an unfinished stream
            std::fclose(captureFile_);
            captureFile_ = nullptr;
            if (!captureFileName_.empty())
                RemoveFile(captureFileName_);
            captureFileName_.clear();
        }
        if (HandleReply(outText) != 0)
            return 0;
        if (AssembleFragment(paused))
            return 1;
    }
}

bool DspLink::AssembleFragment(bool paused)
{
    const DspReplyHeader h = DspReplyHeader::Parse(receiveBuffer_.data());
    const uint8_t* payload = receiveBuffer_.data() + Reply::kHeaderSize;
    auto* buffer = reinterpret_cast<uint8_t*>(resultBuffer_.data());
    const size_t capacity = ResultCapacity();
    const bool last = h.fragmentIndex + 1 == h.fragmentCount;

    // Copies this fragment to its place; a fragment that does not fit, or one before the
    // last that leaves a gap behind it, damages the result.
    auto store = [&] {
        const size_t offset = size_t(h.fragmentIndex) * kFragmentBytes;
        if (offset + h.payloadLength > capacity || (!last && h.payloadLength != kFragmentBytes) ||
            h.payloadLength > kFragmentBytes) {
            resultDamaged_ = true;
            return;
        }
        if (!paused) {
            std::memcpy(buffer + offset, payload, h.payloadLength);
            // The last word's unused bytes are zero, never the bytes of an older result.
            const size_t filled = offset + h.payloadLength;
            const size_t padded = std::min(capacity, (filled + 3) & ~size_t(3));
            if (padded > filled)
                std::memset(buffer + filled, 0, padded - filled);
        }
        if (last)
            resultBytes_ = offset + h.payloadLength;
    };

    if (h.fragmentIndex == 0 || h.resultId != currentResultId_) {
        collecting_ = false;
        fragmentCounter_ = 0;
    }
    if (collecting_) {
        ++fragmentCounter_;
        store();
    } else if (h.fragmentIndex == 0) {
        resultDamaged_ = false;
        resultBytes_ = 0;
        store();
        fragmentCounter_ = 1;
        currentResultId_ = h.resultId;
        collecting_ = true;
    } else {
        return false; // the start of this result was missed
    }
    if (fragmentCounter_ == h.fragmentCount && last) {
        fragmentCounter_ = 0;
        collecting_ = false;
        // A result that did not fit would be reported with a stale tail.
        if (resultDamaged_) {
            ++damagedResults_;
            return false;
        }
        return true;
    }
    return false;
}

int DspLink::HandleReply(std::string& outText)
{
    const uint8_t type = receiveBuffer_[Reply::kTypeOffset];
    const size_t payload = ReadU16(receiveBuffer_.data() + Reply::kPayloadLengthOffset);
    if (type < ReplyType::kFirstNonResult) {
        bool keepAlive = type == 0 && payload == 4;
        return type == packet_.ModeId() && !keepAlive ? 0 : 2;
    }
    switch (type) {
    case ReplyType::kGnssFix:
        if (payload >= kGnssPayload) {
            GnssFix fix;
            std::memcpy(fix.bytes.data(), receiveBuffer_.data() + Reply::kHeaderSize, GnssFix::kSize);
            g_gnssFix.Set(fix);
            outText = GnssFixText(fix);
        }
        return 1;
    case ReplyType::kModeChange:
        return payload >= kModeChangePayload ? HandleModeChange() : 1;
    case ReplyType::kText:
        return HandleText(outText);
    case ReplyType::kDeviceInfo:
    case ReplyType::kDeviceInfoWithSetup: {
        // Unasked during a run: the mode it names is not the one running, and only a mode
        // change (0xF5) switches modes, so its mode and setup are left aside; the device
        // information itself is kept.
        const bool sameMode = DeviceInfoModeId(receiveBuffer_.data(), receivedLength_) == packet_.ModeId();
        if (StoreDeviceInformation(receiveBuffer_.data(), receivedLength_, packet_, sameMode))
            acknowledgementFlag_ = true;
        return 1;
    }
    default:
        return 1; // other replies are consumed without effect
    }
}

int DspLink::HandleModeChange()
{
    const uint8_t mode = receiveBuffer_[kModeChangeModeOffset];
    const uint8_t* setup = receiveBuffer_.data() + kModeChangeSetupOffset;
    if (mode == packet_.ModeId() && mode != kChannelScanMode) {
        packet_.WriteBytes(DspCommandPacket::kSetupOffset, setup, kModeChangeSetupSize);
        if (window_)
            window_->StopMeasurement(StopReason::kRestartSameMode);
    } else if (window_) {
        window_->SetPendingMode(mode, setup);
        window_->StopMeasurement(StopReason::kSwitchModeByDsp);
    }
    return 1;
}

int DspLink::HandleText(std::string& outText)
{
    const size_t payload = ReadU16(receiveBuffer_.data() + Reply::kPayloadLengthOffset);
    if (payload < 4)
        return 1; // too short to say its length: not a message that can be read
    const size_t n = ReadU16(receiveBuffer_.data() + kTextLengthOffset);
    if (n == 0)
        return 2;
    if (payload != n + 4)
        return 1;
    const char* text = reinterpret_cast<const char*>(receiveBuffer_.data() + kTextKindOffset);
    const size_t length = strnlen(text, std::min(n, kMaxTextLength));
    const uint8_t kind = receiveBuffer_[kTextKindOffset];
    if (kind == kTextKindStatus) {
        outText = Latin1ToUtf8(text + 1, length > 0 ? length - 1 : 0);
    } else if (kind == kTextKindDebugLog) {
        if (debugLog_ != nullptr) {
            std::string line = Latin1ToUtf8(text + 1, length > 0 ? length - 1 : 0);
            std::fprintf(debugLog_, "%s\n", line.c_str());
            std::fflush(debugLog_);
        }
    } else {
        outText = Latin1ToUtf8(text, length);
    }
    return 1;
}
