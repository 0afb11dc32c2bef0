#include "app/SettingsFile.h"

#include <cstdio>

#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"
#include "resources/UiGlobals.h"

namespace {
// The highest receiver gain code the file keeps (0 dB).
constexpr uint32_t kGainCodeMax = 60;

// Reads the image's words from the start of the file; a shorter file is not one the
// program wrote. What follows them (a later program's additions) is not read.
bool ReadWholeImage(const char* name, DefaultSettingsImage& image)
{
    std::FILE* f = OpenFile(name, "rb");
    if (f == nullptr)
        return false;
    size_t words = std::fread(image.bytes.data(), 4, DefaultSettingsImage::kWords, f);
    std::fclose(f);
    return words == DefaultSettingsImage::kWords;
}

bool Whole(const DefaultSettingsImage& image)
{
    return image.U16(DefaultSettingsImage::kMagicOffset) == DefaultSettingsImage::kMagic &&
           image.ComputeChecksum() == image.Word(DefaultSettingsImage::kWords - 1);
}

bool Acceptable(const DefaultSettingsImage& image, unsigned variant)
{
    return Whole(image) && image.bytes[DefaultSettingsImage::kVariantOffset] == variant;
}

// The language byte as the string table can use it: 1 is Chinese, anything else (a
// file from elsewhere, a damaged byte under a good checksum) English, never an offset
// into another text's ids.
uint8_t LanguageOf(const DefaultSettingsImage& image)
{
    return image.bytes[DefaultSettingsImage::kLanguageOffset] == 1 ? 1 : 0;
}
} // namespace

void TakeLanguageFromSettingsFile(const char* name)
{
    DefaultSettingsImage image;
    if (ReadWholeImage(name, image) && Whole(image))
        g_uiLanguage = LanguageOf(image);
}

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
    g_uiLanguage = LanguageOf(image);
    CommonSettingsBlock t = image.Template();
    t.Set(Settings::kReferenceState, 0);
    if (variant == InstrumentVariant::kVka || variant == InstrumentVariant::kPeb) {
        t.Set(Settings::kVkaFamilyBits, 0);
        t.w[4] &= ~(1u << 17);
        // An effective span no setting can take would come back in every echo, and every
        // result would be refused: the run starts at the factory's 80 percent instead.
        if (t.Get(Settings::kEffectiveSpanCode) > Settings::kHighestEffectiveSpanCode)
            t.Set(Settings::kEffectiveSpanCode, 0);
    }
    image.SetTemplate(t);
    return true;
}

bool SaveSettingsFile(const char* name)
{
    DefaultSettingsImage& image = g_defaultSettings;
    CommonSettingsBlock t = image.Template();
    if (t.Get(Settings::kReceiverGainCode) > kGainCodeMax) {
        t.Set(Settings::kReceiverGainCode, kGainCodeMax);
        image.SetTemplate(t);
    }
    image.bytes[DefaultSettingsImage::kLanguageOffset] = g_uiLanguage.load() == 1 ? 1 : 0;
    image.SetWord(DefaultSettingsImage::kWords - 1, image.ComputeChecksum());
    // Replaced whole: a crash or a full disk while saving leaves the last good file.
    return ReplaceFileWhole(name, image.bytes.data(), image.bytes.size());
}
