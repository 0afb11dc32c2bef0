// The operator's user frequencies: 150 entries, each tagged with the kind of signal it
// was saved for. The list shows them as kind and MHz; saving takes the centre frequency
// under the mode's tag, recalling gives a stored one back.
#include <algorithm>
#include <array>
#include <string>

#include "core/DspCommandPacket.h"
#include "resources/StringTable.h"
#include "core/DuplexKind.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/ShowMessage.h"

namespace {
namespace Text {
constexpr int kPresetOutOfRange = 2708;
} // namespace Text

enum PresetType { kSave = 0, kRecall = 1, kReset = 2 };

// By tag; the tags from the last one on share its name.
constexpr const char* kCategoryNames[] = {
    "NN",      "4G_FD",   "4G_TD", "NB_IoT", "5G_A", "5G_B", "5G_C_FD",  "5G_C_TD",
    "5G_D",    "5G_E",    "WiFi",  "GSM",    "UAV",  "BSCAN-FD", "BSCAN-TD",
};
constexpr size_t kLastCategory = std::size(kCategoryNames) - 1;

const char* CategoryName(uint8_t tag) { return kCategoryNames[std::min<size_t>(tag, kLastCategory)]; }

// The duplex kind a tag stands for: 1 FDD, 2 TDD, 0 either.
int CategoryDuplex(uint8_t tag)
{
    switch (tag) {
    case 1:
    case 13: return 1;
    case 2:
    case 14: return 2;
    default: return 0;
    }
}

// An entry holds kHz in 24 bits.
constexpr uint32_t kHighestStorableKhz = 0xFFFFFF;

} // namespace

uint32_t TestBase::SelectFrequencyPreset(int type)
{
    if (type == kReset) {
        channelTable_.LoadDefaults();
        MarkChannelTableDirty();
        return 0;
    }
    if (type != kSave && type != kRecall)
        return 0;

    constexpr size_t kEntries = FrequencyChannelTable::kEntries;
    std::array<std::string, kEntries> items;
    std::array<uint16_t, (kEntries + 15) / 16> recallable{};
    for (size_t i = 0; i < kEntries; ++i) {
        const uint32_t entry = channelTable_.entries[i];
        items[i] = CategoryName(FrequencyChannelTable::Tag(entry)) +
                   FormatText("\n%.3f", FrequencyChannelTable::Khz(entry) * 0.001);
        if (FrequencyChannelTable::Khz(entry) < FrequencyChannelTable::kEmptyEntry)
            recallable[i / 16] |= uint16_t(1u << (i % 16));
    }
    int choice = -1;
    Multi_SelectionDlg list(int(kEntries), items.data(), &choice, UiText("Make a selection, numbers are in MHz"), nullptr,
                            type == kRecall ? recallable.data() : nullptr, kSelection50Keys, 0, 0);
    if (list.DoModal() != IDOK || choice < 0 || size_t(choice) >= kEntries)
        return 0;
    uint32_t& entry = channelTable_.entries[size_t(choice)];

    if (type == kSave) {
        // The 100-Hz digit is not kept. A frequency beyond the entry's 24 bits would spill
        // into the tag: it is refused rather than stored as another frequency.
        const uint32_t kHz = OwnSettings().Get(Settings::kCenterFrequencyKhz);
        if (kHz > kHighestStorableKhz) {
            ShowMessage("", Text::kPresetOutOfRange);
            return 0;
        }
        entry = FrequencyChannelTable::Entry(presetCategory_, kHz);
        MarkChannelTableDirty();
        return 0;
    }

    const uint32_t kHz = FrequencyChannelTable::Khz(entry);
    if (kHz >= FrequencyChannelTable::kEmptyEntry)
        return 0;
    const int duplex = CategoryDuplex(FrequencyChannelTable::Tag(entry));
    if (duplex != 0 && (duplex == 2) != ModeIsTdd(*packet_))
        RequestDuplexSwitch(*packet_);
    return kHz;
}
