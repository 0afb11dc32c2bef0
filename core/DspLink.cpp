#include "core/DspLink.h"

#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/GlobalSettings.h"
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

    // Every failure closes the socket: a socket left bound to the port would make every
    // later attempt in this process fail at bind.
    unsigned long nonBlocking = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(remotePort);
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 || !SetReceiveBufferSize(s, kDefaultReceiveBufferBytes) ||
        !SetReuseAddress(s) || ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

int DrainSocket(SOCKET s)
{
    std::array<uint8_t, Reply::kMaxDatagram> sink;
    int got;
    do {
        got = ReceiveDatagram(s, sink.data(), sink.size());
    } while (got > 0);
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

// A handshake answer: the reply to this send, of type 0xF0 (with room for its answer
// code) or of type 0 with a payload of exactly four bytes.
bool IsTimeSyncAnswer(const uint8_t* d, int length, uint8_t sequence)
{
    if (!IsWholeReply(d, length) || d[Reply::kSequenceOffset] != sequence)
        return false;
    uint16_t payload = ReadU16(d + Reply::kPayloadLengthOffset);
    uint8_t type = d[Reply::kTypeOffset];
    return (type == ReplyType::kText && payload >= 2) || (type == 0 && payload == 4);
}
} // namespace

int SendTimeSync(uint8_t& sequence, int guiType, SOCKET s)
{
    DspCommandPacket::Bytes packet = BuildTimeSyncPacket(guiType);
    std::array<uint8_t, Reply::kMaxDatagram> reply;
    for (int attempt = 0; attempt < kTimeSyncAttempts; ++attempt) {
        DrainSocket(s);
        DrainSocket(s);
        packet[DspCommandPacket::kSequenceOffset] = uint8_t(sequence + 1);
        if (!SendDatagram(s, packet.data(), packet.size()))
            return 0;
        sequence = packet[DspCommandPacket::kSequenceOffset];
        // 99 polls 2 ms apart: the same deadline, but an answer is taken as it arrives.
        const int64_t deadline = SteadyMilliseconds() + kTimeSyncPolls * kTimeSyncPollMs;
        for (;;) {
            int got = ReceiveDatagram(s, reply.data(), reply.size());
            if (got > 0) {
                if (IsTimeSyncAnswer(reply.data(), got, sequence))
                    return reply[kAnswerCodeOffset];
                continue;
            }
            int64_t left = deadline - SteadyMilliseconds();
            if (left <= 0)
                break;
            WaitReadable(s, int(left));
        }
    }
    return 0;
}

DspLink::DspLink(SOCKET socket, DspCommandPacket& packet, std::FILE* debugLog)
    : socket_(socket), packet_(packet), debugLog_(debugLog)
{
}

DspLink::~DspLink()
{
    if (captureFile_ != nullptr)
        std::fclose(captureFile_);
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

bool DspLink::HandleAcknowledgement()
{
    const uint8_t type = receiveBuffer_[Reply::kTypeOffset];
    if (type == ReplyType::kDeviceInfo || type == ReplyType::kDeviceInfoWithSetup) {
        if (StoreDeviceInformation(receiveBuffer_.data(), receivedLength_, packet_))
            acknowledgementFlag_ = true;
    }
    return type >= ReplyType::kText && type <= ReplyType::kDeviceInfoWithSetup;
}

int DspLink::SendCommandWaitAck()
{
    acknowledgementFlag_ = false;
    DspCommandPacket::Bytes out = packet_.Snapshot();
    DrainSocket(socket_);
    if (!SendWithNextSequence(out))
        return 1;
    int64_t deadline = SteadyMilliseconds() + resendIntervalMs_;
    int resends = 0;
    for (;;) {
        int got = ReceiveDatagram(socket_, scratch_.data(), scratch_.size());
        if (got > 0) {
            // Only an answer to the most recent send counts; anything else leaves the last
            // accepted reply (and its echo) as it was.
            if (IsWholeReply(scratch_.data(), got) &&
                scratch_[Reply::kSequenceOffset] == out[DspCommandPacket::kSequenceOffset]) {
                std::memcpy(receiveBuffer_.data(), scratch_.data(), size_t(got));
                receivedLength_ = got;
                bool deviceInformation = HandleAcknowledgement();
                uint8_t code = out[DspCommandPacket::kCodeOffset];
                // A new address or ADC clock makes the DSP answer with device information:
                // the link must then be rebuilt, so the exchange reports failure.
                if (deviceInformation && (code == CommandCode::kNewDspAddress || code == CommandCode::kAdcClock))
                    return 1;
                return 0;
            }
            continue;
        }
        int64_t left = deadline - SteadyMilliseconds();
        if (left > 0) {
            WaitReadable(socket_, int(left));
            continue;
        }
        DrainSocket(socket_);
        if (!SendWithNextSequence(out))
            return 1;
        deadline = SteadyMilliseconds() + resendIntervalMs_;
        if (++resends == kMaxSends - 1)
            return 1;
    }
}

void DspLink::Close(std::unique_ptr<DspLink> link, uint8_t code)
{
    if (!link)
        return;
    link->packet_.SetCode(code);
    if (code == CommandCode::kClose) {
        DspCommandPacket::Bytes out = link->packet_.Snapshot();
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                Sleep(1);
            DrainSocket(link->socket_);
            link->SendWithNextSequence(out);
        }
    } else {
        link->SendCommandWaitAck();
    }
    link->resultBuffer_.clear();
    link->iqBlockBuffer_.clear();
    if (link->captureFile_ != nullptr) {
        std::fclose(link->captureFile_);
        link->captureFile_ = nullptr;
        if (!link->captureFileName_.empty())
            RemoveFile(link->captureFileName_);
    }
}
