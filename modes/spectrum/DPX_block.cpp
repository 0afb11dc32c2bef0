/*
 * Runs the block density mode on top of the continuous density display. The constructor clears
 * automatic capture in the packet and makes sure a block length is set. Key 117 writes the chosen
 * capture interval and kind into the packet's setup bytes and queues the take-settings command.
 * Key 119 offers power-of-two block lengths up to the packet's longest. Each paint that ends a
 * block counts down an IQ run and asks for a screen capture. The GUI thread chooses the IQ run's
 * capture count and folder, which the work thread reads through an atomic and through
 * folderMutex_.
 */
#include "modes/spectrum/DPX_block.h"

#include <algorithm>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "core/ToolKeyHooks.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kBlockLength = 1758; // "Block Length\n"
constexpr int kSelectBlockLength = 1830;
constexpr int kTitleDbm = 2165;
constexpr int kTitleLinear = 2169;
constexpr int kTitleDbuvPerM = 2173;
} // namespace Text

constexpr SettingsField kScreenCaptureOnly{3, 3, 1}; // the instrument cannot capture IQ here
constexpr uint32_t kDefaultBlockLength = 2;            // 20 ms
constexpr uint32_t kMaxBlockLength = (1u << 10) - 1;   // the widest value the setup field holds
constexpr int kMaxBlockLengthItems = 10;

struct AutoCaptureChoice {
    const char* text;
    uint8_t kind;
    uint8_t interval; // 0: left as it is
};
// The order matters: an item's index is its bit in the enabled mask of key 117, and item 0 must
// stay the off choice.
constexpr AutoCaptureChoice kAutoCaptureChoices[] = {
    {"Turn off auto logging", DPX_block::kAutoOff, 0},
    {"Auto screen capture in 10 sec", DPX_block::kAutoScreen, 10},
    {"Auto screen capture in 30 sec", DPX_block::kAutoScreen, 30},
    {"Auto screen capture in 60 sec", DPX_block::kAutoScreen, 60},
    {"Auto IQ and screen cap in 20 sec", DPX_block::kAutoIqAndScreen, 20},
    {"Auto IQ and screen cap in 40 sec", DPX_block::kAutoIqAndScreen, 40},
    {"Auto IQ and screen cap in 60 sec", DPX_block::kAutoIqAndScreen, 60},
    {"Auto IQ and screen cap in 80 sec", DPX_block::kAutoIqAndScreen, 80},
};
} // namespace

DPX_block::DPX_block(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : DPX_cont(mainWindow, packet, variant, debugLog)
{
    packet_->SetModeId(kModeId);
    ResumeOwnSetup(kModeId);
    // A new mode object starts with automatic capture off, and so must the instrument.
    packet_->SetByte(kAutoIntervalOffset, 0);
    packet_->SetByte(kAutoKindOffset, 0);
    // The stored setup may hold no length at all: a block of 0 ms is no block.
    if (packet_->SetupSetting(kBlockLength) == 0)
        packet_->SetSetupSetting(kBlockLength, kDefaultBlockLength);
}

void DPX_block::OnMeasurementStart()
{
    // Calls SPANA_Test's handler directly, not DPX_cont's, then refreshes key 119 so its caption
    // shows the current block length.
    SPANA_Test::OnMeasurementStart();
    RefreshKey(119);
}

int DPX_block::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    // Compared before the base call, so the comparison sees the packet's display setting from
    // before the echo is applied.
    const bool displayChanged = echo.Get(Settings::kDisplayMode) != packet_->Setting(Settings::kDisplayMode);
    const int result = DPX_cont::ApplySettingsEcho(echo);
    if (displayChanged)
        OnLevelScaleChanged();
    return result;
}

std::string DPX_block::GetModeName() { return "DPXB"; }

void DPX_block::DrawBitmap(CDC* dc)
{
    bool endOfBlock = false;
    {
        std::lock_guard lock(bitmapMutex_);
        if (!bitmap_)
            return;
        // Only the blit runs under the bitmap lock; the capture bookkeeping below runs after it is
        // released.
        endOfBlock = BlitImage(dc);
    }
    if (!endOfBlock)
        return;
    // The count is decremented only while it is non-zero, so only an IQ run (the one choice that
    // sets a count) can end here. A screen-only run keeps 0 and never ends here.
    if (remainingCaptures_.load() != 0 && --remainingCaptures_ == 0)
        EndAutoCapture();
    // Each finished block is kept as a picture once this paint is on the screen; a
    // capture a key has already asked for is left to come as it is.
    if (g_screenCaptureRequest.countdown == 0)
        g_screenCaptureRequest.countdown = 1;
}

void DPX_block::EndAutoCapture()
{
    packet_->SetByte(kAutoIntervalOffset, 0);
    packet_->SetByte(kAutoKindOffset, 0);
    // Once both bytes are zero, the instrument is told to take the settings, and key 117's caption
    // is refreshed to show the off state.
    QueueSettingCommand(kTakeSettingsCommand);
    autoKind_ = kAutoOff;
    autoInterval_ = 0;
    RefreshKey(117);
}

void DPX_block::OnStopRestart()
{
    // Unless key 119 changed the length since the last stop or restart, the length returns to 2
    // (20 ms). Clearing the flag means the next restart resets it again.
    if (!blockLengthChanged_)
        packet_->SetSetupSetting(kBlockLength, kDefaultBlockLength);
    blockLengthChanged_ = false;
}

std::vector<std::string> DPX_block::AutoCaptureItems()
{
    std::vector<std::string> items;
    for (const auto& c : kAutoCaptureChoices)
        items.emplace_back(c.text);
    return items;
}

int DPX_block::OnSoftKey11(std::string& caption)
{
    const int count = int(std::size(kAutoCaptureChoices));
    // Bit i enables item i. During a run, only item 0 (off) is enabled. Otherwise 0x0E enables
    // items 1-3 (screen only) and 0xFE enables items 1-7, and off is not offered.
    KeyEntry::EnabledItems enabled(1, 0);
    if (autoKind_ != kAutoOff)
        enabled[0] = 1;
    else
        enabled[0] = OwnSettings().Get(kScreenCaptureOnly) != 0 ? 0x0E : 0xFE;
    const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), AutoCaptureItems(), &enabled);
    // Rejects a cancel, an index out of range, or an item whose enable bit is clear.
    if (!choice || *choice < 0 || *choice >= count || (enabled[0] >> *choice & 1) == 0)
        return 0;
    const AutoCaptureChoice& c = kAutoCaptureChoices[*choice];
    if (c.kind == kAutoIqAndScreen) {
        // The blocks go to a drive or the results folder: as many captures as fit.
        uint32_t freeUnits = 0;
        const std::string folder =
            g_toolKeyHooks.getOutputFolder
                ? g_toolKeyHooks.getOutputFolder(std::max<uint32_t>(1, g_iqBlockSize.load()),
                                                 CaptureFolderFlag::kUsbDriveOrResults, &freeUnits)
                : std::string();
        if (folder.empty())
            return 0; // nothing changes, nothing is sent
        // The free units are clamped to INT32_MAX so the signed atomic count cannot turn negative.
        remainingCaptures_ = int32_t(std::min<uint32_t>(freeUnits, INT32_MAX));
        // The instrument's IQ blocks go where the operator's other captures go; the work
        // thread hands the folder to the link with the setup below.
        std::lock_guard lock(folderMutex_);
        iqFolder_ = folder;
    } else {
        remainingCaptures_ = 0; // no countdown left over from an earlier IQ run
    }
    autoKind_ = c.kind;
    // The off choice has interval 0, so the last interval is kept and is still sent, now with kind
    // 0.
    if (c.interval != 0)
        autoInterval_ = c.interval;
    caption = GetSoftKey11Text();
    packet_->SetByte(kAutoIntervalOffset, 0);
    packet_->SetByte(kAutoKindOffset, 0);
    packet_->SetByte(kAutoIntervalOffset, autoInterval_);
    packet_->SetByte(kAutoKindOffset, autoKind_);
    QueueSettingCommand(kTakeSettingsCommand);
    return 1;
}

std::string DPX_block::GetSoftKey11Text()
{
    switch (autoKind_) {
    case kAutoOff: return "Auto Log\nOff";
    case kAutoScreen: return FormatText("Auto Scr\n%u", unsigned(autoInterval_));
    case kAutoIqAndScreen: return FormatText("Auto IQ\n%u", unsigned(autoInterval_));
    default: return LoadUiString(StringId::NotAvailable);
    }
}

std::string DPX_block::GetSoftKey13Text()
{
    // The setting is in 10 ms units, so a setting of 2 shows as "20 ms".
    return LoadUiString(Text::kBlockLength) + FormatText("%u ms", unsigned(packet_->SetupSetting(kBlockLength) * 10));
}

std::string DPX_block::GetStatusText()
{
    if (packet_->Setting(Settings::kDisplayMode) != 0)
        return LoadUiString(Text::kTitleLinear);
    // A linear display overrides the unit state. Otherwise state 2 picks the dBµV/m title and any
    // other state picks dBm.
    return LoadUiString(levelUnitState_ == 2 ? Text::kTitleDbuvPerM : Text::kTitleDbm);
}

std::vector<std::string> DPX_block::BlockLengthItems(uint32_t longest)
{
    longest = std::min(longest, kMaxBlockLength);
    std::vector<std::string> items;
    if (longest < 2)
        return items;
    uint32_t length = 1;
    // Example for longest 5: lengths 1, 2 and 4 give 10, 20 and 40 ms, the loop stops at 8, and 50
    // ms is added. For 1023, lengths 1 to 512 fill all 10 items, so 1023 itself is left out.
    for (; length < longest && int(items.size()) < kMaxBlockLengthItems; length *= 2)
        items.push_back(FormatText("%d ms", int(length * 10)));
    if (length >= longest && int(items.size()) < kMaxBlockLengthItems)
        items.push_back(FormatText("%d ms", int(longest * 10)));
    return items;
}

int DPX_block::OnSoftKey13(std::string& caption)
{
    const uint32_t longest = std::min<uint32_t>(packet_->U16(kLongestBlockOffset), kMaxBlockLength);
    const auto items = BlockLengthItems(longest);
    if (items.empty())
        return 0;
    const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectBlockLength), items);
    if (!choice || *choice < 0 || *choice >= int(items.size()))
        return 0;
    // Item i stands for length 2^i. The clamp maps the last item to the longest length itself: for
    // longest 5, item 3 gives 8, which becomes 5.
    const uint32_t length = std::min(uint32_t(1) << *choice, longest);
    if (length == packet_->SetupSetting(kBlockLength))
        return 0;
    packet_->SetSetupSetting(kBlockLength, length);
    caption = GetSoftKey13Text();
    // Keeps the chosen length through the next OnStopRestart.
    blockLengthChanged_ = true;
    return 3;
}

uint32_t DPX_block::AutomaticIqCaptures()
{
    // Screen-only runs and no run report 0, and a negative count reads as 0.
    return autoKind_.load() == kAutoIqAndScreen ? uint32_t(std::max<int32_t>(0, remainingCaptures_.load())) : 0;
}

std::string DPX_block::CaptureFolder()
{
    std::lock_guard lock(folderMutex_);
    return iqFolder_;
}

void DPX_block::OnLevelScaleChanged()
{
    std::lock_guard lock(bitmapMutex_);
    if (!bitmap_)
        return;
    // The inputs are refreshed first, so the image is reset with the current dB per division and
    // display mode.
    RefreshInputs();
    bitmap_->Reset(persistence_, colourScale_, DisplayMode(), inputs_.dbPerDivision);
}

TestBase* CreateDpxBlock(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new DPX_block(mainWindow, packet, variant, debugLog);
}
