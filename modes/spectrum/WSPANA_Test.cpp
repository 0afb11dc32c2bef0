/*
 * Runs the wide-span analyser mode on top of SPANA_Test. The constructor copies the mode's own
 * stored setup into the packet and sets mode id 1. The span key lists the spans the device info
 * table reports, plus a switch to real-time mode and a start/stop entry; CoverRange maps that
 * entry to a span index and a centre frequency. UpdateSpanParameters turns the chosen span and RBW
 * code into the span in kHz and the kHz-per-point ratio, using the same device tables. The RBW and
 * sweep-step keys only edit setup fields and return 3.
 */
#include "modes/spectrum/WSPANA_Test.h"

#include <algorithm>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/spectrum/PointRatio.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"

namespace {
namespace Text {
constexpr int kSelectSpan = 1334;
constexpr int kSetStartStop = 1358;
constexpr int kStart = 1362;
constexpr int kStop = 1366;
constexpr int kSweepStep = 1794; // "Sweep Step\n"
constexpr int kTitleDbm = 2137;
constexpr int kTitleLinear = 2141;
constexpr int kTitleDbuvPerM = 2145;
} // namespace Text

// Set on the packet at creation and again after each span change.
constexpr uint8_t kWideSpanModeId = 1;
constexpr size_t kWideSpanSlotOffset = 64; // the mode's own setup in the settings image
// Number of setup bytes copied from the settings image into the packet at creation.
constexpr size_t kSetupBytes = 20;
// The span list holds one choice per device table slot, then the real-time switch, then the
// start/stop range entry. With five slots, for example, those two extra choices are 5 and 6.
constexpr int kSpans = int(DeviceInfoBlock::kWideSpanEntries);
constexpr int kRealTimeChoice = kSpans;
constexpr int kRangeChoice = kSpans + 1;
constexpr int kSpanChoices = kSpans + 2;
// EnterRange's result for a cancelled, unchanged or uncoverable range; it lies outside the span
// indexes.
constexpr int kNoRange = 255;
// The RBW and point spacing are 500 kHz over the device's divisor, so a divisor of 5 gives 100
// kHz.
constexpr uint32_t kKhzPerPointNumerator = 500;
constexpr int64_t kMaxCentreKhz = 0x0FFFFFFF; // the 28 bits of the centre frequency

// Table entries are in units of 100 MHz. An index past the table reads as 0, the same as an empty
// slot.
uint32_t WideSpanEntry(const DeviceInfoBlock& info, uint32_t index)
{
    return index < DeviceInfoBlock::kWideSpanEntries ? info.bytes[DeviceInfoBlock::kWideSpanTableOffset + index] : 0u;
}

// An RBW code at or past kMaxRbwChoices reads 0, which callers treat as not available.
uint32_t RbwDivisor(const DeviceInfoBlock& info, uint32_t code)
{
    return code < WideSpanSetup::kMaxRbwChoices ? info.bytes[DeviceInfoBlock::kWideRbwDivisorOffset + code] : 0u;
}
} // namespace

// Picks the span index and centre for a start/stop range in MHz; it returns nullopt only when the
// device reports no span at all.
std::optional<WideSpanChoice> CoverRange(const DeviceInfoBlock& info, int32_t startMhz, int32_t stopMhz)
{
    using namespace WideSpanSetup;
    int64_t start = startMhz, stop = stopMhz;
    // A reversed range is swapped, so the width is never negative.
    if (stop < start)
        std::swap(start, stop);
    // Widths below kNarrowestRangeMhz are widened to it; above kWidestRangeMhz the whole band from
    // 0 is covered instead.
    int64_t width = std::max<int64_t>(stop - start, kNarrowestRangeMhz);
    if (width > kWidestRangeMhz) {
        start = 0;
        stop = kWholeBandMhz;
        width = kWholeBandMhz;
    }
    // The narrowest span that holds the whole width, else the widest; empty entries are
    // no spans.
    int best = -1, widest = -1;
    for (int k = 0; k < kSpans; ++k) {
        const int64_t mhz = int64_t(WideSpanEntry(info, uint32_t(k))) * 100;
        if (mhz == 0)
            continue;
        if (widest < 0 || mhz > int64_t(WideSpanEntry(info, uint32_t(widest))) * 100)
            widest = k;
        if (mhz >= width && (best < 0 || mhz < int64_t(WideSpanEntry(info, uint32_t(best))) * 100))
            best = k;
    }
    if (widest < 0)
        return std::nullopt;
    WideSpanChoice choice;
    choice.index = best >= 0 ? best : widest;
    // (start + stop) MHz x 500 is the midpoint in kHz. For example, 1000..1200 MHz on a 500 MHz
    // span gives 1100000 kHz. For 100..300 MHz, the sum 400 is below the 500 MHz span, so the
    // centre becomes 250000 kHz and the sweep starts at 0.
    const int64_t spanMhz = int64_t(WideSpanEntry(info, uint32_t(choice.index))) * 100;
    // The range's centre, or half the span where the sweep would start below 0 Hz; a
    // centre the frequency field cannot hold is the highest it can.
    choice.centreKhz = uint32_t(std::min<int64_t>(std::max(start + stop, spanMhz) * 500, kMaxCentreKhz));
    return choice;
}

WSPANA_Test::WSPANA_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : SPANA_Test(mainWindow, packet, variant, debugLog)
{
    // The wide spans resume with this mode's own stored setup, not the real-time one.
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kWideSpanSlotOffset,
                        kSetupBytes);
    // Mode id 1 is written after the stored setup has been copied in.
    packet_->SetModeId(kWideSpanModeId);
}

std::string WSPANA_Test::GetModeName() { return "VKA"; }

std::string WSPANA_Test::GetStatusText()
{
    // A linear display takes precedence over the level unit.
    if (OwnSettings().Get(Settings::kDisplayMode) != 0)
        return LoadUiString(Text::kTitleLinear);
    if (levelUnitState_ == 2)
        return LoadUiString(Text::kTitleDbuvPerM);
    return LoadUiString(Text::kTitleDbm);
}

void WSPANA_Test::UpdateControlStates()
{
    SPANA_Test::UpdateControlStates();
    // The base class sets the key states first, and this check comes after it, so a device that
    // reports a fixed sweep step keeps key 119 disabled.
    if (mainWindow_ && g_deviceInfo.Get().bytes[DeviceInfoBlock::kSweepStepChangeableOffset] == 0)
        mainWindow_->EnableKey(119, false);
}

void WSPANA_Test::UpdateSpanParameters()
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const uint32_t span = WideSpanEntry(info, packet_->SetupSetting(WideSpanSetup::kSpanIndex));
    // An index or divisor the tables do not hold keeps the span and spacing in force.
    if (span != 0)
        spanKhz_ = int32_t(span * 100000);
    if (const auto ratio =
            PointRatio::Reduced(kKhzPerPointNumerator, RbwDivisor(info, packet_->SetupSetting(WideSpanSetup::kRbwCode)))) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
}

std::vector<std::string> WSPANA_Test::WideSpanItems() const
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    std::vector<std::string> items;
    for (int k = 0; k < kSpans; ++k)
        items.push_back(FormatText("%u MHz", WideSpanEntry(info, uint32_t(k)) * 100));
    // The real-time entry is labelled with the first table span as its upper bound.
    items.push_back(FormatText("< %u MHz\nRTSA mode", WideSpanEntry(info, 0) * 100));
    items.push_back(LoadUiString(Text::kSetStartStop));
    return items;
}

int WSPANA_Test::OnSoftKey9(std::string& caption)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const std::vector<std::string> items = WideSpanItems();
    // A span the instrument does not report cannot be chosen.
    uint16_t enabled[1] = {uint16_t((1u << kSpanChoices) - 1)};
    for (int k = 0; k < kSpans; ++k)
        if (WideSpanEntry(info, uint32_t(k)) == 0)
            enabled[0] = uint16_t(enabled[0] & ~(1u << k));
    DspCommandPacket& p = *packet_;
    const int current = int(p.SetupSetting(WideSpanSetup::kSpanIndex));
    int choice = -1;
    Multi_SelectionDlg dialog(kSpanChoices, items.data(), &choice, LoadUiString(Text::kSelectSpan), nullptr, enabled,
                              kSelection10Keys, 0, current < kSpans ? -(current + 1) : 0);
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= kSpanChoices)
        return 0;
    // The range flag is cleared on every path past the dialog, so choosing a table span or real
    // time drops an earlier range; EnterRange sets the flag again.
    p.SetSetupSetting(WideSpanSetup::kRangeEntered, 0);
    if (choice == kRealTimeChoice) {
        // Switching to real time only posts a window message; nothing changes in the packet apart
        // from the cleared range flag.
        if (mainWindow_)
            mainWindow_->PostWindowMessage(WindowMessage::MSG_TOGGLE_WIDE_SPAN);
        return 0;
    }
    int k = choice;
    const bool range = choice == kRangeChoice;
    if (range) {
        k = EnterRange();
        if (k == kNoRange)
            return 0;
    }
    // Choosing the current span again returns 0, but a range is applied even when it maps to the
    // current span, because its centre can differ.
    if (k == current && !range)
        return 0;
    p.SetSetupSetting(WideSpanSetup::kSpanIndex, uint32_t(k));
    // The RBW code follows the span: indexes 0 and 1 give 2, 2 and 3 give 1, and 4 and 5 give 0.
    p.SetSetupSetting(WideSpanSetup::kRbwCode, uint32_t(5 - k) / 2);
    p.SetModeId(kWideSpanModeId);
    caption.clear();
    return 3;
}

int WSPANA_Test::EnterRange()
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    int32_t lowest = info.LowestFrequencyMhz(), highest = info.HighestFrequencyMhz();
    if (highest <= lowest) { // no limits reported: the whole band
        lowest = 0;
        highest = WideSpanSetup::kWholeBandMhz;
    }
    // The presets are the current span's edges, clamped to the device limits. For example, a 1000
    // MHz centre with a 200 MHz span gives 900 and 1100.
    const int32_t centreMhz = int32_t(GetCenterFrequency() / 1000);
    const int32_t halfSpanMhz = spanKhz_ / 2000;
    int32_t values[2] = {std::max(centreMhz - halfSpanMhz, lowest), std::min(centreMhz + halfSpanMhz, highest)};
    const int32_t presets[2] = {values[0], values[1]};
    int32_t minima[2] = {lowest, lowest};
    int32_t maxima[2] = {highest, highest};
    const std::string labels[2] = {LoadUiString(Text::kStart), LoadUiString(Text::kStop)};
    const std::string units[2] = {"MHz", "MHz"};
    Multi_Entry_Dlg dialog(nullptr);
    dialog.m_count = 2;
    dialog.m_values = values;
    dialog.m_minima = minima;
    dialog.m_maxima = maxima;
    dialog.m_labels = labels;
    dialog.m_units = units;
    // Values left at their presets count as a cancel.
    if (dialog.DoModal() != IDOK || (values[0] == presets[0] && values[1] == presets[1]))
        return kNoRange;
    const auto choice = CoverRange(info, values[0], values[1]);
    if (!choice)
        return kNoRange;
    // The range flag and centre are written only once CoverRange has succeeded.
    packet_->SetSetupSetting(WideSpanSetup::kRangeEntered, 1);
    packet_->SetSetupSetting(WideSpanSetup::kRangeCentreKhz, choice->centreKhz);
    return choice->index;
}

std::vector<std::string> WSPANA_Test::WideRbwItems() const
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // The list length is the setup's count-less-one field plus one, capped at the table size.
    const uint32_t count =
        std::min(packet_->SetupSetting(WideSpanSetup::kRbwChoicesLess1) + 1, WideSpanSetup::kMaxRbwChoices);
    std::vector<std::string> items;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t divisor = RbwDivisor(info, i);
        // Integer division, so a divisor of 3 shows 166 kHz.
        items.push_back(divisor == 0 ? LoadUiString(StringId::NotAvailable)
                                     : FormatText("%u kHz", kKhzPerPointNumerator / divisor));
    }
    return items;
}

int WSPANA_Test::OnSoftKey10(std::string& caption)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const std::vector<std::string> items = WideRbwItems();
    const int count = int(items.size());
    // Unlike the span list, this mask starts empty, and only codes with a nonzero divisor are
    // enabled.
    uint16_t enabled[1] = {0};
    for (int i = 0; i < count; ++i)
        if (RbwDivisor(info, uint32_t(i)) != 0)
            enabled[0] = uint16_t(enabled[0] | (1u << i));
    const int current = int(packet_->SetupSetting(WideSpanSetup::kRbwCode));
    int choice = -1;
    Multi_SelectionDlg dialog(count, items.data(), &choice, "Select an RBW", nullptr, enabled, kSelection10Keys, 0,
                              current < count ? -(current + 1) : 0);
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= count || choice == current)
        return 0;
    packet_->SetSetupSetting(WideSpanSetup::kRbwCode, uint32_t(choice));
    caption.clear();
    return 3;
}

std::string WSPANA_Test::GetSoftKey13Text()
{
    return LoadUiString(Text::kSweepStep) + (packet_->SetupSetting(WideSpanSetup::kSweepStep50Mhz) ? "50 MHz" : "100 MHz");
}

int WSPANA_Test::OnSoftKey13(std::string& caption)
{
    // The XOR flips the one-bit field between the 100 MHz and 50 MHz steps.
    packet_->SetSetupSetting(WideSpanSetup::kSweepStep50Mhz, packet_->SetupSetting(WideSpanSetup::kSweepStep50Mhz) ^ 1);
    caption = GetSoftKey13Text();
    return 3;
}

TestBase* CreateWspanaTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    // Each call creates a new mode object, whose constructor loads the stored wide-span setup.
    return new WSPANA_Test(mainWindow, packet, variant, debugLog);
}
