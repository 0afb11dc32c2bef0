// Keys 127..129: the DSP records a run of traces in its own memory and replays them.
// Every action is one replay command whose sub-command and fields sit in the command
// packet; the state, index and trace count come back with the results.
#include <algorithm>
#include <string>
#include <vector>

#include "app/CVKAHXTDlg.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/KeyEntryDialogs.h"
#include "core/RecordReplaySource.h"
#include "core/TestBase.h"
#include "resources/StringTable.h"
#include "ui/ShowMessage.h"

namespace {
// Key ids this handler dispatches on: 127 opens a menu chosen by the record state, while 128 and
// 129 send a step back or forward at once.
constexpr int kRecordReplayKey = 127;
constexpr int kReplayBackKey = 128;
constexpr int kReplayForwardKey = 129;

// Packet fields of the replay command.
constexpr size_t kSubCommandOffset = 96;
// Byte offsets in the command packet. QueueReplayCommand puts the sub-command byte at 96 first.
// The interval is written as two bytes at 98 and the trace field as four bytes at 100.
constexpr size_t kPauseStateOffset = 97;
constexpr size_t kIntervalOffset = 98;  // u16 ms
constexpr size_t kTraceFieldOffset = 100; // u32: traces to record, or a trace index

namespace SubCommand {
constexpr uint8_t kStop = 0;
constexpr uint8_t kStartRecording = 1;
constexpr uint8_t kSetPauseState = 2;
constexpr uint8_t kStepForward = 3;
constexpr uint8_t kStepBack = 4;
constexpr uint8_t kJumpToTrace = 5;
constexpr uint8_t kSetInterval = 6;
} // namespace SubCommand

namespace PauseState {
// Pause state sent at offset 97 and mirrored in replayPauseState_. The back and forward keys are
// enabled only while it is kByHand.
constexpr uint8_t kNone = 0;
constexpr uint8_t kContinuous = 1;
constexpr uint8_t kByHand = 2;
} // namespace PauseState

namespace RecordState {
// Compared with RecordState() from the results. A mode that is no RecordReplaySource counts as
// kIdle.
constexpr uint32_t kIdle = 0;
constexpr uint32_t kRecording = 1;
constexpr uint32_t kReplaying = 2;
} // namespace RecordState

// The DSP holds this many traces at most: the longest recording is that many traces at
// the current rate.
constexpr uint32_t kRecordCapacityTraces = 500000;
// Upper bound for the interval entry.
constexpr uint32_t kMaxReplayIntervalMs = 1000;

// String table ids passed to LoadUiString for the menu items and entry titles.
constexpr int kSelectAnAction = 3135;
constexpr int kSecondsToRecordText = 2066;
constexpr int kStopRecordingText = 2070;
constexpr int kContinueRecordingText = 2074;
constexpr int kStopReplayingText = 2078;
constexpr int kEnterByHandText = 2082;
constexpr int kChangeSpeedText = 2086;
constexpr int kEnterContinuousText = 2090;
constexpr int kJumpToTraceText = 2094;
constexpr int kIntervalEntryText = 4140;
constexpr int kTraceIndexEntryText = 4144;
constexpr int kRateUnknownText = 4148;

// Returns the chosen item's position, or -1 when the choice is dismissed. No caller has a branch
// for -1, so dismissing sends nothing.
int ChooseAction(const std::vector<std::string>& items)
{
    return KeyEntry::Choose(LoadUiString(kSelectAnAction), items).value_or(-1);
}

// A cancelled entry returns false and leaves value untouched. An entered number is clamped again
// into minimum..maximum, so callers can rely on that range.
bool EnterNumber(int titleId, uint32_t minimum, uint32_t maximum, uint32_t current, uint32_t& value)
{
    const std::optional<uint32_t> entered = KeyEntry::EnterUnsigned(LoadUiString(titleId), minimum, maximum, current);
    if (!entered)
        return false;
    value = std::clamp(*entered, minimum, maximum);
    return true;
}
} // namespace

void CVKAHXTDlg::OnReplayButton(int keyId)
{
    // Each command carries its own fields and waits its turn behind the one in flight.
    if (keyId == kReplayBackKey) {
        QueueReplayCommand(SubCommand::kStepBack);
        return;
    }
    if (keyId == kReplayForwardKey) {
        QueueReplayCommand(SubCommand::kStepForward);
        return;
    }
    if (keyId != kRecordReplayKey)
        return;
    // A mode without record and replay counts as idle, so key 127 starts a recording.
    const auto* source = dynamic_cast<const RecordReplaySource*>(mode_);
    const uint32_t state = source ? source->RecordState() : RecordState::kIdle;
    if (state == RecordState::kRecording)
        OnRecordingMenu();
    else if (state == RecordState::kReplaying)
        OnReplayingMenu();
    else
        StartRecording();
}

// Callers change their own state only when this returns true, that is, when the command was
// queued.
bool CVKAHXTDlg::QueueReplayCommand(uint8_t subCommand, std::vector<DspCommandPacket::ByteField> fields)
{
    fields.insert(fields.begin(), {kSubCommandOffset, subCommand});
    return packet_.QueueCommandWithFields(CommandCode::kReplay, 0, std::move(fields), false);
}

void CVKAHXTDlg::StartRecording()
{
    const uint32_t rate = Echo().Get(Settings::kTraceRate);
    // Without a trace rate no length can be offered (and none computed).
    if (rate == 0) {
        ShowMessage(LoadUiString(kRateUnknownText));
        return;
    }
    // At 1000 traces per second, the longest recording is 500000 / 1000 = 500 seconds. A rate
    // above 500000 would give 0, which the max raises to 1.
    const uint32_t longest = std::max<uint32_t>(1, kRecordCapacityTraces / rate);
    uint32_t stored = g_defaultSettings.U16(DefaultSettingsImage::kRecordSecondsOffset);
    // The stored length is fitted into 1..longest and written back before it is offered, so a
    // cancelled entry still leaves the fitted value. For example, 900 stored at 1000 traces per
    // second becomes 500.
    stored = std::min(longest, stored == 0 ? 1u : stored);
    g_defaultSettings.SetU16(DefaultSettingsImage::kRecordSecondsOffset, uint16_t(std::min<uint32_t>(stored, 0xFFFF)));
    uint32_t seconds = 0;
    if (!EnterNumber(kSecondsToRecordText, 1, longest, stored, seconds))
        return;
    g_defaultSettings.SetU16(DefaultSettingsImage::kRecordSecondsOffset, uint16_t(std::min<uint32_t>(seconds, 0xFFFF)));
    // A paused display reads no results, so it would never learn that the instrument
    // records: the display runs again first.
    if (paused_.load())
        OnOK();
    // The command carries the stored replay interval and the traces to record, rate times seconds.
    // For example, 1000 × 500 = 500000.
    std::vector<DspCommandPacket::ByteField> fields;
    DspCommandPacket::AddField(fields, kIntervalOffset,
                               g_defaultSettings.U16(DefaultSettingsImage::kReplayIntervalOffset), 2);
    DspCommandPacket::AddField(fields, kTraceFieldOffset, rate * seconds, 4);
    if (!QueueReplayCommand(SubCommand::kStartRecording, std::move(fields)))
        return;
    // These run only once the command is queued. Until EndRecordReplay, the window assumes
    // continuous replay and keeps the test, status and step keys disabled.
    replayPauseState_ = PauseState::kContinuous;
    recordAsked_ = RecordAsked::kRecording;
    EnableTestKeys(false);
    statusKey_.EnableWindow(false);
    Key(kReplayBackKey).EnableWindow(false);
    Key(kReplayForwardKey).EnableWindow(false);
}

// Undoes the key state set by StartRecording. The status key stays disabled while a capture holds
// the keys, and the step keys stay off because nothing replays.
void CVKAHXTDlg::EndRecordReplay()
{
    recordAsked_ = RecordAsked::kIdle;
    EnableTestKeys(true);
    statusKey_.EnableWindow(!captureHoldsKeys_.load());
    Key(kReplayBackKey).EnableWindow(false);
    Key(kReplayForwardKey).EnableWindow(false);
}

void CVKAHXTDlg::OnRecordingMenu()
{
    // Item 0 stops. Item 1 and a dismissed choice return without sending anything.
    const int choice = ChooseAction({LoadUiString(kStopRecordingText), LoadUiString(kContinueRecordingText)});
    if (choice != 0)
        return; // continuing changes nothing
    if (QueueReplayCommand(SubCommand::kStop))
        EndRecordReplay();
}

void CVKAHXTDlg::OnReplayingMenu()
{
    const bool byHand = replayPauseState_ == PauseState::kByHand;
    // The items depend on the pause state. By hand, the menu offers continuous replay and a jump
    // to a trace; when running continuously, it offers by hand and a change of speed. Item 2
    // therefore means different things, and the last two branches separate them by byHand.
    const int choice = byHand ? ChooseAction({LoadUiString(kStopReplayingText), LoadUiString(kEnterContinuousText),
                                              LoadUiString(kJumpToTraceText)})
                              : ChooseAction({LoadUiString(kStopReplayingText), LoadUiString(kEnterByHandText),
                                              LoadUiString(kChangeSpeedText)});
    if (choice == 0) {
        // The stop sent from here also writes pause state 0. Local state is reset only after it is
        // queued.
        if (!QueueReplayCommand(SubCommand::kStop, {{kPauseStateOffset, 0}}))
            return;
        replayPauseState_ = PauseState::kNone;
        EndRecordReplay();
    } else if (choice == 1) {
        // Going continuous sends the stored interval, while going by hand sends 0. The step keys
        // follow the new state once the command is queued.
        const uint8_t next = byHand ? PauseState::kContinuous : PauseState::kByHand;
        std::vector<DspCommandPacket::ByteField> fields{{kPauseStateOffset, next}};
        DspCommandPacket::AddField(
            fields, kIntervalOffset, byHand ? g_defaultSettings.U16(DefaultSettingsImage::kReplayIntervalOffset) : 0u, 2);
        if (!QueueReplayCommand(SubCommand::kSetPauseState, std::move(fields)))
            return;
        replayPauseState_ = next;
        Key(kReplayBackKey).EnableWindow(next == PauseState::kByHand);
        Key(kReplayForwardKey).EnableWindow(next == PauseState::kByHand);
    } else if (choice == 2 && !byHand) {
        uint32_t interval = 0;
        // The interval is kept in the settings image before it is sent, so a later recording or
        // switch to continuous uses it too.
        if (!EnterNumber(kIntervalEntryText, 0, kMaxReplayIntervalMs,
                         g_defaultSettings.U16(DefaultSettingsImage::kReplayIntervalOffset), interval))
            return;
        g_defaultSettings.SetU16(DefaultSettingsImage::kReplayIntervalOffset, uint16_t(interval));
        std::vector<DspCommandPacket::ByteField> fields;
        DspCommandPacket::AddField(fields, kIntervalOffset, interval, 2);
        QueueReplayCommand(SubCommand::kSetInterval, std::move(fields));
    } else if (choice == 2) {
        const auto* source = dynamic_cast<const RecordReplaySource*>(mode_);
        const uint32_t count = source ? source->RecordTraceCount() : 0;
        if (count == 0)
            return; // nothing recorded to jump into
        uint32_t index = 0;
        // Source is not null here, because a missing source gives count 0, which returned above.
        // The entry starts from the current index fitted into the range; for example, index 250
        // with count 200 offers 199.
        if (!EnterNumber(kTraceIndexEntryText, 0, count - 1, std::min(source->RecordIndex(), count - 1), index))
            return;
        std::vector<DspCommandPacket::ByteField> fields;
        DspCommandPacket::AddField(fields, kTraceFieldOffset, index, 4);
        QueueReplayCommand(SubCommand::kJumpToTrace, std::move(fields));
    }
}

// Acts only during a replay. A false return leaves the pointer to the caller.
bool CVKAHXTDlg::OnReplayGraphPointer(bool click, int amount)
{
    const auto* source = dynamic_cast<const RecordReplaySource*>(mode_);
    if (source == nullptr || source->RecordState() != RecordState::kReplaying)
        return false;
    if (click) {
        // A tap pauses a running replay or lets a paused one run on.
        const uint8_t next = replayPauseState_ == PauseState::kByHand ? PauseState::kContinuous : PauseState::kByHand;
        std::vector<DspCommandPacket::ByteField> fields{{kPauseStateOffset, next}};
        if (next == PauseState::kContinuous)
            DspCommandPacket::AddField(fields, kIntervalOffset,
                                       g_defaultSettings.U16(DefaultSettingsImage::kReplayIntervalOffset), 2);
        if (QueueReplayCommand(SubCommand::kSetPauseState, std::move(fields))) {
            replayPauseState_ = next;
            Key(kReplayBackKey).EnableWindow(next == PauseState::kByHand);
            Key(kReplayForwardKey).EnableWindow(next == PauseState::kByHand);
        }
        return true;
    }
    // A drag seeks through the recording, wrapping at its ends.
    const int64_t count = source->RecordTraceCount();
    if (count <= 0)
        return true;
    // C++ % keeps the sign of the left operand, hence the fix-up below. For example, with count
    // 100, index 3 and amount 5, the result is -2, which becomes 98; with amount -5 it is 8.
    int64_t index = (int64_t(source->RecordIndex()) - amount) % count;
    if (index < 0)
        index += count;
    std::vector<DspCommandPacket::ByteField> fields;
    DspCommandPacket::AddField(fields, kTraceFieldOffset, uint32_t(index), 4);
    QueueReplayCommand(SubCommand::kJumpToTrace, std::move(fields));
    return true;
}
