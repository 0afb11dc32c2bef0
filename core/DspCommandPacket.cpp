/*
 * Holds the outgoing DSP command packet as atomic 32-bit words that the GUI and work threads read
 * and write a byte, halfword or word at a time. Settings-word writes made inside an OperatorEdit
 * scope mark their bits as held. Writes inside an EchoTaking scope, and KeepOperatorFields, then
 * leave those bits alone until OperatorFieldsTaken releases them by write count. Commands pass
 * through a waiting list under waitingMutex_: PlaceCommand writes a command's fields and argument,
 * then its code last, and only into a free packet, saving the bytes it covers so that ClearCommand
 * can restore them. SetCode overwrites the code directly and moves a displaced queued command to
 * the front of the list.
 */
#include "core/DspCommandPacket.h"

#include <cassert>

#include "core/CommandCode.h"
#include "platform/WakeEvent.h"

namespace {
// The packet whose settings the operator edits on this thread, and the one whose echo a
// mode takes on this thread (null: none).
thread_local const DspCommandPacket* t_operatorEdit = nullptr;
// Both pointers are per thread, so a scope opened on one thread never changes how another thread's
// writes are treated.
thread_local const DspCommandPacket* t_echoTaking = nullptr;

// The compare-exchange is retried until the masked bits are replaced; a failed attempt reloads
// old, so a concurrent change to the word's other bits is never lost.
void ReplaceBits(std::atomic<uint32_t>& word, uint32_t mask, uint32_t bits)
{
    uint32_t old = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(old, (old & ~mask) | (bits & mask), std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
    }
}
} // namespace

// Scopes nest: the constructor saves the thread's previous packet and the destructor restores it,
// so an inner scope on another packet does not end the outer one.
DspCommandPacket::OperatorEdit::OperatorEdit(DspCommandPacket& packet) : previous_(t_operatorEdit)
{
    t_operatorEdit = &packet;
}

DspCommandPacket::OperatorEdit::~OperatorEdit() { t_operatorEdit = previous_; }

DspCommandPacket::EchoTaking::EchoTaking(DspCommandPacket& packet) : previous_(t_echoTaking)
{
    t_echoTaking = &packet;
}

DspCommandPacket::EchoTaking::~EchoTaking() { t_echoTaking = previous_; }

void DspCommandPacket::UpdateWord(size_t word, uint32_t mask, uint32_t bits)
{
    // Only the five settings words get held-bit handling; any other word, or a write made outside
    // both scopes, goes straight into the word.
    const bool settings = word >= kFirstSettingsWord && word < kFirstSettingsWord + kSettingsWords;
    if (settings && (t_operatorEdit == this || t_echoTaking == this)) {
        const size_t s = word - kFirstSettingsWord;
        std::lock_guard lock(heldMutex_);
        // When both scopes name this packet, the operator's write wins. An operator write marks
        // its bits held and stamps the word with a fresh write count. An echo write drops every
        // held bit from its mask: held 0x1FF with mask 0xFFFF leaves 0xFE00.
        if (t_operatorEdit == this) {
            held_[s] |= mask;
            heldAtWrite_[s] = ++operatorWrites_;
        } else {
            mask &= ~held_[s];
        }
        ReplaceBits(words_[word], mask, bits);
        return;
    }
    ReplaceBits(words_[word], mask, bits);
}

// Merges a reply's settings echo with the packet: held bits come from the packet's current words,
// the rest from the echo, all under the lock so held_ cannot change partway through the merge.
CommonSettingsBlock DspCommandPacket::KeepOperatorFields(const CommonSettingsBlock& echo) const
{
    CommonSettingsBlock kept = echo;
    std::lock_guard lock(heldMutex_);
    for (size_t s = 0; s < kSettingsWords; ++s)
        kept.w[s] = (echo.w[s] & ~held_[s]) | (words_[kFirstSettingsWord + s].load(std::memory_order_acquire) & held_[s]);
    return kept;
}

uint32_t DspCommandPacket::HeldOperatorBits(int word) const
{
    std::lock_guard lock(heldMutex_);
    return held_[size_t(word)];
}

uint64_t DspCommandPacket::OperatorWrites() const
{
    std::lock_guard lock(heldMutex_);
    return operatorWrites_;
}

// Releases the held bits of each word whose last operator write counted no higher than the given
// count, so a word written again later keeps its hold: a word stamped 7 stays held when the count
// given is 6.
void DspCommandPacket::OperatorFieldsTaken(uint64_t writesBeforeSend)
{
    std::lock_guard lock(heldMutex_);
    for (size_t s = 0; s < kSettingsWords; ++s)
        if (heldAtWrite_[s] <= writesBeforeSend)
            held_[s] = 0;
}

uint8_t DspCommandPacket::Byte(size_t offset) const
{
    assert(offset < kSize);
    // Byte n of the packet is bits 8 x (n mod 4) upward of word n / 4, the little-endian layout
    // that Snapshot also uses.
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
    // At offsets 0..2 within a word the halfword fits in one update; at offset 3, for example
    // offset 7, it spans two words and goes as two byte writes, each its own atomic step.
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
    // An unaligned read joins two halfword reads, which can come from different moments.
    return uint32_t(U16(offset)) | (uint32_t(U16(offset + 2)) << 16);
}

void DspCommandPacket::SetU32(size_t offset, uint32_t value)
{
    assert(offset + 4 <= kSize);
    if (offset % 4 == 0) {
        UpdateWord(offset / 4, 0xFFFFFFFFu, value);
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
    // Bytes up to the next word boundary go one at a time, then whole words through SetU32 as one
    // update each, then any tail. Offset 26 with count 10 gives bytes 26 and 27, then words 28..31
    // and 32..35.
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
    // Each word is loaded once, so every word is internally consistent, though different words can
    // come from different moments.
    for (size_t w = 0; w < kWords; ++w) {
        uint32_t v = words_[w].load(std::memory_order_acquire);
        for (size_t b = 0; b < 4; ++b)
            out[4 * w + b] = uint8_t(v >> (8 * b));
    }
    return out;
}

uint8_t DspCommandPacket::Code() const { return Byte(kCodeOffset); }

void DspCommandPacket::ClearCommand()
{
    // The covered bytes are restored before the code is cleared, under the waiting lock, so no
    // waiting command can be placed over them in between.
    std::lock_guard lock(waitingMutex_);
    RestoreCoveredBytes();
    SetByte(kCodeOffset, 0);
}

void DspCommandPacket::RestoreCoveredBytes()
{
    // Restoring in reverse means that when two saved entries name the same byte, the one saved
    // first, the value before the command, is written last and wins.
    for (auto it = covered_.rbegin(); it != covered_.rend(); ++it)
        SetByte(it->offset, it->value);
    covered_.clear();
}

void DspCommandPacket::AddField(std::vector<ByteField>& fields, size_t offset, uint32_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        fields.push_back({offset + i, uint8_t(value >> (8 * i))});
}

void DspCommandPacket::SetCode(uint8_t code)
{
    std::lock_guard lock(waitingMutex_);
    // A command the GUI queued after the work thread last looked has not gone out: it
    // goes first when the packet is free again.
    const uint8_t queued = Code();
    // Codes below kFirstQueuedCode are simply overwritten. A displaced queued command keeps its
    // argument and the current values of the bytes it covers, so that placing it again rewrites
    // them; those bytes are then restored to their values from before the command.
    if (queued >= CommandCode::kFirstQueuedCode && queued != code) {
        WaitingCommand back{queued, Argument(), {}};
        for (const ByteField& f : covered_)
            back.fields.push_back({f.offset, Byte(f.offset)});
        RestoreCoveredBytes();
        waiting_.insert(waiting_.begin(), std::move(back));
    }
    SetByte(kCodeOffset, code);
    // The wake signal is raised only if one has been attached.
    SignalCommand();
}

void DspCommandPacket::SignalCommand()
{
    if (WakeEvent* signal = commandSignal_.load())
        signal->Raise();
}

bool DspCommandPacket::PlaceCommand(const WaitingCommand& command)
{
    const uint8_t code = command.code;
    RestoreCoveredBytes();
    for (const ByteField& f : command.fields) {
        // Fields before the settings are skipped, so a command's fields can only change bytes from
        // the settings onward.
        if (f.offset < kSettingsOffset || f.offset >= kSize)
            continue; // never the marker, code, mode or sequence
        // The old value is saved before each write so that RestoreCoveredBytes can undo it.
        covered_.push_back({f.offset, Byte(f.offset)});
        SetByte(f.offset, f.value);
    }
    SetU32(kArgumentOffset, command.argument);
    // The code goes in last, with release, so that whoever sees it sees the argument.
    uint32_t old = words_[0].load(std::memory_order_relaxed);
    for (;;) {
        // A nonzero code byte means the packet is taken, so the fields are undone and the caller
        // keeps the command waiting.
        if (uint8_t(old >> 8) != 0) {
            RestoreCoveredBytes();
            return false;
        }
        // Only bits 8..15 change; the other bytes of word 0 stay as loaded.
        uint32_t next = (old & ~0xFF00u) | (uint32_t(code) << 8);
        if (words_[0].compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed))
            return true;
    }
}

bool DspCommandPacket::QueueCommand(uint8_t code, uint32_t argument)
{
    return QueueCommandWithFields(code, argument, {});
}

bool DspCommandPacket::QueueCommandWithFields(uint8_t code, uint32_t argument, std::vector<ByteField> fields,
                                               bool replacesWaiting)
{
    std::lock_guard lock(waitingMutex_);
    // With replacesWaiting set, a waiting command with the same code takes the new argument and
    // fields instead of a second entry being added.
    for (WaitingCommand& w : waiting_)
        if (replacesWaiting && w.code == code) {
            w.argument = argument;
            w.fields = std::move(fields);
            return true;
        }
    // The packet's code only goes from nonzero to zero under the lock, so a packet seen
    // free here stays free for the argument.
    WaitingCommand command{code, argument, std::move(fields)};
    // A command is placed at once only when nothing waits ahead of it and the packet is free;
    // otherwise it joins the back of the list, which keeps arrival order.
    if (!(waiting_.empty() && Code() == 0 && PlaceCommand(command)))
        waiting_.push_back(std::move(command));
    SignalCommand();
    return true;
}

bool DspCommandPacket::WithdrawWaitingCommand(uint8_t code)
{
    std::lock_guard lock(waitingMutex_);
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->code == code) {
            waiting_.erase(it);
            return true;
        }
    return false;
}

std::optional<uint32_t> DspCommandPacket::PendingArgument(uint8_t code) const
{
    std::lock_guard lock(waitingMutex_);
    for (const WaitingCommand& w : waiting_)
        if (w.code == code)
            return w.argument;
    // A command already placed in the packet reports its argument from the packet; code 0 is
    // excluded so that an empty packet matches nothing.
    if (code != 0 && Code() == code)
        return Argument();
    return std::nullopt;
}

bool DspCommandPacket::TakeWaitingCommand()
{
    std::lock_guard lock(waitingMutex_);
    if (waiting_.empty() || Code() != 0)
        return false;
    // The front command leaves the list only if placing it succeeded; otherwise it stays first.
    if (!PlaceCommand(waiting_.front()))
        return false;
    waiting_.erase(waiting_.begin());
    return true;
}

size_t DspCommandPacket::WaitingCommands() const
{
    std::lock_guard lock(waitingMutex_);
    return waiting_.size();
}

void DspCommandPacket::DiscardWaitingCommands()
{
    std::lock_guard lock(waitingMutex_);
    waiting_.clear();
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
    // The value is shifted into place and the mask then cuts anything beyond the field's width:
    // 600 in a 9-bit field at shift 0 stores 88.
    UpdateWord(kSettingsOffset / 4 + field.word, field.Mask(), value << field.shift);
}

void DspCommandPacket::SetSetupSetting(SettingsField field, uint32_t value)
{
    UpdateWord(kSetupOffset / 4 + field.word, field.Mask(), value << field.shift);
}
