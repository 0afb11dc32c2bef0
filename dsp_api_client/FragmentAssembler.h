#pragma once
// Reassembles a result from its fragments. A result counts as complete only when every
// fragment index 0..count-1 has arrived once, so a lost fragment never yields a result
// with stale bytes in its gap; fragments may arrive in any order.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp_api_client/ClientWire.h"

namespace api {

struct ResultInfo {
    uint8_t type = 0;
    uint8_t traces = 0;
    uint8_t extraWords = 0;
    uint16_t points = 0;
    uint32_t echo[5] = {};
    size_t bytes = 0; // payload bytes of the whole result
};

class FragmentAssembler {
public:
    FragmentAssembler() : buffer_(kResultCapacity, 0) {}

    // Takes one datagram; true when it completed a result. Raw capture packets end the
    // collection under way; anything malformed or not a result is ignored.
    bool Add(const uint8_t* datagram, size_t length);
    void Reset() { collecting_ = false; }

    const ResultInfo& Info() const { return info_; }
    const uint8_t* Data() const { return buffer_.data(); }

    static constexpr size_t kMaxFragments = kResultCapacity / kFragmentStride + 1;

private:
    std::vector<uint8_t> buffer_;
    std::bitset<kMaxFragments> arrived_;
    bool collecting_ = false;
    uint8_t id_ = 0;
    uint8_t count_ = 0;
    uint8_t type_ = 0;
    size_t bytes_ = 0;
    ResultInfo info_;
};

} // namespace api
