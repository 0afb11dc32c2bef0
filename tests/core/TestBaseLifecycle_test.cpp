/*
 * Covers what a mode does when it is built and when it is destroyed, through ProbeMode over one
 * packet and window in a fresh working folder. Construction copies the default-settings template
 * into the packet, patching it by variant only while the template is not marked loaded. It also
 * clears queued commands and the argument, and reads the channel table from cfg/vkafreqchs.cfg or
 * from its defaults. Destruction stores the template, the variant and the setup slot back into
 * g_defaultSettings, and it writes the table file when the table was marked dirty.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

#include "core/CommandCode.h"
#include "core/FrequencyChannelTable.h"
#include "core/InstrumentVariant.h"
#include "platform/ByteOrder.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {
// Bytes are written as given, so a test can hand the mode a file of any length, including an empty
// one.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A missing file reads as an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Four bytes per entry through WriteU32, in entry order; for the 150 entries this gives the
// 600-byte layout the mode's file is compared against.
std::vector<uint8_t> TableBytes(const FrequencyChannelTable& t)
{
    std::vector<uint8_t> b(4 * FrequencyChannelTable::kEntries);
    for (size_t i = 0; i < FrequencyChannelTable::kEntries; ++i)
        WriteU32(&b[4 * i], t.entries[i]);
    return b;
}

class TestBaseLifecycle : public ::testing::Test {
protected:
    std::unique_ptr<ProbeMode> Make(uint8_t variant)
    {
        return std::make_unique<ProbeMode>(&window, &packet, variant, nullptr);
    }
    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    // This is the table file the mode reads and writes, relative to the test's working folder.
    std::string tableFile = dir.File("cfg/vkafreqchs.cfg");
    DspCommandPacket packet;
    RecordingMainWindow window;
};

// The template as a mode starts from it: patched by variant once per run, then copied
// into the packet and normalised, whatever bits the stored template had.
TEST_F(TestBaseLifecycle, ModeStartsFromThePatchedAndNormalisedTemplate)
{
    struct Case {
        uint8_t variant;
        uint32_t w0, w1, w2, w3, w4;
    } cases[] = {
        // Every bit set in the stored template.
        // Gain code 60, digital gain 4, averaging 1, TX gain 18; the 100-Hz digit cleared.
        {InstrumentVariant::kHxt, 0x92047801, 0x0FFFFFFF, 0xFFFFFFFF, 0xBFFFF40F, 0xFFFEFFF0},
        // Gain code 60, digital gain 4, averaging 1; centre 875000 kHz.
        {InstrumentVariant::kVka, 0xFA047801, 0x000D59F8, 0xFFFFFFFF, 0xBFFFF40F, 0xFFFEFFF0},
        {InstrumentVariant::kPeb, 0xFA047801, 0x000D59F8, 0xFFFFFFFF, 0xBFFFF40F, 0xFFFEFFF0},
    };
    for (const Case& c : cases) {
        StartFreshRun(c.variant);
        // With an all-ones template, any bit the expected words show cleared was forced by
        // construction.
        g_defaultSettings.SetTemplate(CommonSettingsBlock{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}});
        // An argument and byte 109 are set before construction to show that the new mode clears
        // both.
        packet.SetU32(DspCommandPacket::kArgumentOffset, 77);
        packet.SetByte(109, 5);
        g_redrawRequest = 1;
        auto mode = Make(c.variant);
        const CommonSettingsBlock s = packet.Settings();
        // 0x000D59F8 in w1 is 875000, the centre the RF variants get; the ultrasonic w1 keeps
        // every bit but its top four.
        EXPECT_EQ(s.w[0], c.w0) << int(c.variant);
        EXPECT_EQ(s.w[1], c.w1) << int(c.variant);
        EXPECT_EQ(s.w[2], c.w2) << int(c.variant);
        EXPECT_EQ(s.w[3], c.w3) << int(c.variant);
        EXPECT_EQ(s.w[4], c.w4) << int(c.variant);
        EXPECT_EQ(packet.Argument(), 0u);
        EXPECT_EQ(packet.Byte(109), 0);
        // Construction leaves a redraw request of 254 and marks the template loaded, which is what
        // keeps the next test's template from being patched.
        EXPECT_EQ(g_redrawRequest.load(), 254);
        EXPECT_EQ(g_settingsLoaded, 1);
    }
}

// Commands queued while no run was under way to send them (a key of the mode before, an
// item of the More menu) belong to that time: a new mode starts with none of them, and
// none goes out later with the argument the new mode clears.
TEST_F(TestBaseLifecycle, CommandsNoRunSentAreForgottenByANewMode)
{
    StartFreshRun(InstrumentVariant::kVka);
    // The first command takes the free packet and the second waits in the queue; the new mode
    // drops both.
    packet.QueueCommand(CommandCode::kAveraging, 50);              // into the free packet
    packet.QueueCommandWithFields(CommandCode::kReplay, 0, {{96, 4}}); // waiting behind it
    ASSERT_EQ(packet.Code(), CommandCode::kAveraging);
    auto mode = Make(InstrumentVariant::kVka);
    EXPECT_EQ(packet.Code(), 0);
    EXPECT_EQ(packet.WaitingCommands(), 0u);
    EXPECT_FALSE(packet.TakeWaitingCommand());
    EXPECT_EQ(packet.Argument(), 0u);
}

TEST_F(TestBaseLifecycle, LoadedTemplateIsNotPatchedAgain)
{
    StartFreshRun(InstrumentVariant::kVka);
    CommonSettingsBlock stored = g_defaultSettings.Template();
    stored.Set(Settings::kCenterFrequencyKhz, 2412000);
    stored.Set(Settings::kReceiverGainCode, 50);
    g_defaultSettings.SetTemplate(stored);
    // With the template marked loaded, the constructor copies it unchanged: the 2412000 kHz centre
    // and gain code 50 survive, where a patch would set gain code 60 and centre 875000.
    g_settingsLoaded = 1;
    auto mode = Make(InstrumentVariant::kVka);
    EXPECT_EQ(packet.Setting(Settings::kCenterFrequencyKhz), 2412000u);
    EXPECT_EQ(packet.Setting(Settings::kReceiverGainCode), 50u);
}

// Leaving a mode keeps its settings for the next start: the template, the variant and
// the mode's setup slot.
TEST_F(TestBaseLifecycle, DestructionStoresTemplateAndModeSetup)
{
    StartFreshRun(InstrumentVariant::kVka);
    auto mode = Make(InstrumentVariant::kVka);
    packet.SetSetting(Settings::kCenterFrequencyKhz, 1800000);
    packet.SetModeId(1);
    for (size_t i = 0; i < 20; ++i)
        packet.SetByte(24 + i, uint8_t(0x40 + i));
    // Magic and variant are zeroed first, so the checks below pass only if Destroy writes them:
    // 9803, and 2, the value the suite names Vka.
    g_defaultSettings.SetU16(DefaultSettingsImage::kMagicOffset, 0);
    g_defaultSettings.bytes[DefaultSettingsImage::kVariantOffset] = 0;
    mode->Destroy();
    mode.release();

    EXPECT_EQ(g_defaultSettings.U16(DefaultSettingsImage::kMagicOffset), 9803);
    EXPECT_EQ(g_defaultSettings.bytes[21], 2);
    CommonSettingsBlock t = packet.Settings();
    // The stored template is the packet's settings with the gain-offset code set to 64.
    t.Set(Settings::kGainOffsetCode, 64);
    EXPECT_EQ(g_defaultSettings.Template(), t);
    // The setup slot: packet bytes 24 to 43 land in image bytes 64 to 83.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(g_defaultSettings.bytes[64 + i], 0x40 + i) << i;
}

TEST_F(TestBaseLifecycle, ChannelTableFileOrItsDefaults)
{
    FrequencyChannelTable defaults;
    defaults.LoadDefaults();
    // Default entries pack a one-byte code above a kHz value; entries 16 and 149 hold 8000000 with
    // no code.
    EXPECT_EQ(defaults.entries[0], (4u << 24) | 763250);
    EXPECT_EQ(defaults.entries[9], (7u << 24) | 3851040);
    EXPECT_EQ(defaults.entries[15], (1u << 24) | 2120000);
    EXPECT_EQ(defaults.entries[16], 8000000u);
    EXPECT_EQ(defaults.entries[61], (0x0Au << 24) | 2467000);
    EXPECT_EQ(defaults.entries[78], (0x0Au << 24) | 5745000);
    EXPECT_EQ(defaults.entries[94], (0x0Cu << 24) | 5760000);
    EXPECT_EQ(defaults.entries[149], 8000000u);

    FrequencyChannelTable custom;
    for (size_t i = 0; i < FrequencyChannelTable::kEntries; ++i)
        custom.entries[i] = FrequencyChannelTable::Entry(uint8_t(i % 13), uint32_t(100000 + i));
    const std::vector<uint8_t> whole = TableBytes(custom);
    // A file cut short keeps the presets it holds whole; the defaults fill the rest.
    auto firstOf = [&](size_t kept) {
        FrequencyChannelTable t = defaults;
        std::copy_n(custom.entries.begin(), kept, t.entries.begin());
        return t;
    };
    // A 599-byte file holds 149 whole four-byte entries and a 301-byte file holds 75; the partial
    // last entry is dropped.
    const FrequencyChannelTable all149 = firstOf(149), first75 = firstOf(75);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool present;
        const FrequencyChannelTable& expected;
    } cases[] = {
        {"whole file", whole, true, custom},
        {"599 bytes", std::vector<uint8_t>(whole.begin(), whole.end() - 1), true, all149},
        {"301 bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 301), true, first75},
        {"empty", {}, true, defaults},
        {"missing", {}, false, defaults},
    };
    for (const Case& c : cases) {
        // Each case starts without the file and with a fresh run, so nothing left by the previous
        // case is read.
        std::filesystem::remove(tableFile);
        if (c.present)
            WriteFile(tableFile, c.bytes);
        StartFreshRun(InstrumentVariant::kVka);
        auto mode = Make(InstrumentVariant::kVka);
        EXPECT_EQ(mode->ChannelTable().entries, c.expected.entries) << c.what;
        mode.reset();
        // Destruction writes no table that was not changed, so a missing file stays missing.
        EXPECT_EQ(std::filesystem::exists(tableFile), c.present) << c.what << ": written without a change";
    }
}

TEST_F(TestBaseLifecycle, ChangedChannelTableIsWrittenAtTheEnd)
{
    StartFreshRun(InstrumentVariant::kVka);
    auto mode = Make(InstrumentVariant::kVka);
    mode->ChannelTable().entries[20] = FrequencyChannelTable::Entry(2, 1842500);
    // Only a table marked dirty is written when the mode goes; the file then matches TableBytes,
    // and the next mode reads entry 20 back.
    mode->MarkChannelTableDirty();
    const std::vector<uint8_t> expected = TableBytes(mode->ChannelTable());
    mode.reset();
    EXPECT_EQ(ReadFile(tableFile), expected);
    auto next = Make(InstrumentVariant::kVka);
    EXPECT_EQ(next->ChannelTable().entries[20], FrequencyChannelTable::Entry(2, 1842500));
}

TEST_F(TestBaseLifecycle, CaptionsOfTheKeysWithoutOwnHandlers)
{
    StartFreshRun(InstrumentVariant::kVka);
    auto mode = Make(InstrumentVariant::kVka);
    EXPECT_EQ(mode->GetSoftKeyText(118), "N/A");
    EXPECT_EQ(mode->GetSoftKeyText(119), "N/A");
    EXPECT_EQ(mode->GetSoftKeyText(115), " ");
    EXPECT_EQ(mode->GetSoftKeyText(116), " ");
    EXPECT_EQ(mode->GetSoftKeyText(120), "MODE");
    EXPECT_EQ(mode->GetSoftKeyText(121), "");
    std::array<int32_t, 6> markers{1, 2, 3, 4, 5, 6};
    mode->InitMarkerSet(markers);
    EXPECT_EQ(markers, (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));
}
} // namespace
