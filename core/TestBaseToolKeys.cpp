// The keys every mode shares for averaging (111), the capture tools (112) and the More
// menu (113). The capture tools take a screen capture, an IQ capture or a continuous IQ
// recording, toggle the audio, set the directional antenna's address and start the
// engineer's action.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "core/ToolKeyHooks.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"
#include "ui/AlphaKeyPad_Dlg.h"
#include "ui/ShowMessage.h"

namespace {
namespace Text {
// String table indices read with LoadUiString; kNoRoomForContinuousIq is passed by index to
// ShowMessage.
constexpr int kSetAveraging = 1178;
constexpr int kCaptureIq = 1214;
constexpr int kCaptureIqFraction = 1218;
constexpr int kCaptureResults = 1226;
constexpr int kStopContinuousIq = 1230;
constexpr int kStartContinuousIq = 1234;
constexpr int kIqNeedsFullBand = 1238;
constexpr int kNoRoomForContinuousIq = 1242;
constexpr int kIqCaptureUnavailable = 1246;
constexpr int kScreenCaptureAutoName = 2820;
constexpr int kScreenCaptureUserName = 2824;
constexpr int kEnterFileName = 3016;
constexpr int kSelectAnAction = 3135;
} // namespace Text

// GUI type values; when no hook reports one, the desktop type is assumed, which keeps the audio
// item disabled.
constexpr int kDesktopGui = 300;
constexpr int kEmbeddedGui = 400;
// Unit size passed to the output folder hook for the ultrasonic results capture.
constexpr uint32_t kHxtResultsUnitBytes = 16000;
// Argument that asks the continuous recording to run until stopped; dividing it by 60 also caps
// the minutes offered.
constexpr uint32_t kRecordUntilStopped = 0xFFFFFFFFu;

// Enumerators are the menu item indices; their order must match the order of the items vectors in
// OnSoftKey6.
enum CaptureChoice { kAutoNamed, kUserNamed, kAudio, kIqCapture, kAntennaAddress, kContinuousIq, kEngineerUse };
enum HxtCaptureChoice { kHxtAutoNamed, kHxtUserNamed, kHxtResults, kHxtEngineerUse };

// Without the hook the display counts as running.
bool Paused() { return g_toolKeyHooks.isPaused && g_toolKeyHooks.isPaused(); }
int GuiType() { return g_toolKeyHooks.guiType ? g_toolKeyHooks.guiType() : kDesktopGui; }

// An empty folder means nothing may be captured; each caller then queues nothing. freeUnits may be
// null when the free space is not needed.
std::string OutputFolder(uint32_t unitBytes, uint32_t* freeUnits)
{
    if (!g_toolKeyHooks.getOutputFolder)
        return {};
    return g_toolKeyHooks.getOutputFolder(unitBytes, CaptureFolderFlag::kUsbDriveOrResults, freeUnits);
}

void AskScreenCapture(bool userNamed, MainWindowKeys* window)
{
    if (userNamed) {
        // A cancelled file name leaves the request without a countdown, so no capture is taken.
        AlphaKeyPad_Dlg keypad(LoadUiString(Text::kEnterFileName), 0, nullptr);
        if (keypad.DoModal() != IDOK)
            return;
        g_screenCaptureRequest.fileName = keypad.Text();
    }
    g_screenCaptureRequest.countdown = kScreenCaptureDelayTicks;
    // The paints count the capture down. A paused display paints no results, so the first
    // paint is asked for here: the capture shows the frozen frame at once.
    if (window)
        window->InvalidateGraph(true);
}

// The IQ capture the instrument offers: its duration rounded up to whole microseconds.
// Without a sample rate there is nothing to offer.
struct IqOffer {
    std::string text;
    bool valid = false;
};

// Worked case: 4128-byte blocks hold (4128 - 32) / 4 = 1024 pairs. At rate 100 and divisor 1, the
// offer is (1024 + 99) / 100 = 11 microseconds, rounded up from 10.24. A full-band requirement is
// reported as valid without reading the rate.
IqOffer DescribeIqCapture(const DeviceInfoBlock& info, bool needsFullBand)
{
    if (needsFullBand)
        return {LoadUiString(Text::kIqNeedsFullBand), true};
    const unsigned rate = info.bytes[DeviceInfoBlock::kIqSampleRateMhzOffset];
    const unsigned divisor = info.bytes[DeviceInfoBlock::kIqSampleRateDivisorOffset];
    const uint32_t blockBytes = g_iqBlockSize.load(std::memory_order_acquire);
    // Blocks shorter than their 32-byte header give zero pairs rather than wrapping around.
    const uint32_t pairs = blockBytes >= 32 ? (blockBytes - 32) / 4 : 0;
    if (rate == 0 || divisor == 0)
        return {LoadUiString(Text::kIqCaptureUnavailable), false};
    // Computed in 64 bits and clamped, so a large divisor times the pair count cannot overflow the
    // 32-bit result.
    const unsigned micros = unsigned(std::min<uint64_t>((uint64_t(divisor) * pairs + rate - 1) / rate, 0xFFFFFFFFu));
    if (divisor == 1)
        return {FormatText(LoadUiString(Text::kCaptureIq).c_str(), micros, unsigned(pairs), rate), true};
    return {FormatText(LoadUiString(Text::kCaptureIqFraction).c_str(), micros, unsigned(pairs), rate, divisor), true};
}

std::string ContinuousCaptureName(const std::string& folder)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    // The name holds two digits each of the year, month, day, hour and minute, so two recordings
    // started in the same minute get the same name.
    return folder + FormatText("CIQraw%02u%02u%02u%02u%02u", unsigned(t.wYear % 100), unsigned(t.wMonth),
                               unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute));
}
} // namespace

// Key 111.
int TestBase::OnSoftKey5(std::string&)
{
    const uint32_t current = packet_->Setting(Settings::kAveragingCount);
    // Sent even when unchanged: the same count restarts the averaging.
    if (const auto count = KeyEntry::EnterUnsigned(LoadUiString(Text::kSetAveraging), 1, 511, current))
        QueueSettingCommand(CommandCode::kAveraging, *count);
    return 0;
}

// Key 113.
int TestBase::OnSoftKey7(std::string&)
{
    return g_toolKeyHooks.runMoreMenu ? g_toolKeyHooks.runMoreMenu(*packet_) : 0;
}

// Key 112.
int TestBase::OnSoftKey6(std::string&)
{
    // Cleared first, so an auto-named capture carries no name left over from an earlier user-named
    // one.
    g_screenCaptureRequest.fileName.clear();
    // One snapshot of the settings decides both which items are enabled and what the chosen item
    // does.
    const CommonSettingsBlock s = OwnSettings();

    if (variant_ == InstrumentVariant::kHxt) {
        const std::vector<std::string> items = {LoadUiString(Text::kScreenCaptureAutoName),
                                                LoadUiString(Text::kScreenCaptureUserName),
                                                LoadUiString(Text::kCaptureResults), "Engineer use"};
        KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(int(items.size()));
        // The results capture is offered only when the settings report that a capture is possible.
        KeyEntry::SetEnabled(enabled, kHxtResults, s.Get(Settings::kIqCapturePossible) != 0);
        const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectAnAction), items, &enabled);
        if (!choice)
            return 0;
        switch (*choice) {
        case kHxtAutoNamed:
        case kHxtUserNamed:
            AskScreenCapture(*choice == kHxtUserNamed, mainWindow_);
            break;
        case kHxtResults: {
            if (packet_->Code() != 0)
                break; // the work thread may be reading the capture record for the command in flight
            // No free-space count is needed for a single results capture, so none is asked for.
            const std::string folder = OutputFolder(kHxtResultsUnitBytes, nullptr);
            if (!folder.empty()) {
                g_captureRecord.path = folder;
                QueueSettingCommand(CommandCode::kHxtResultsCapture);
            }
            break;
        }
        default: QueueSettingCommand(CommandCode::kEngineerUse); break;
        }
        return 0;
    }

    const DeviceInfoBlock info = g_deviceInfo.Get();
    const bool paused = Paused();
    const bool continuousRunning = s.Get(Settings::kContinuousIqRunning) != 0;
    const unsigned blockRate = info.bytes[DeviceInfoBlock::kIqBlockRateOffset];
    const IqOffer iq = DescribeIqCapture(info, s.Get(Settings::kIqNeedsFullBand) != 0);

    const std::vector<std::string> items = {
        LoadUiString(Text::kScreenCaptureAutoName),
        LoadUiString(Text::kScreenCaptureUserName),
        UiText(s.Get(Settings::kAudioOn) ? "Turn audio OFF" : "Turn audio ON"),
        iq.text,
        UiText("Dir-Ant Addr (0-15)"),
        LoadUiString(continuousRunning ? Text::kStopContinuousIq : Text::kStartContinuousIq),
        UiText("Engineer use"),
    };
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(int(items.size()));
    // Audio is offered only while the display runs, in mode 0, under an embedded GUI.
    KeyEntry::SetEnabled(enabled, kAudio, !paused && packet_->ModeId() == 0 && GuiType() >= kEmbeddedGui);
    KeyEntry::SetEnabled(enabled, kIqCapture, !paused && iq.valid && s.Get(Settings::kIqCapturePossible) != 0);
    // The address entry is offered only when the device reports a directional antenna.
    KeyEntry::SetEnabled(enabled, kAntennaAddress, info.bytes[DeviceInfoBlock::kDirectionalAntennaOffset] != 0);
    // Continuous recording needs the ADC running and a non-zero block rate, which
    // StartContinuousIqCapture divides by.
    KeyEntry::SetEnabled(enabled, kContinuousIq, s.Get(Settings::kAdcState) != 0 && blockRate != 0);

    const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectAnAction), items, &enabled);
    if (!choice)
        return 0;
    switch (*choice) {
    case kAutoNamed:
    case kUserNamed:
        AskScreenCapture(*choice == kUserNamed, mainWindow_);
        break;
    case kAudio: QueueToggleCommand(CommandCode::kAudio); break;
    case kIqCapture: {
        if (packet_->Code() != 0)
            break; // the work thread may be reading the capture record for the command in flight
        const std::string folder = OutputFolder(g_iqBlockSize.load(std::memory_order_acquire), nullptr);
        if (!folder.empty()) {
            g_captureRecord.path = folder;
            // Zero seconds marks this capture as a single capture rather than a recording.
            g_captureRecord.continuousSeconds = 0;
            QueueSettingCommand(CommandCode::kIqCapture);
        }
        break;
    }
    case kAntennaAddress: {
        const uint32_t current = s.Get(Settings::kDirectionalAntennaAddress);
        // Any address from 0 to 15 is sent, even when it equals the present one.
        if (const auto address = KeyEntry::EnterUnsigned("0--15", 0, 15, current))
            QueueSettingCommand(CommandCode::kAntennaAddress, *address);
        break;
    }
    case kContinuousIq:
        if (packet_->Code() != 0)
            break; // the work thread may be reading the capture record for the command in flight
        // The running state comes from the same snapshot that named the item, so the action
        // matches the label the operator saw.
        if (continuousRunning) {
            g_captureRecord.continuousSeconds = 0;
            QueueSettingCommand(CommandCode::kContinuousIq, 0);
        } else {
            StartContinuousIqCapture(blockRate);
        }
        break;
    default: QueueSettingCommand(CommandCode::kEngineerUse); break;
    }
    return 0;
}

// Offers about 90 % of the free recording time in whole minutes; the largest offer
// records until stopped.
void TestBase::StartContinuousIqCapture(unsigned blocksPerSecond)
{
    uint32_t freeBlocks = 0;
    const std::string folder = OutputFolder(g_iqBlockSize.load(std::memory_order_acquire), &freeBlocks);
    if (folder.empty() || blocksPerSecond == 0)
        return;
    // Worked case: 120000 free blocks at 100 blocks a second make 20 free minutes. That gives room
    // = 20 * 9 + 9 = 189, at most 18 minutes and a default of 9. With no whole free minute, room
    // is 9 and the maximum is 0.
    const uint64_t room = uint64_t(freeBlocks) / (uint64_t(blocksPerSecond) * 60) * 9 + 9;
    // Capped so that minutes times 60 still fits in 32 bits.
    const uint32_t maxMinutes = uint32_t(std::min<uint64_t>(room / 10, kRecordUntilStopped / 60));
    if (maxMinutes < 1) {
        // Not even one minute fits: starting anyway would record into a full drive.
        ShowMessage({}, Text::kNoRoomForContinuousIq);
        return;
    }
    const auto minutes = KeyEntry::EnterUnsigned(UiText("Enter Number of Minutes. Use max value for forever!"), 1, maxMinutes,
                                                 uint32_t(room / 20));
    if (!minutes)
        return;
    // Choosing the largest value records until stopped; continuousSeconds still holds the minutes
    // entered.
    const bool untilStopped = *minutes == maxMinutes;
    g_captureRecord.continuousSeconds = *minutes * 60;
    g_captureRecord.untilStopped = untilStopped;
    // The record is filled before the command is queued, since OnSoftKey6 only calls here while no
    // command is in flight.
    g_captureRecord.blocksWritten = 0;
    g_captureRecord.filesWritten = 0;
    g_captureRecord.path = ContinuousCaptureName(folder);
    QueueSettingCommand(CommandCode::kContinuousIq, untilStopped ? kRecordUntilStopped : *minutes * 60);
}
