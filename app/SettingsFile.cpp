#include "app/SettingsFile.h"

#include <cstdio>

#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "platform/Paths.h"

namespace {
// The highest receiver gain code the file keeps (0 dB).
constexpr uint32_t kGainCodeMax = 60;

// Reads exactly one image; a shorter or a longer file is not one the program wrote.
bool ReadWholeImage(const char* name, DefaultSettingsImage& image)
{
    std::FILE* f = OpenFile(name, "rb");
    if (f == nullptr)
        return false;
    size_t words = std::fread(image.bytes.data(), 4, DefaultSettingsImage::kWords, f);
    bool atEnd = std::fgetc(f) == EOF;
    std::fclose(f);
    return words == DefaultSettingsImage::kWords && atEnd;
}

bool Acceptable(const DefaultSettingsImage& image, unsigned variant)
{
    return image.U16(DefaultSettingsImage::kMagicOffset) == DefaultSettingsImage::kMagic &&
           image.ComputeChecksum() == image.Word(DefaultSettingsImage::kWords - 1) &&
           image.bytes[DefaultSettingsImage::kVariantOffset] == variant;
}
} // namespace

bool LoadSettingsFile(unsigned variant, const char* name)
{
    DefaultSettingsImage& image = g_defaultSettings;
    image.Clear();
    if (!ReadWholeImage(name, image) || !Acceptable(image, variant)) {
        image.Clear();
        InitDspSettingsDefaults(uint8_t(variant));
        return false;
    }
    g_settingsLoaded = 1;
    CommonSettingsBlock t = image.Template();
    t.Set(Settings::kReferenceState, 0);
    if (variant == InstrumentVariant::kVka || variant == InstrumentVariant::kPeb) {
        t.Set(Settings::kVkaFamilyBits, 0);
        t.w[4] &= ~(1u << 17);
    }
    image.SetTemplate(t);
    return true;
}

void SaveSettingsFile(const char* name)
{
    DefaultSettingsImage& image = g_defaultSettings;
    CommonSettingsBlock t = image.Template();
    if (t.Get(Settings::kReceiverGainCode) > kGainCodeMax) {
        t.Set(Settings::kReceiverGainCode, kGainCodeMax);
        image.SetTemplate(t);
    }
    image.SetWord(DefaultSettingsImage::kWords - 1, image.ComputeChecksum());
    std::FILE* f = OpenFile(name, "wb");
    if (f == nullptr)
        return;
    std::fwrite(image.bytes.data(), 4, DefaultSettingsImage::kWords, f);
    std::fflush(f);
    std::fclose(f);
}
