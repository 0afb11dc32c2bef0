/*
 * Checks how TestBase::SaveModeSettings writes a mode's setup into the global default settings
 * image and what StoredModeSettings reads back from it. Each case fills the image with 0xEE, sets
 * a template gain offset of 64, saves a counting byte pattern and lists the offsets that changed.
 * The tables pin down each variant and mode's slot offset and length, the span fallback, the
 * per-technology channel lists, the template reset and the ultrasonic defaults.
 */
#include <gtest/gtest.h>

#include "core/DefaultSettingsImage.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "platform/ByteOrder.h"

namespace {
// Bytes count up from the seed and wrap at 256, so a write landing at a shifted offset shows up as
// wrong values.
std::vector<uint8_t> SetupBytes(uint8_t seed)
{
    std::vector<uint8_t> s(128);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = uint8_t(seed + i);
    return s;
}

// Which bytes of the image a store changed.
std::vector<size_t> ChangedBytes(const DefaultSettingsImage& before)
{
    std::vector<size_t> changed;
    for (size_t i = 0; i < DefaultSettingsImage::kSize; ++i)
        if (g_defaultSettings.bytes[i] != before.bytes[i])
            changed.push_back(i);
    return changed;
}

class ModeSettingsStore : public ::testing::Test {
protected:
    // The table tests call SetUp again for every case, so each case starts from the same image.
    void SetUp() override
    {
        g_defaultSettings.bytes.fill(0xEE);
        CommonSettingsBlock t = g_defaultSettings.Template();
        t.Set(Settings::kGainOffsetCode, 64); // as the RF variants keep it
        g_defaultSettings.SetTemplate(t);
    }
};

// Each row gives variant, mode, slot offset and slot length. Rows of length 0 (mode 8, mode 16 and
// mode 255) must change no byte and read back an empty vector.
TEST_F(ModeSettingsStore, EachModeWritesOnlyItsSlot)
{
    struct Case {
        uint8_t variant, mode;
        size_t offset, length;
    } cases[] = {
        {1, 0, 44, 20},   {1, 1, 84, 12},   {1, 2, 116, 12},  {1, 3, 188, 16},  {1, 4, 260, 16},
        {1, 5, 224, 16},  {1, 6, 148, 20},  {1, 7, 276, 40},  {2, 1, 64, 20},   {2, 2, 96, 20},
        {3, 3, 128, 20},  {2, 4, 168, 20},  {2, 5, 204, 20},  {2, 6, 240, 20},  {2, 7, 316, 32},
        {2, 8, 348, 12},  {2, 9, 360, 12},  {2, 10, 372, 4},  {2, 11, 376, 4},  {2, 13, 380, 12},
        {2, 14, 392, 20}, {3, 15, 412, 64}, {1, 8, 0, 0},     {2, 16, 0, 0},    {3, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        const DefaultSettingsImage before = g_defaultSettings;
        const std::vector<uint8_t> setup = SetupBytes(c.mode);
        TestBase::SaveModeSettings(c.variant, c.mode, setup);
        const std::vector<size_t> changed = ChangedBytes(before);
        ASSERT_EQ(changed.size(), c.length) << int(c.variant) << "/" << int(c.mode);
        for (size_t i = 0; i < c.length; ++i)
            EXPECT_EQ(g_defaultSettings.bytes[c.offset + i], setup[i]) << int(c.variant) << "/" << int(c.mode);
        // The next start of the mode reads back what was stored, and nothing else.
        EXPECT_EQ(TestBase::StoredModeSettings(c.variant, c.mode),
                  std::vector<uint8_t>(setup.begin(), setup.begin() + long(c.length)))
            << int(c.variant) << "/" << int(c.mode);
    }
}

// The first setup word becomes image word 6, and the next 16 bytes go unchanged to offset 28. Per
// the rows, span indexes 12 and 10 in the low bits become index 1 and the top nibble becomes 4,
// while 9 and 0x7FFFFFF0 pass through.
TEST_F(ModeSettingsStore, SpanTheNextStartCannotOfferFallsBackToTheFactorySpan)
{
    struct Case {
        uint32_t stored, saved;
    } cases[] = {
        {0x3ABCDE0C, 0x4ABCDE01}, // span index 12: index 1, RBW code 4, the rest kept
        {0x2000000A, 0x40000001},
        {0x20000009, 0x20000009}, // index 9 is offered
        {0x7FFFFFF0, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        // WriteU32 overwrites only the first four bytes, so the 16 bytes compared at offset 28 are
        // still the counting pattern.
        std::vector<uint8_t> setup = SetupBytes(1);
        WriteU32(setup.data(), c.stored);
        TestBase::SaveModeSettings(InstrumentVariant::kVka, 0, setup);
        EXPECT_EQ(g_defaultSettings.Word(6), c.saved) << std::hex << c.stored;
        EXPECT_TRUE(std::equal(setup.begin() + 4, setup.begin() + 20, g_defaultSettings.bytes.begin() + 28));
    }
}

// The channel scan keeps one latest list per technology; the technology byte comes from
// the instrument, and one the image has no list for must not write anywhere.
TEST_F(ModeSettingsStore, ChannelListsByTechnologyAndNothingForAnUnknownTechnology)
{
    // The technology byte sits at setup offset 20. For technologies 0 to 3 the 64 bytes land at
    // 476 + 64 × t (technology 2 at 604), and image byte 22 records the technology, so reading
    // mode 12 back returns the list just stored.
    for (uint8_t t = 0; t < 4; ++t) {
        SetUp();
        std::vector<uint8_t> setup = SetupBytes(t);
        setup[20] = t;
        TestBase::SaveModeSettings(InstrumentVariant::kVka, 12, setup);
        EXPECT_TRUE(std::equal(setup.begin(), setup.begin() + 64, g_defaultSettings.bytes.begin() + 476 + 64 * t));
        EXPECT_EQ(g_defaultSettings.bytes[22], t);
        EXPECT_EQ(TestBase::StoredModeSettings(InstrumentVariant::kVka, 12),
                  std::vector<uint8_t>(setup.begin(), setup.begin() + 64));
    }
    // The PEB variant with technologies 4, 5, 11 and 255 must leave the image untouched.
    for (uint8_t t : {4, 5, 11, 255}) {
        SetUp();
        const DefaultSettingsImage before = g_defaultSettings;
        std::vector<uint8_t> setup = SetupBytes(t);
        setup[20] = t;
        TestBase::SaveModeSettings(InstrumentVariant::kPeb, 12, setup);
        EXPECT_TRUE(ChangedBytes(before).empty()) << int(t);
    }
    // A setup shorter than the slot stores nothing either.
    SetUp();
    const DefaultSettingsImage before = g_defaultSettings;
    const std::vector<uint8_t> shortSetup(12, 0x55);
    // Modes 12 and 15 both have 64-byte slots, and a 12-byte setup stores nothing in either.
    TestBase::SaveModeSettings(InstrumentVariant::kVka, 12, shortSetup);
    TestBase::SaveModeSettings(InstrumentVariant::kVka, 15, shortSetup);
    EXPECT_TRUE(ChangedBytes(before).empty());
}

// Even a save for mode 99, which is not in the slot table, resets the template's gain offset to
// 64. The 0x7F0 mask shows the code occupies bits 4 to 10 of template word 3, and every other bit
// of that word must be kept.
TEST_F(ModeSettingsStore, RfVariantsResetTheTemplatesGainOffset)
{
    CommonSettingsBlock t = g_defaultSettings.Template();
    t.Set(Settings::kGainOffsetCode, 0x7F);
    g_defaultSettings.SetTemplate(t);
    TestBase::SaveModeSettings(InstrumentVariant::kVka, 99, SetupBytes(0));
    EXPECT_EQ(g_defaultSettings.Template().Get(Settings::kGainOffsetCode), 64u);
    EXPECT_EQ(g_defaultSettings.Template().w[3] & ~0x7F0u, t.w[3] & ~0x7F0u);
}

// HXT defaults are written into a cleared image, so every checked value comes from
// InitDspSettingsDefaults itself.
TEST(SettingsDefaults, UltrasonicVariantsStartingValues)
{
    g_defaultSettings.Clear();
    InitDspSettingsDefaults(InstrumentVariant::kHxt);
    EXPECT_EQ(g_defaultSettings.U16(DefaultSettingsImage::kWaveSpeedOffset), 5893);
    EXPECT_EQ(g_defaultSettings.U16(DefaultSettingsImage::kMagicOffset), 9803);
    EXPECT_EQ(g_defaultSettings.bytes[21], 1);
    // The pulse-echo test: compression, centre kHz, time span, and the time scale.
    EXPECT_EQ(g_defaultSettings.bytes[85], 2);
    EXPECT_EQ(g_defaultSettings.U16(86), 5000);
    EXPECT_EQ(g_defaultSettings.U16(90), 100);
    EXPECT_EQ(g_defaultSettings.U16(92), 1000);
    EXPECT_EQ(g_defaultSettings.U16(94), 100);
    // The capacitor test: half span 5000 kHz, R 10, F 125, e 3, first point 3, points.
    EXPECT_EQ(g_defaultSettings.U16(148), 5000);
    // Word 38 (byte 152) packs R, F and e into its low three bytes: 10, 125 shifted by 8 and 3
    // shifted by 16.
    EXPECT_EQ(g_defaultSettings.Word(152 / 4), 10u | 125u << 8 | 3u << 16);
    EXPECT_EQ(g_defaultSettings.bytes[159], 3);
    EXPECT_EQ(g_defaultSettings.U16(166), 2000);
}
} // namespace
