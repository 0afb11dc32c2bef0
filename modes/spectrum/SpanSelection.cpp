/*
 * Provides the span dialogs of the spectrum modes, which edit the packet's setup words s0 and s3
 * or queue instrument commands. SelectSpan lists the fourteen entries of the device span table
 * followed by up to four extra choices. It builds a bit mask of the choices that may be picked,
 * then does one of two things. For a table span or a span-mode toggle it rewrites s0 and s3 and
 * returns 3; for the other choices it queues a command or posts a window message and returns 0.
 * EffectiveSpan and EnterEffectiveSpan share one mapping, a code c standing for 2c + 80.
 * SelectBandwidthMHz lists only the ten MHz entries and edits a span word that the caller owns.
 */
#include "modes/spectrum/SpanSelection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/CommandCode.h"
#include "core/CommonSettingsBlock.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
namespace Text {
constexpr int kSelectSpan = 1334;
constexpr int kEffectiveSpan = 1370;   // "Effective span ctrl\nCV: "
constexpr int kToggleFullBand = 1374;  // the span mode is full band now
constexpr int kToggleHalfBand = 1378;  // the span mode is half band now
constexpr int kNumericalEntry = 1940;
} // namespace Text

// Narrow-band operation is in force (settings word 3).
constexpr SettingsField kNarrowBand{3, 31, 1};

constexpr int kTableChoices = 14;
constexpr int kMhzChoices = 10;
constexpr int kSpanModeChoice = 14;
constexpr int kNumericalChoice = 15;
constexpr int kWideBandChoice = 16;
constexpr int kNarrowBandChoice = 17;
constexpr int kMaxExtraChoices = 4;
constexpr uint32_t kHalfBandBit = 1u << 6;
constexpr uint32_t kAdcNormalWideBand = 28;
constexpr uint32_t kAdcNarrowBand = 31;

// As the operator last set it: an entry still on its way counts.
uint32_t EffectiveSpan(const DspCommandPacket& packet)
{
    // Reads the stored code from settings word 4, but a queued effective-span argument overrides
    // it, so reopening the dialog shows a just-entered value before the instrument echoes it.
    uint32_t code = Settings::kEffectiveSpanCode.Extract(packet.SettingsWord(4));
    if (const auto pending = packet.PendingArgument(CommandCode::kEffectiveSpan))
        code = *pending;
    // Code c maps to 2c + 80, so code 0 gives 80 and code 5 gives 90.
    return code * 2 + 80;
}

std::string TableSpanText(const DeviceInfoBlock& info, int index)
{
    // The table holds one byte per span. The first ten are MHz values; the rest count tens of kHz,
    // so entry 50 shows as "500 kHz" and entry 100 as "1 MHz".
    const unsigned entry = info.bytes[DeviceInfoBlock::kSpanTableOffset + size_t(index)];
    if (index < kMhzChoices)
        return FormatText("%u MHz", entry);
    return entry == 100 ? std::string("1 MHz") : FormatText("%u kHz", entry * 10);
}

std::string ToggleSpanModeText(uint32_t s0)
{
    return LoadUiString((s0 & kHalfBandBit) ? Text::kToggleHalfBand : Text::kToggleFullBand);
}

// s0 after choosing span index `index` from the table.
uint32_t WithTableSpan(uint32_t s0, uint32_t index)
{
    // Bits 6 to 8 of s0 hold the span mode.
    const uint32_t spanMode = (s0 >> 6) & 7;
    uint32_t word = (s0 & ~0xFu) | index;
    if (spanMode == 3) // bits 6 and 7 set, bit 8 clear: the span mode is kept
        return word;
    // In any other mode the mode bits are cleared, and the half-band bit is set only for index 2
    // and up. For example, s0 0x1C5 with index 3 gives 0x043.
    word &= ~(7u << 6);
    if (index >= 2)
        word |= kHalfBandBit;
    return word;
}
} // namespace

int SelectSpan(DspCommandPacket& packet, MainWindowKeys* window, int extraChoices, int disabledSmall)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const bool narrowBand = kNarrowBand.Extract(packet.SettingsWord(3)) != 0;
    // The caller's count is clamped to 0..4. Narrow band forces 3, which shows choices 14 to 16
    // and leaves the narrow-band choice out.
    int extra = std::min(std::max(extraChoices, 0), kMaxExtraChoices);
    if (narrowBand)
        extra = 3;
    const int choices = kTableChoices + extra;
    const uint32_t s0 = packet.U32(DspCommandPacket::kSetupOffset);
    const uint32_t s3 = packet.U32(DspCommandPacket::kSetupOffset + 12);
    const uint32_t spanIndex = s0 & 0xF;
    const bool spanDiffers = (s3 >> 31) != 0;

    // Sized for all four extras so that indices 14 to 17 can be filled however many are shown.
    std::vector<std::string> items(kTableChoices + kMaxExtraChoices);
    for (int i = 0; i < kTableChoices; ++i)
        items[size_t(i)] = TableSpanText(info, i);
    bool spanModeEnabled = true;
    // With a nonzero span index the item toggles half band. At index 0 it opens the effective-span
    // entry, unless s3 bit 31 is set, in which case it is shown as NA and disabled.
    if (spanIndex != 0) {
        items[kSpanModeChoice] = ToggleSpanModeText(s0);
    } else if (spanDiffers) {
        items[kSpanModeChoice] = "NA";
        spanModeEnabled = false;
    } else {
        items[kSpanModeChoice] = LoadUiString(Text::kEffectiveSpan) + FormatText("%u%%", EffectiveSpan(packet));
    }
    items[kNumericalChoice] = LoadUiString(Text::kNumericalEntry);
    items[kWideBandChoice] = narrowBand ? "> 50 kHz\nNormal wide band mode" : "> 100 MHz\nSweeping mode";
    items[kNarrowBandChoice] = "< 100 kHz\nNarrow band mode";

    // One bit per shown choice; with two extras, choices is 16 and the mask is 0xFFFF.
    uint32_t enabled = (1u << choices) - 1;
    // The smallest spans sit at the end of the table. With disabledSmall = 2, bits 12 and 13 are
    // cleared; a count above 14 gives negative indices, which are skipped.
    for (int i = kTableChoices - std::max(disabledSmall, 0); i < kTableChoices; ++i)
        if (i >= 0)
            enabled &= ~(1u << i);
    // In narrow band the ten MHz entries are disabled.
    if (narrowBand)
        enabled &= ~((1u << kMhzChoices) - 1);
    // The numerical entry is listed but never enabled.
    enabled &= ~(1u << kNumericalChoice);
    if (!spanModeEnabled)
        enabled &= ~(1u << kSpanModeChoice);
    // The dialog takes the enable mask as two 16-bit words, low word first.
    const uint16_t enabledWords[2] = {uint16_t(enabled), uint16_t(enabled >> 16)};

    int choice = -1;
    Multi_SelectionDlg dialog(choices, items.data(), &choice, LoadUiString(Text::kSelectSpan), nullptr, enabledWords,
                              kSelection20Keys, 0, extra);
    // A disabled choice is refused here as well as by the dialog.
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= choices || !(enabled & (1u << choice)))
        return 0;

    if (choice < kTableChoices) {
        // Choosing a table span clears s3 bit 31, so the span-mode item is no longer NA
        // afterwards.
        packet.SetU32(DspCommandPacket::kSetupOffset + 12, s3 & ~(1u << 31));
        packet.SetU32(DspCommandPacket::kSetupOffset, WithTableSpan(s0, uint32_t(choice)));
        return 3;
    }
    switch (choice) {
    case kSpanModeChoice:
        if (spanIndex != 0) {
            // Only bit 6 flips; the span index and the other mode bits stay.
            packet.SetU32(DspCommandPacket::kSetupOffset, s0 ^ kHalfBandBit);
            return 3;
        }
        return EnterEffectiveSpan(packet);
    case kWideBandChoice:
        // In narrow band, wide band is reached through the ADC clock command. Otherwise the window
        // is asked to switch to sweeping. Either path returns 0 because the command or message
        // carries the change.
        if (narrowBand)
            packet.QueueCommand(CommandCode::kAdcClock, kAdcNormalWideBand);
        else if (window)
            window->PostWindowMessage(WindowMessage::MSG_TOGGLE_WIDE_SPAN);
        return 0;
    case kNarrowBandChoice:
        packet.QueueCommand(CommandCode::kAdcClock, kAdcNarrowBand);
        return 0;
    default:
        return 0;
    }
}

int EnterEffectiveSpan(DspCommandPacket& packet)
{
    const uint32_t current = EffectiveSpan(packet);
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, UiText("Enter effective span in MHz"), 0, 0, nullptr, 80, 100,
                         current);
    // The keypad is bounded to 80..100 and sends the code (v - 80) / 2, so an odd entry rounds
    // down: 91 sends code 5, which shows back as 90.
    if (keypad.DoModal() == IDOK && keypad.m_value != current)
        packet.QueueCommand(CommandCode::kEffectiveSpan, (keypad.m_value - 80) / 2);
    return 0;
}

int SelectBandwidthMHz(uint32_t& spanWord, uint32_t toggleMask)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // A span index past the MHz entries is shown as the last one, index 9.
    const uint32_t current = std::min<uint32_t>(spanWord & 0xF, kMhzChoices - 1);
    const bool toggles = (current & toggleMask) != 0;
    std::vector<std::string> items(kMhzChoices);
    for (int i = 0; i < kMhzChoices; ++i)
        items[size_t(i)] = TableSpanText(info, i);
    if (toggles)
        items[current] += ", " + ToggleSpanModeText(spanWord);

    int choice = -1;
    Multi_SelectionDlg dialog(kMhzChoices, items.data(), &choice, LoadUiString(Text::kSelectSpan), nullptr, nullptr,
                              kSelection10Keys, 0, 0);
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= kMhzChoices)
        return 0;
    // Picking the current span again either flips the half-band bit or, if toggling is not
    // allowed, changes nothing and returns 0.
    if (uint32_t(choice) == current) {
        if (!toggles)
            return 0;
        spanWord ^= kHalfBandBit;
        return 3;
    }
    // 0x1CF clears both the index bits and mode bits 6 to 8. Unlike WithTableSpan, no half-band
    // bit is set for the new index.
    spanWord = (spanWord & ~0x1CFu) | uint32_t(choice);
    return 3;
}
