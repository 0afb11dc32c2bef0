#include "core/DspCommandPacket.h"

#include <cassert>

void DspCommandPacket::UpdateWord(size_t word, uint32_t mask, uint32_t bits)
{
    uint32_t old = words_[word].load(std::memory_order_relaxed);
    while (!words_[word].compare_exchange_weak(old, (old & ~mask) | (bits & mask), std::memory_order_acq_rel,
                                               std::memory_order_relaxed)) {
    }
}

uint8_t DspCommandPacket::Byte(size_t offset) const
{
    assert(offset < kSize);
    return uint8_t(words_[offset / 4].load(std::memory_order_acquire) >> (8 * (offset % 4)));
}

void DspCommandPacket::SetByte(size_t offset, uint8_t value)
{
    assert(offset < kSize);
    unsigned shift = 8 * (offset % 4);
    UpdateWord(offset / 4, 0xFFu << shift, uint32_t(value) << shift);
}

uint16_t DspCommandPacket::U16(size_t offset) const { return uint16_t(Byte(offset) | (Byte(offset + 1) << 8)); }

void DspCommandPacket::SetU16(size_t offset, uint16_t value)
{
    if (offset % 4 <= 2) {
        unsigned shift = 8 * (offset % 4);
        UpdateWord(offset / 4, 0xFFFFu << shift, uint32_t(value) << shift);
    } else {
        SetByte(offset, uint8_t(value));
        SetByte(offset + 1, uint8_t(value >> 8));
    }
}

uint32_t DspCommandPacket::U32(size_t offset) const
{
    assert(offset + 4 <= kSize);
    if (offset % 4 == 0)
        return words_[offset / 4].load(std::memory_order_acquire);
    return uint32_t(U16(offset)) | (uint32_t(U16(offset + 2)) << 16);
}

void DspCommandPacket::SetU32(size_t offset, uint32_t value)
{
    assert(offset + 4 <= kSize);
    if (offset % 4 == 0) {
        words_[offset / 4].store(value, std::memory_order_release);
        return;
    }
    for (int i = 0; i < 4; ++i)
        SetByte(offset + size_t(i), uint8_t(value >> (8 * i)));
}

void DspCommandPacket::ReadBytes(size_t offset, void* out, size_t count) const
{
    assert(offset + count <= kSize);
    auto* p = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
        p[i] = Byte(offset + i);
}

void DspCommandPacket::WriteBytes(size_t offset, const void* in, size_t count)
{
    assert(offset + count <= kSize);
    const auto* p = static_cast<const uint8_t*>(in);
    size_t i = 0;
    for (; i < count && (offset + i) % 4 != 0; ++i)
        SetByte(offset + i, p[i]);
    for (; i + 4 <= count; i += 4)
        SetU32(offset + i, uint32_t(p[i]) | (uint32_t(p[i + 1]) << 8) | (uint32_t(p[i + 2]) << 16) |
                               (uint32_t(p[i + 3]) << 24));
    for (; i < count; ++i)
        SetByte(offset + i, p[i]);
}

DspCommandPacket::Bytes DspCommandPacket::Snapshot() const
{
    Bytes out{};
    for (size_t w = 0; w < kWords; ++w) {
        uint32_t v = words_[w].load(std::memory_order_acquire);
        for (size_t b = 0; b < 4; ++b)
            out[4 * w + b] = uint8_t(v >> (8 * b));
    }
    return out;
}

uint8_t DspCommandPacket::Code() const { return Byte(kCodeOffset); }

void DspCommandPacket::SetCode(uint8_t code) { SetByte(kCodeOffset, code); }

bool DspCommandPacket::QueueCommand(uint8_t code, uint32_t argument)
{
    if (Code() != 0)
        return false;
    SetU32(kArgumentOffset, argument);
    // The code goes in last, with release, so that whoever sees it sees the argument.
    uint32_t old = words_[0].load(std::memory_order_relaxed);
    for (;;) {
        if (uint8_t(old >> 8) != 0)
            return false;
        uint32_t next = (old & ~0xFF00u) | (uint32_t(code) << 8);
        if (words_[0].compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed))
            return true;
    }
}

CommonSettingsBlock DspCommandPacket::Settings() const
{
    CommonSettingsBlock b;
    for (int i = 0; i < CommonSettingsBlock::kWords; ++i)
        b.w[size_t(i)] = SettingsWord(i);
    return b;
}

void DspCommandPacket::SetSettings(const CommonSettingsBlock& settings)
{
    for (int i = 0; i < CommonSettingsBlock::kWords; ++i)
        SetSettingsWord(i, settings.w[size_t(i)]);
}

void DspCommandPacket::SetSetting(SettingsField field, uint32_t value)
{
    UpdateWord(kSettingsOffset / 4 + field.word, field.Mask(), value << field.shift);
}

void DspCommandPacket::SetSetupSetting(SettingsField field, uint32_t value)
{
    UpdateWord(kSetupOffset / 4 + field.word, field.Mask(), value << field.shift);
}
