// Each mode's last setup lives in its own slot of the settings image, so that the next
// start of that mode (and the next run, through the settings file) resumes with it.
#include <algorithm>

#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "core/TestBase.h"
#include "platform/ByteOrder.h"

namespace {
struct Slot {
    uint16_t offset;
    uint16_t length;
};

constexpr Slot kHxtSlots[] = {
    {44, 20}, {84, 12}, {116, 12}, {188, 16}, {260, 16}, {224, 16}, {148, 20}, {276, 40},
};
constexpr Slot kRfSlots[] = {
    {24, 20},  {64, 20},  {96, 20},  {128, 20}, {168, 20}, {204, 20}, {240, 20}, {316, 32},
    {348, 12}, {360, 12}, {372, 4},  {376, 4},  {0, 64} /* by technology */, {380, 12}, {392, 20}, {412, 64},
};
constexpr uint8_t kChannelScanMode = 12;
constexpr size_t kSetupTechnologyOffset = 20;

void Store(const Slot& slot, std::span<const uint8_t> setup)
{
    if (setup.size() < slot.length)
        return;
    std::copy_n(setup.begin(), slot.length, g_defaultSettings.bytes.begin() + slot.offset);
}
} // namespace

void TestBase::SaveModeSettings(uint8_t variant, uint8_t modeId, std::span<const uint8_t> setup)
{
    DefaultSettingsImage& image = g_defaultSettings;
    if (variant < InstrumentVariant::kVka) {
        if (modeId < std::size(kHxtSlots))
            Store(kHxtSlots[modeId], setup);
        return;
    }

    CommonSettingsBlock t = image.Template();
    t.Set(Settings::kGainOffsetCode, 64);
    image.SetTemplate(t);

    if (modeId >= std::size(kRfSlots))
        return;
    if (modeId == kChannelScanMode) {
        // One latest channel list per technology; a technology the image has no list for
        // (the byte comes from the instrument) stores nothing.
        if (setup.size() < DefaultSettingsImage::kChannelListSize)
            return;
        const uint8_t technology = setup[kSetupTechnologyOffset];
        if (technology >= DefaultSettingsImage::kChannelListCount)
            return;
        const Slot slot{uint16_t(DefaultSettingsImage::kLatestChannelListsOffset +
                                 DefaultSettingsImage::kChannelListSize * technology),
                        uint16_t(DefaultSettingsImage::kChannelListSize)};
        Store(slot, setup);
        image.bytes[DefaultSettingsImage::kTechnologyOffset] = technology;
        return;
    }
    Store(kRfSlots[modeId], setup);
    if (modeId == 0 && setup.size() >= 4) {
        // A span the next start could not offer falls back to the factory span.
        const size_t first = DefaultSettingsImage::kSpectrumSettingsOffset / 4;
        uint32_t w = image.Word(first);
        if (SpectrumSetup::kSpanIndex.Extract(w) > SpectrumSetup::kMaxStoredSpanIndex) {
            w = SpectrumSetup::kRbwCode.Insert(w, 4);
            w = SpectrumSetup::kSpanIndex.Insert(w, 1);
            image.SetWord(first, w);
        }
    }
}

std::vector<uint8_t> TestBase::StoredModeSettings(uint8_t variant, uint8_t modeId)
{
    const DefaultSettingsImage& image = g_defaultSettings;
    Slot slot{0, 0};
    if (variant < InstrumentVariant::kVka) {
        if (modeId < std::size(kHxtSlots))
            slot = kHxtSlots[modeId];
    } else if (modeId == kChannelScanMode) {
        const uint8_t technology = image.bytes[DefaultSettingsImage::kTechnologyOffset];
        if (technology < DefaultSettingsImage::kChannelListCount)
            slot = {uint16_t(DefaultSettingsImage::kLatestChannelListsOffset +
                             DefaultSettingsImage::kChannelListSize * technology),
                    uint16_t(DefaultSettingsImage::kChannelListSize)};
    } else if (modeId < std::size(kRfSlots)) {
        slot = kRfSlots[modeId];
    }
    return {image.bytes.begin() + slot.offset, image.bytes.begin() + slot.offset + slot.length};
}
