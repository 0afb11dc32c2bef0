#pragma once
// The 168-byte request datagram to the DSP. One packet lives for the whole program run;
// the GUI thread edits settings and queues commands in it while the work thread sends
// from it and takes over the DSP's echoes. Its bytes are held in 42 atomic words so that
// both threads may touch it without a lock: every field access is one atomic operation
// on the word that holds it, and a command is queued argument first, code last.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/CommonSettingsBlock.h"

class DspCommandPacket {
public:
    static constexpr size_t kSize = 168;
    static constexpr size_t kMarkerOffset = 0;
    static constexpr size_t kCodeOffset = 1;
    static constexpr size_t kModeOffset = 2;
    static constexpr size_t kSequenceOffset = 3;
    static constexpr size_t kSettingsOffset = 4;   // CommonSettingsBlock, 20 bytes
    static constexpr size_t kSetupOffset = 24;     // ModeSetupArea
    static constexpr size_t kSetupSize = 128;
    static constexpr size_t kArgumentOffset = 152;
    static constexpr uint8_t kMarker = 0x39;

    using Bytes = std::array<uint8_t, kSize>;

    DspCommandPacket() = default;
    DspCommandPacket(const DspCommandPacket&) = delete;
    DspCommandPacket& operator=(const DspCommandPacket&) = delete;

    uint8_t Byte(size_t offset) const;
    void SetByte(size_t offset, uint8_t value);
    uint16_t U16(size_t offset) const;
    void SetU16(size_t offset, uint16_t value);
    uint32_t U32(size_t offset) const;
    void SetU32(size_t offset, uint32_t value);
    void ReadBytes(size_t offset, void* out, size_t count) const;
    void WriteBytes(size_t offset, const void* in, size_t count);

    // A consistent-enough copy of all 168 bytes for sending: each word is read atomically.
    Bytes Snapshot() const;

    uint8_t Code() const;
    uint8_t ModeId() const { return Byte(kModeOffset); }
    void SetModeId(uint8_t mode) { SetByte(kModeOffset, mode); }
    uint8_t Sequence() const { return Byte(kSequenceOffset); }
    void SetSequence(uint8_t sequence) { SetByte(kSequenceOffset, sequence); }
    uint32_t Argument() const { return U32(kArgumentOffset); }

    // GUI thread: queue a command for the work thread. Refused (false) while an earlier
    // command is still waiting or being exchanged, so a second key press cannot change
    // the command in flight. The argument is written first, the code last.
    bool QueueCommand(uint8_t code, uint32_t argument);
    // The link's own codes (start, stop, time sync, close) are written directly.
    void SetCode(uint8_t code);
    // Work thread, after the exchange: the packet is free for the next command.
    void ClearCommand() { SetCode(0); }

    CommonSettingsBlock Settings() const;
    void SetSettings(const CommonSettingsBlock& settings);
    uint32_t SettingsWord(int word) const { return U32(kSettingsOffset + 4 * size_t(word)); }
    void SetSettingsWord(int word, uint32_t value) { SetU32(kSettingsOffset + 4 * size_t(word), value); }
    uint32_t Setting(SettingsField field) const { return field.Extract(SettingsWord(field.word)); }
    void SetSetting(SettingsField field, uint32_t value);
    // Fields of the mode's setup area, their words counted from byte 24.
    uint32_t SetupSetting(SettingsField field) const
    {
        return field.Extract(U32(kSetupOffset + 4 * size_t(field.word)));
    }
    void SetSetupSetting(SettingsField field, uint32_t value);

private:
    static constexpr size_t kWords = kSize / 4;
    // Replaces the bits under mask in one word in a single atomic step.
    void UpdateWord(size_t word, uint32_t mask, uint32_t bits);

    std::array<std::atomic<uint32_t>, kWords> words_{};
};
