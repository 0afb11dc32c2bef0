#pragma once
// The 168-byte request datagram to the DSP. One packet lives for the whole program run;
// the GUI thread edits settings and queues commands in it while the work thread sends
// from it and takes over the DSP's echoes. Its bytes are held in 42 atomic words so that
// both threads may touch it without a lock: every field access is one atomic operation
// on the word that holds it, and a command is queued argument first, code last.
//
// A command exchange can last seconds (the DSP answers late, or not, and the packet is
// sent again). Commands queued meanwhile wait beside the packet, in a short list of their
// own, and go into it one after the other when it is free: no key press is lost, and the
// command in flight keeps its own argument.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/CommonSettingsBlock.h"

class WakeEvent;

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

    // GUI thread (and the link's own requests): queues a command for the work thread.
    // Nothing is refused, so the result is always true. With the packet free and nothing
    // waiting, the command goes into it at once, argument first, code last. Otherwise it
    // waits its turn: a later command of the same code replaces the argument of one that
    // still waits, so the latest setting is the one sent, and commands of other codes
    // keep the order in which they came.
    bool QueueCommand(uint8_t code, uint32_t argument);
    // A command that carries bytes of its own beside the argument (a register address, a
    // date, a sweep): they are written just before its code and, when its exchange is
    // over, the bytes they covered get back what they held, so that a mode whose setup
    // lies under them sends its own values again with its next command.
    struct ByteField {
        size_t offset;
        uint8_t value;
    };
    // A command that is an action of its own rather than a setting (a step through a
    // recording) passes replacesWaiting false: every press of it goes out, in turn.
    bool QueueCommandWithFields(uint8_t code, uint32_t argument, std::vector<ByteField> fields,
                                bool replacesWaiting = true);
    // Appends the little-endian bytes of a value at an offset to a field list.
    static void AddField(std::vector<ByteField>& fields, size_t offset, uint32_t value, size_t bytes);
    // Takes back a command of this code that still waits (a second press of a toggle
    // undoes the first); true when there was one. A command already in the packet stays.
    bool WithdrawWaitingCommand(uint8_t code);
    // The argument of the newest command of this code not yet sent through: the waiting
    // one, else the one in the packet. Keys that change a setting step by step start from
    // it, so that a press while the previous one is on its way builds on that one.
    std::optional<uint32_t> PendingArgument(uint8_t code) const;
    // Work thread: when the packet is free, the oldest waiting command moves into it.
    // True when one did.
    bool TakeWaitingCommand();
    size_t WaitingCommands() const;
    // A new mode starts: commands queued for the previous one are forgotten.
    void DiscardWaitingCommands();
    // The link's own codes (start, stop, close) are written directly. A queued command
    // that has not gone out yet is not lost: it waits for the next free turn.
    void SetCode(uint8_t code);
    // Work thread, after the exchange: the packet is free for the next command.
    void ClearCommand();
    // The work thread's wait is ended by every command queued or set (null: none).
    void SetCommandSignal(WakeEvent* signal) { commandSignal_ = signal; }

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

    // The operator's settings. Fields of the settings words that a key or a tap writes
    // (on its thread, while an OperatorEdit lives) are held as the operator's until the
    // instrument has answered a packet sent after the write (the key's command, or the
    // start of its restart): an echo the instrument made before it had that packet does
    // not overwrite them; the answer's echo and those after it are its state again.
    class OperatorEdit {
    public:
        explicit OperatorEdit(DspCommandPacket& packet);
        ~OperatorEdit();
        OperatorEdit(const OperatorEdit&) = delete;
        OperatorEdit& operator=(const OperatorEdit&) = delete;

    private:
        const DspCommandPacket* previous_;
    };
    // While a mode takes an echo (work thread): its writes to the settings words on this
    // thread leave the held fields as they are, also one the operator writes meanwhile.
    class EchoTaking {
    public:
        explicit EchoTaking(DspCommandPacket& packet);
        ~EchoTaking();
        EchoTaking(const EchoTaking&) = delete;
        EchoTaking& operator=(const EchoTaking&) = delete;

    private:
        const DspCommandPacket* previous_;
    };
    // The echo with the held fields as the packet holds them.
    CommonSettingsBlock KeepOperatorFields(const CommonSettingsBlock& echo) const;
    // The bits of one settings word (0..4) held for the operator.
    uint32_t HeldOperatorBits(int word) const;
    // The link, before it sends a packet: how many writes of the operator it carries...
    uint64_t OperatorWrites() const;
    // ... and once the instrument acknowledged it: what was written up to then is the
    // instrument's to echo again. A word written again after the send stays held for the
    // next packet.
    void OperatorFieldsTaken(uint64_t writesBeforeSend);

private:
    static constexpr size_t kWords = kSize / 4;
    // Replaces the bits under mask in one word in a single atomic step.
    void UpdateWord(size_t word, uint32_t mask, uint32_t bits);
    struct WaitingCommand;
    // Under the waiting list's lock: fields, argument, then code, when the packet is free.
    bool PlaceCommand(const WaitingCommand& command);
    // Under the lock: the command's own bytes give way to what they covered.
    void RestoreCoveredBytes();

    std::array<std::atomic<uint32_t>, kWords> words_{};

    struct WaitingCommand {
        uint8_t code;
        uint32_t argument;
        std::vector<ByteField> fields;
    };
    // What the fields of the command in the packet covered.
    std::vector<ByteField> covered_;
    // Orders the queueing with the work thread's moves; the packet's own words stay
    // atomic, so readers of the code and the settings never wait on it.
    mutable std::mutex waitingMutex_;
    std::vector<WaitingCommand> waiting_;
    std::atomic<WakeEvent*> commandSignal_{nullptr};
    void SignalCommand();

    // The settings words' held bits and the count of the operator's write that last held
    // bits of each; written with the word they cover under one lock, so that an echo
    // taken meanwhile sees either both or neither.
    static constexpr size_t kFirstSettingsWord = kSettingsOffset / 4;
    static constexpr size_t kSettingsWords = size_t(CommonSettingsBlock::kWords);
    mutable std::mutex heldMutex_;
    std::array<uint32_t, kSettingsWords> held_{};
    std::array<uint64_t, kSettingsWords> heldAtWrite_{};
    uint64_t operatorWrites_ = 0;
};
