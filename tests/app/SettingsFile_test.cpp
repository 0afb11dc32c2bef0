#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "app/SettingsFile.h"
#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/app/UpgradeFiles.h"
#include "tests/support/TempDir.h"

namespace {
using Image = std::array<uint8_t, DefaultSettingsImage::kSize>;

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A valid image full of arbitrary bytes, written by the given variant.
std::vector<uint8_t> ValidFile(uint8_t variant, uint32_t seed = 7)
{
    std::vector<uint8_t> b(DefaultSettingsImage::kSize);
    std::mt19937 random(seed);
    for (auto& x : b)
        x = uint8_t(random());
    b[DefaultSettingsImage::kVariantOffset] = variant;
    WriteU16(&b[DefaultSettingsImage::kMagicOffset], DefaultSettingsImage::kMagic);
    uint32_t sum = 0;
    for (size_t i = 0; i < 186; ++i)
        sum += ReadU32(&b[4 * i]);
    WriteU32(&b[744], sum);
    return b;
}

Image Defaults(uint8_t variant)
{
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(variant);
    return g_defaultSettings.bytes;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { g_settingsLoaded = 0; }
    TempDir dir;
    std::string path = dir.File("defaultsettings.cfg");
};
} // namespace

TEST_F(SettingsFileTest, AcceptedFileIsTakenWithItsStateBitsCleared)
{
    std::vector<uint8_t> file = ValidFile(InstrumentVariant::kVka);
    Write(path, file);
    ASSERT_TRUE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str()));
    EXPECT_EQ(g_settingsLoaded, 1);
    const Image& image = g_defaultSettings.bytes;
    EXPECT_EQ(g_defaultSettings.Word(0), ReadU32(&file[0]) & ~0x78000000u);           // bits 27..30
    uint32_t w4 = ReadU32(&file[16]) & ~(0xFu | (1u << 17)); // bits 0..3, 17
    if (Settings::kEffectiveSpanCode.Extract(w4) > Settings::kHighestEffectiveSpanCode)
        w4 = Settings::kEffectiveSpanCode.Insert(w4, 0); // no setting takes it (the test below)
    EXPECT_EQ(g_defaultSettings.Word(4), w4);
    EXPECT_TRUE(std::equal(image.begin() + 4, image.begin() + 16, file.begin() + 4));
    EXPECT_TRUE(std::equal(image.begin() + 20, image.end(), file.begin() + 20));

    // A longer file (a later program's, with more after the image) is read for its
    // first 748 bytes.
    std::vector<uint8_t> longer = file;
    longer.resize(4 << 20, 0x5A);
    Write(path, longer);
    g_defaultSettings.bytes.fill(0xCC);
    ASSERT_TRUE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str()));
    EXPECT_TRUE(std::equal(image.begin() + 20, image.end(), file.begin() + 20));

    // The ultrasonic variant keeps w0 bits 27..30 and w4 bit 17.
    file = ValidFile(InstrumentVariant::kHxt);
    Write(path, file);
    ASSERT_TRUE(LoadSettingsFile(InstrumentVariant::kHxt, path.c_str()));
    EXPECT_EQ(g_defaultSettings.Word(0), ReadU32(&file[0]));
    EXPECT_EQ(g_defaultSettings.Word(4), ReadU32(&file[16]) & ~0xFu);
}

TEST_F(SettingsFileTest, UnacceptableFilesGiveTheVariantsDefaults)
{
    auto withSum = [](std::vector<uint8_t> b) {
        uint32_t sum = 0;
        for (size_t i = 0; i < 186; ++i)
            sum += ReadU32(&b[4 * i]);
        WriteU32(&b[744], sum);
        return b;
    };
    std::vector<uint8_t> wrongMagic = ValidFile(2);
    WriteU16(&wrongMagic[738], 9802);
    std::vector<uint8_t> wrongSum = ValidFile(2);
    wrongSum[100] ^= 1;
    const std::vector<uint8_t> valid = ValidFile(2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"186 words", std::vector<uint8_t>(valid.begin(), valid.begin() + 744)},
        {"truncated mid-word", std::vector<uint8_t>(valid.begin(), valid.begin() + 747)},
        {"empty", {}},
        {"wrong magic", withSum(wrongMagic)},
        {"wrong checksum", wrongSum},
        {"written by the ultrasonic variant", ValidFile(InstrumentVariant::kHxt)},
    };
    const Image defaults = Defaults(InstrumentVariant::kVka);
    for (const Case& c : cases) {
        Write(path, c.bytes);
        g_defaultSettings.bytes.fill(0xCC);
        EXPECT_FALSE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str())) << c.what;
        EXPECT_EQ(g_defaultSettings.bytes, defaults) << c.what;
        EXPECT_EQ(g_settingsLoaded, 0) << c.what;
    }
    EXPECT_FALSE(LoadSettingsFile(InstrumentVariant::kVka, dir.File("missing.cfg").c_str()));
    EXPECT_EQ(g_defaultSettings.bytes, defaults);
}

TEST_F(SettingsFileTest, SavedGainCodeIsAtMostSixty)
{
    struct Case {
        uint32_t stored, saved;
    } cases[] = {{61, 60}, {100, 60}, {127, 60}, {60, 60}, {5, 5}};
    for (const Case& c : cases) {
        Defaults(InstrumentVariant::kVka);
        CommonSettingsBlock t = g_defaultSettings.Template();
        t.Set(Settings::kAveragingCount, 0x1FF);
        t.Set(Settings::kDigitalGain, 0x1F);
        t.Set(Settings::kReceiverGainCode, c.stored);
        g_defaultSettings.SetTemplate(t);
        SaveSettingsFile(path.c_str());
        std::vector<uint8_t> file = Read(path);
        ASSERT_EQ(file.size(), 748u);
        uint32_t w0 = ReadU32(&file[0]);
        EXPECT_EQ((w0 >> 9) & 0x7F, c.saved) << c.stored;
        EXPECT_EQ(w0 & 0x1FF, 0x1FFu) << "neighbouring field changed";
        EXPECT_EQ((w0 >> 16) & 0x1F, 0x1Fu) << "neighbouring field changed";
        EXPECT_TRUE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str())) << "checksum after the clamp";
    }
}

// A stored effective span that no setting can take (above 100 %) would be sent with every
// start and echoed back, and every result refused: the analysers load the factory's 80 %
// in its place. The ultrasonic instrument keeps those bits (its transmitter's settings).
TEST_F(SettingsFileTest, StoredEffectiveSpanAboveTheFullBandIsTheFactorys)
{
    struct Case {
        uint8_t variant;
        uint32_t stored, loaded;
    } cases[] = {
        {InstrumentVariant::kVka, 0, 0},  {InstrumentVariant::kVka, 10, 10}, {InstrumentVariant::kVka, 11, 0},
        {InstrumentVariant::kVka, 15, 0}, {InstrumentVariant::kPeb, 7, 7},   {InstrumentVariant::kPeb, 12, 0},
        {InstrumentVariant::kHxt, 15, 15},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = ValidFile(c.variant);
        WriteU32(&file[16], Settings::kEffectiveSpanCode.Insert(ReadU32(&file[16]), c.stored));
        uint32_t sum = 0;
        for (size_t i = 0; i < 186; ++i)
            sum += ReadU32(&file[4 * i]);
        WriteU32(&file[744], sum);
        Write(path, file);
        ASSERT_TRUE(LoadSettingsFile(c.variant, path.c_str())) << int(c.variant) << " " << c.stored;
        EXPECT_EQ(g_defaultSettings.Template().Get(Settings::kEffectiveSpanCode), c.loaded)
            << int(c.variant) << " " << c.stored;
        // Nothing else of the word moves but the state bits a load clears (0..3, 17).
        const uint32_t others = ~(Settings::kEffectiveSpanCode.Mask() | 0xFu | (1u << 17));
        EXPECT_EQ(g_defaultSettings.Word(4) & others, ReadU32(&file[16]) & others);
    }
}

// Bytes that no reader names travel through a save and a load unchanged.
TEST_F(SettingsFileTest, RoundTripKeepsEveryByte)
{
    std::vector<uint8_t> file = ValidFile(InstrumentVariant::kPeb, 99);
    uint32_t w0 = ReadU32(&file[0]) & ~0x78000000u & ~(0x7Fu << 9); // what a load leaves, gain 0
    WriteU32(&file[0], w0);
    WriteU32(&file[16], Settings::kEffectiveSpanCode.Insert(ReadU32(&file[16]) & ~(0xFu | (1u << 17)), 5));
    file[DefaultSettingsImage::kLanguageOffset] = 1; // the language is saved as the program speaks it
    uint32_t sum = 0;
    for (size_t i = 0; i < 186; ++i)
        sum += ReadU32(&file[4 * i]);
    WriteU32(&file[744], sum);
    Write(path, file);
    ASSERT_TRUE(LoadSettingsFile(InstrumentVariant::kPeb, path.c_str()));
    std::string second = dir.File("second.cfg");
    SaveSettingsFile(second.c_str());
    EXPECT_EQ(Read(second), file);
}

// The interface language lives in byte 20: a save keeps the one the program speaks, a
// load (and the look before the instrument is known) speaks the file's; a byte that is
// neither 0 nor 1 is English, never an offset to other texts.
TEST_F(SettingsFileTest, TheLanguageTravelsInItsByte)
{
    auto withLanguage = [](uint8_t variant, uint8_t language) {
        std::vector<uint8_t> b = ValidFile(variant);
        b[DefaultSettingsImage::kLanguageOffset] = language;
        uint32_t sum = 0;
        for (size_t i = 0; i < 186; ++i)
            sum += ReadU32(&b[4 * i]);
        WriteU32(&b[744], sum);
        return b;
    };
    const struct {
        uint8_t byte, spoken;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {0x81, 0}, {0xFF, 0}};
    for (const auto& c : cases) {
        for (uint8_t before : {0, 1}) {
            Write(path, withLanguage(InstrumentVariant::kVka, c.byte));
            g_uiLanguage = before;
            TakeLanguageFromSettingsFile(path.c_str());
            EXPECT_EQ(g_uiLanguage.load(), c.spoken) << int(c.byte) << " before the instrument is known";
            g_uiLanguage = before;
            ASSERT_TRUE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str()));
            EXPECT_EQ(g_uiLanguage.load(), c.spoken) << int(c.byte);
        }
    }
    // Another instrument's file still says what the operator speaks at the start; its
    // settings are not taken, and the language stays.
    Write(path, withLanguage(InstrumentVariant::kHxt, 1));
    g_uiLanguage = 0;
    TakeLanguageFromSettingsFile(path.c_str());
    EXPECT_EQ(g_uiLanguage.load(), 1);
    EXPECT_FALSE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str()));
    EXPECT_EQ(g_uiLanguage.load(), 1);
    // No file, or one that is not whole: the language stays as it was.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{}, std::vector<uint8_t>(700, 1)}) {
        Write(path, bad);
        for (uint8_t before : {0, 1}) {
            g_uiLanguage = before;
            TakeLanguageFromSettingsFile(path.c_str());
            EXPECT_EQ(g_uiLanguage.load(), before);
            EXPECT_FALSE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str()));
            EXPECT_EQ(g_uiLanguage.load(), before);
        }
    }
    // The save writes the language spoken now, with a checksum that holds.
    for (uint8_t spoken : {1, 0}) {
        g_uiLanguage = spoken;
        ASSERT_TRUE(SaveSettingsFile(path.c_str()));
        EXPECT_EQ(Read(path)[DefaultSettingsImage::kLanguageOffset], spoken);
        g_uiLanguage = 1 - spoken;
        ASSERT_TRUE(LoadSettingsFile(InstrumentVariant::kVka, path.c_str()));
        EXPECT_EQ(g_uiLanguage.load(), spoken);
    }
    g_uiLanguage = 0;
}

// A save that cannot be made whole (a full disk, a folder that cannot be made) leaves
// the file as it was, with nothing beside it; a missing folder is made.
TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFile)
{
    const std::vector<uint8_t> old = ValidFile(InstrumentVariant::kVka);
    Write(path, old);
    Defaults(InstrumentVariant::kVka);
    for (size_t room : {size_t(0), size_t(100), size_t(747)}) {
        upgrade_test::FailingDisk full(dir.Path().string(), room);
        EXPECT_FALSE(SaveSettingsFile(path.c_str())) << room;
        EXPECT_EQ(Read(path), old) << room;
        EXPECT_FALSE(std::filesystem::exists(path + ".part")) << room;
    }
    Write(dir.File("blocked"), {1, 2, 3}); // a file where the folder would go
    EXPECT_FALSE(SaveSettingsFile(dir.File("blocked/defaultsettings.cfg").c_str()));
    ASSERT_TRUE(SaveSettingsFile(dir.File("cfg/defaultsettings.cfg").c_str()));
    EXPECT_EQ(Read(dir.File("cfg/defaultsettings.cfg")).size(), 748u);
}

TEST(SettingsDefaults, FactoryValuesOfTheRfVariant)
{
    Image b = Defaults(InstrumentVariant::kVka);
    CommonSettingsBlock t = g_defaultSettings.Template();
    EXPECT_EQ(t.Get(Settings::kCenterFrequencyKhz), 875000u);
    EXPECT_EQ(t.Get(Settings::kAveragingCount), 1u);
    EXPECT_EQ(t.Get(Settings::kVkaFamilyBits), 0u);
    EXPECT_EQ(ReadU32(&b[24]), 0x40000001u); // span index 1, RBW code 4
    EXPECT_EQ(ReadU16(&b[738]), 9803);
    EXPECT_EQ(b[22], 3);                     // NR 30 kHz list first
    const uint8_t* nr30 = &b[476 + 3 * 64];
    EXPECT_EQ(nr30[22], 3);
    EXPECT_EQ(ReadU32(nr30 + 24), 2524950u);
    EXPECT_EQ(ReadU32(nr30 + 28), 3408960u);
    EXPECT_EQ(ReadU32(nr30 + 32), 3509760u);
    EXPECT_EQ(ReadU32(&b[476 + 24]), 1850000u);
    EXPECT_EQ(ReadU32(&b[476 + 28]), 1870000u);
    EXPECT_EQ(ReadU32(&b[476 + 2 * 64 + 24]), 763250u);
    EXPECT_EQ(ReadU32(&b[476 + 2 * 64 + 28]), 873750u);
}
