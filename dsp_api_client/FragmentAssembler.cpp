/*
 * Add takes datagrams one by one. It checks each one, copies its payload to index × 1440 in a
 * fixed 65536-byte buffer and marks the index in a bitset. When every index has arrived, it fills
 * Info and returns true. Data is overwritten by the next fragment stored, so a result must be read
 * before more datagrams are added.
 */
#include "dsp_api_client/FragmentAssembler.h"

#include <algorithm>
#include <cstring>

namespace api {

bool FragmentAssembler::Add(const uint8_t* d, size_t length)
{
    // A raw packet drops any partial result, so the next fragment starts a fresh one.
    if (length > 0 && d[0] == kRawMarker) {
        collecting_ = false;
        return false;
    }
    if (!IsCompleteReply(d, length) || d[kReplyType] > kLastResultType)
        return false;
    const uint8_t count = d[kReplyFragments];
    const uint8_t index = d[kReplyIndex];
    const size_t payload = ReadU16(d + kReplyPayloadLength);
    // Fragment 2 goes to offset 2880.
    const size_t offset = size_t(index) * kFragmentStride;
    // kMaxFragments is 65536 / 1440 + 1 = 46. The offset test keeps even the last fragment inside
    // the buffer.
    if (count == 0 || index >= count || count > kMaxFragments || payload > kFragmentStride ||
        offset + payload > buffer_.size())
        return false;
    // A fragment of another result (or of the same id with another shape) starts anew.
    if (!collecting_ || d[kReplyResultId] != id_ || count != count_ || d[kReplyType] != type_) {
        collecting_ = true;
        id_ = d[kReplyResultId];
        count_ = count;
        type_ = d[kReplyType];
        arrived_.reset();
        bytes_ = 0;
    }
    if (arrived_.test(index))
        return false; // a duplicate adds nothing
    arrived_.set(index);
    std::memcpy(buffer_.data() + offset, d + kReplyHeaderSize, payload);
    // The size is the furthest end seen, whatever the order. A 1440-byte fragment 0 and a 200-byte
    // fragment 1 give 1640.
    bytes_ = std::max(bytes_, offset + payload);
    if (arrived_.count() != count_)
        return false;
    collecting_ = false;
    // The header fields come from the completing fragment, not the first one.
    info_.type = type_;
    info_.traces = d[kReplyTraces];
    info_.extraWords = d[kReplyExtraWords];
    info_.points = ReadU16(d + kReplyPoints);
    for (int i = 0; i < 5; ++i)
        info_.echo[i] = ReadU32(d + kSettings + 4 * size_t(i));
    info_.bytes = bytes_;
    return true;
}

} // namespace api
