/*
 * Reads the 32-byte reply header field by field at the offsets in Reply, and sorts datagrams by
 * two tests: whether the stated payload arrived whole, and whether a reply may answer a command or
 * was sent unasked.
 */
#include "core/DspReplyHeader.h"

#include "platform/ByteOrder.h"

DspReplyHeader DspReplyHeader::Parse(const uint8_t* d)
{
    DspReplyHeader h;
    h.marker = d[0];
    h.sequence = d[Reply::kSequenceOffset];
    h.resultId = d[Reply::kResultIdOffset];
    h.type = d[Reply::kTypeOffset];
    h.echo = CommonSettingsBlock::FromBytes(d + Reply::kEchoOffset);
    h.traceCount = d[Reply::kTraceCountOffset];
    h.extraWords = d[Reply::kExtraWordsOffset];
    h.pointCount = ReadU16(d + Reply::kPointCountOffset);
    h.fragmentCount = d[Reply::kFragmentCountOffset];
    h.fragmentIndex = d[Reply::kFragmentIndexOffset];
    h.payloadLength = ReadU16(d + Reply::kPayloadLengthOffset);
    return h;
}

bool IsWholeReply(const uint8_t* datagram, int length)
{
    if (length < int(Reply::kHeaderSize) || datagram[0] != Reply::kMarker)
        return false;
    // The payload length is read only once the header is known to be present. Example: a stated
    // payload of 100 needs at least 132 bytes, so 131 is not whole.
    return length >= int(Reply::kHeaderSize) + ReadU16(datagram + Reply::kPayloadLengthOffset);
}

bool CanAnswerCommand(const uint8_t* datagram)
{
    const uint8_t type = datagram[Reply::kTypeOffset];
    // A mode's result can answer a command only as the handshake's type-0 reply with a four-byte
    // payload.
    if (type < ReplyType::kFirstNonResult)
        return type == 0 && ReadU16(datagram + Reply::kPayloadLengthOffset) == 4;
    return type != ReplyType::kGnssFix && type != ReplyType::kModeChange;
}
