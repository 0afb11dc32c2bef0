/*
 * Defines the shared copy of the device-information block and the IQ block size, reads fields of
 * the block, and takes device-information replies apart. StoreDeviceInformation checks that a
 * reply is whole and that its payload is long enough for its type, then publishes a copy of the
 * 256-byte block. For the setup-bearing type it also updates the IQ block size, and may copy the
 * mode id and setup into the command packet. DeviceInfoModeId applies the same checks but reads
 * only the mode id.
 */
#include "core/DeviceInfoBlock.h"

#include <cstring>

#include "core/DspCommandPacket.h"
#include "core/DspReplyHeader.h"
#include "platform/ByteOrder.h"

SharedCopy<DeviceInfoBlock> g_deviceInfo;
std::atomic<uint32_t> g_iqBlockSize{0};

uint32_t DeviceInfoBlock::SpanKhz(size_t index) const
{
    if (index >= kSpanTableEntries)
        return 0;
    // Entries up to kLastMhzSpanEntry scale by 1000, later ones by 10: entry 3 holding 20 gives
    // 20000 kHz, and entry 10 holding 5 gives 50 kHz.
    return uint32_t(bytes[kSpanTableOffset + index]) * (index <= kLastMhzSpanEntry ? 1000u : 10u);
}

uint16_t DeviceInfoBlock::LowestFrequencyMhz() const { return ReadU16(bytes.data() + kLowestFrequencyMhzOffset); }
uint16_t DeviceInfoBlock::HighestFrequencyMhz() const { return ReadU16(bytes.data() + kHighestFrequencyMhzOffset); }
uint32_t DeviceInfoBlock::RecordedTraceCount() const { return ReadU32(bytes.data() + kRecordedTraceCountOffset); }

bool StoreDeviceInformation(const uint8_t* reply, int length, DspCommandPacket& packet, bool takeModeSetup)
{
    if (!IsWholeReply(reply, length))
        return false;
    const uint8_t type = reply[Reply::kTypeOffset];
    const size_t payload = ReadU16(reply + Reply::kPayloadLengthOffset);
    using namespace DeviceInfoReply;
    if (type == ReplyType::kDeviceInfo) {
        if (payload < kMinPayload)
            return false;
    } else if (type == ReplyType::kDeviceInfoWithSetup) {
        if (payload < kMinPayloadWithSetup)
            return false;
    } else {
        return false;
    }
    DeviceInfoBlock block;
    // The block is built locally and handed over whole, so readers of g_deviceInfo never see a
    // half-written block.
    std::memcpy(block.bytes.data(), reply + kBlockOffset, DeviceInfoBlock::kSize);
    g_deviceInfo.Set(block);
    if (type == ReplyType::kDeviceInfoWithSetup) {
        if (takeModeSetup) {
            packet.SetModeId(reply[kModeIdOffset]);
            packet.WriteBytes(DspCommandPacket::kSetupOffset, reply + kSetupOffset, DspCommandPacket::kSetupSize);
        }
        // Each I/Q pair takes 4 bytes and a 32-byte header follows, so 1000 pairs give 4032; this
        // happens for every 0xF2 reply, whatever takeModeSetup says.
        g_iqBlockSize.store(4 * ReadU32(reply + kIqPairsOffset) + 32, std::memory_order_release);
    }
    return true;
}

int DeviceInfoModeId(const uint8_t* reply, int length)
{
    if (!IsWholeReply(reply, length) || reply[Reply::kTypeOffset] != ReplyType::kDeviceInfoWithSetup ||
        ReadU16(reply + Reply::kPayloadLengthOffset) < DeviceInfoReply::kMinPayloadWithSetup)
        return -1;
    return reply[DeviceInfoReply::kModeIdOffset];
}
