/*
 * Checks what the tool keys of a probe mode do: key 112 opens an action list whose items and
 * enabled flags depend on the instrument description, the packet's settings, the window type and
 * pause state. Each choice then queues one command on the packet, fills the screen-capture request
 * for the main window, or updates the global capture record. The fixture answers the mode through
 * hooks in g_toolKeyHooks that read its own fields and log every output-folder request, while
 * DialogScript plays the dialog steps a case lists. Start runs before each key press, so every
 * case begins from a fresh run with no command queued.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/ToolKeyHooks.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/KeyPress.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Values written into the device info block; the defaults are 1000 IQ pairs at 20 MHz with divisor
// 1, no directional antenna and 10 blocks a second.
struct Instrument {
    uint8_t rateMhz = 20, divisor = 1, antennaFlag = 0, blockRate = 10;
    uint32_t pairs = 1000;
};

// Arguments of one output-folder request; countWanted records whether the caller asked for the
// free room.
struct FolderCall {
    uint32_t unitBytes;
    uint8_t flags;
    bool countWanted;
};

class ToolKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        SetInstrument({});
        // The hooks capture this, so the fields below steer their answers; the free room is
        // written only when a pointer is given, and every call is logged either way.
        g_toolKeyHooks.getOutputFolder = [this](uint32_t unit, uint8_t flags, uint32_t* freeUnits) {
            folderCalls.push_back({unit, flags, freeUnits != nullptr});
            if (freeUnits)
                *freeUnits = freeBlocks;
            return folder;
        };
        g_toolKeyHooks.isPaused = [this] { return paused; };
        g_toolKeyHooks.guiType = [this] { return guiType; };
    }
    void TearDown() override
    {
        // The mode writes these globals, so they are reset here for the next test to start from
        // defaults.
        g_toolKeyHooks = {};
        g_screenCaptureRequest = {};
        g_captureRecord = {};
        g_deviceInfo.Set(DeviceInfoBlock{});
        g_iqBlockSize = 0;
    }
    static void SetInstrument(const Instrument& i)
    {
        DeviceInfoBlock block;
        block.bytes[DeviceInfoBlock::kIqSampleRateMhzOffset] = i.rateMhz;
        block.bytes[DeviceInfoBlock::kIqSampleRateDivisorOffset] = i.divisor;
        block.bytes[DeviceInfoBlock::kDirectionalAntennaOffset] = i.antennaFlag;
        block.bytes[DeviceInfoBlock::kIqBlockRateOffset] = i.blockRate;
        g_deviceInfo.Set(block);
        // Four bytes per pair plus 32, so the default 1000 pairs give 4032, the unit size the
        // folder requests below ask for.
        g_iqBlockSize = 4 * i.pairs + 32;
    }
    ProbeMode& Start(uint8_t variant = InstrumentVariant::kVka)
    {
        StartFreshRun(variant);
        mode = std::make_unique<ProbeMode>(&window, &packet, variant, nullptr);
        // Clearing after the mode is built means a later Code() of 0 shows that the key press
        // itself queued nothing.
        packet.ClearCommand();
        return *mode;
    }

    // dir is declared before workingFolder, and members are built in declaration order, so the
    // path exists when the working folder is entered.
    TempDir dir;
    InWorkingFolder workingFolder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<ProbeMode> mode;
    // Unless a case changes them, the hooks report not paused, GUI type 400, the folder
    // "results\\" and no free blocks.
    bool paused = false;
    int guiType = 400;
    std::string folder = "results\\";
    uint32_t freeBlocks = 0;
    std::vector<FolderCall> folderCalls;
};

TEST_F(ToolKeys, CaptureListOffersWhatTheInstrumentAndWindowAllow)
{
    // IQ text gives pairs over the sample rate: 1000 at 20 MHz is 50 us, and 1001 at 30/4 MHz is
    // 133.47 us, shown as 134; a divisor other than 1 is shown after a slash.
    struct Case {
        const char* what;
        bool paused;
        int guiType;
        uint8_t modeId;
        Instrument instrument;
        std::vector<std::pair<SettingsField, uint32_t>> settings;
        const char* audioText;
        const char* iqText;
        const char* continuousText;
        std::vector<bool> enabled;
    };
    const SettingsField iqPossible = Settings::kIqCapturePossible;
    // Across these cases items 0, 1 and 6 stay enabled, audio only on GUI type 400 in mode 0 when
    // not paused, IQ only with kIqCapturePossible, a sample rate and no pause, the antenna address
    // only with the antenna flag, and continuous capture only with an ADC state and a block rate.
    const std::vector<Case> cases = {
        {"desktop window", false, 300, 0, {}, {{iqPossible, 1}}, "Turn audio ON",
         "Capture 50 us IQ data:\n1000 pairs @ Fs=20 MHz", "Start Continuous IQ capture",
         {true, true, false, true, false, false, true}},
        {"embedded, everything offered", false, 400, 0, {30, 4, 1, 10, 1001},
         {{iqPossible, 1}, {Settings::kAudioOn, 1}, {Settings::kAdcState, 1}}, "Turn audio OFF",
         "Capture 134 us IQ data:\n1001 pairs @ Fs=30/4 MHz", "Start Continuous IQ capture",
         {true, true, true, true, true, true, true}},
        {"another mode has no audio", false, 400, 3, {}, {{Settings::kAdcState, 2}, {Settings::kContinuousIqRunning, 1}},
         "Turn audio ON", "Capture 50 us IQ data:\n1000 pairs @ Fs=20 MHz", "Stop continuous IQ capture",
         {true, true, false, false, false, true, true}},
        {"paused", true, 400, 0, {}, {{iqPossible, 1}}, "Turn audio ON",
         "Capture 50 us IQ data:\n1000 pairs @ Fs=20 MHz", "Start Continuous IQ capture",
         {true, true, false, false, false, false, true}},
        {"IQ capture needs the full band", false, 300, 0, {}, {{iqPossible, 1}, {Settings::kIqNeedsFullBand, 1}},
         "Turn audio ON", "To perform IQ capture,\nset span to Full-band mode.", "Start Continuous IQ capture",
         {true, true, false, true, false, false, true}},
        {"no sample rate", false, 300, 0, {0, 1, 0, 10, 1000}, {{iqPossible, 1}}, "Turn audio ON", "IQ capture",
         "Start Continuous IQ capture", {true, true, false, false, false, false, true}},
        {"no block rate", false, 300, 0, {20, 1, 0, 0, 1000}, {{Settings::kAdcState, 3}}, "Turn audio ON",
         "Capture 50 us IQ data:\n1000 pairs @ Fs=20 MHz", "Start Continuous IQ capture",
         {true, true, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeMode& m = Start();
        paused = c.paused;
        guiType = c.guiType;
        packet.SetModeId(c.modeId);
        SetInstrument(c.instrument);
        for (const auto& [field, value] : c.settings)
            packet.SetSetting(field, value);
        // The stale name shows that opening the list clears a pending screen-capture name, even
        // when the list is cancelled.
        g_screenCaptureRequest.fileName = "OLD";
        DialogScript script({Cancel()});
        // Key 112 opens the action list; cancelling it returns 0 and queues nothing.
        EXPECT_EQ(PressKey(m, 112).result, 0);
        ASSERT_EQ(script.Seen().size(), 1u);
        const SeenDialog& list = script.At(0);
        EXPECT_EQ(list.title, "Select an action");
        EXPECT_EQ(list.items, (std::vector<std::string>{"Screen Capture\n( with auto file naming )",
                                                        "Screen Capture\n( with user file naming )", c.audioText,
                                                        c.iqText, "Dir-Ant Addr (0-15)", c.continuousText,
                                                        "Engineer use"}));
        EXPECT_EQ(list.enabled, c.enabled);
        EXPECT_EQ(packet.Code(), 0);
        EXPECT_TRUE(g_screenCaptureRequest.fileName.empty());
    }
}

TEST_F(ToolKeys, CaptureActionsQueueTheirCommands)
{
    struct Case {
        const char* what;
        std::vector<std::pair<SettingsField, uint32_t>> settings;
        std::string folder;
        std::vector<DialogStep> steps;
        uint8_t code;
        uint32_t argument;
    };
    // Pick counts list items from 0; typing 20 for the antenna address is clamped to 15, an empty
    // folder makes the IQ capture queue nothing, and stopping a running continuous capture needs
    // no keypad.
    const std::vector<Case> cases = {
        {"audio toggle", {}, "results\\", {Pick(2)}, CommandCode::kAudio, 0},
        {"IQ capture", {{Settings::kIqCapturePossible, 1}}, "results\\", {Pick(3)}, CommandCode::kIqCapture, 0},
        {"IQ capture without a folder", {{Settings::kIqCapturePossible, 1}}, "", {Pick(3)}, 0, 0},
        {"antenna address clamped", {}, "results\\", {Pick(4), Type("20")}, CommandCode::kAntennaAddress, 15},
        {"antenna address cancelled", {}, "results\\", {Pick(4), Cancel()}, 0, 0},
        {"continuous capture stopped", {{Settings::kAdcState, 1}, {Settings::kContinuousIqRunning, 1}}, "results\\",
         {Pick(5)}, CommandCode::kContinuousIq, 0},
        {"engineer use", {}, "results\\", {Pick(6)}, CommandCode::kEngineerUse, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeMode& m = Start();
        SetInstrument({20, 1, 1, 10, 1000});
        folder = c.folder;
        folderCalls.clear();
        // Preset to 99 so the check below shows that IQ and continuous commands reset it to 0.
        g_captureRecord.continuousSeconds = 99;
        for (const auto& [field, value] : c.settings)
            packet.SetSetting(field, value);
        {
            DialogScript script(c.steps);
            EXPECT_EQ(PressKey(m, 112).result, 0);
        }
        EXPECT_EQ(packet.Code(), c.code);
        EXPECT_EQ(packet.Argument(), c.argument);
        if (c.code == CommandCode::kIqCapture || c.code == CommandCode::kContinuousIq) {
            EXPECT_EQ(g_captureRecord.continuousSeconds, 0u);
        }
    }
    // folderCalls is cleared in each case, so this checks only the engineer-use case.
    ASSERT_EQ(folderCalls.size(), 0u) << "the last case asks for no folder";
}

TEST_F(ToolKeys, IqCaptureAsksForRoomForOneBlock)
{
    ProbeMode& m = Start();
    packet.SetSetting(Settings::kIqCapturePossible, 1);
    DialogScript script({Pick(3)});
    PressKey(m, 112);
    ASSERT_EQ(folderCalls.size(), 1u);
    // 4032 is the block size of 1000 pairs (4 x 1000 + 32); a single capture asks with flags 3 and
    // no free-room count, and the folder it gets becomes the capture path.
    EXPECT_EQ(folderCalls[0].unitBytes, 4032u);
    EXPECT_EQ(folderCalls[0].flags, 3);
    EXPECT_FALSE(folderCalls[0].countWanted);
    EXPECT_EQ(g_captureRecord.path, "results\\");
}

TEST_F(ToolKeys, ScreenCapturesAreLeftToTheMainWindow)
{
    struct Case {
        std::vector<DialogStep> steps;
        uint8_t countdown;
        const char* name;
    };
    // Both naming choices set a countdown of 10 and pass a typed name as it stands, while
    // cancelling the name leaves the countdown at 0; no command goes on the packet.
    const std::vector<Case> cases = {
        {{Pick(0)}, 10, ""},
        {{Pick(1), TypeName("BAND7")}, 10, "BAND7"},
        {{Pick(1), Cancel()}, 0, ""},
    };
    for (const Case& c : cases) {
        ProbeMode& m = Start();
        g_screenCaptureRequest = {};
        DialogScript script(c.steps);
        EXPECT_EQ(PressKey(m, 112).result, 0);
        EXPECT_EQ(g_screenCaptureRequest.countdown, c.countdown);
        EXPECT_EQ(g_screenCaptureRequest.fileName, c.name);
        EXPECT_EQ(packet.Code(), 0);
    }
}

TEST_F(ToolKeys, ContinuousCaptureOffersNinetyPercentOfTheRoom)
{
    struct Case {
        const char* what;
        uint32_t freeBlocks;
        std::string folder;
        std::vector<DialogStep> steps;
        uint8_t code;
        uint32_t argument;
        bool untilStopped;
    };
    // 10 blocks a second: 6000 free blocks are 10 minutes, of which 9 are offered.
    const std::vector<Case> cases = {
        {"the largest offer records until stopped", 6000, "results\\", {Pick(5), Type("9")},
         CommandCode::kContinuousIq, 0xFFFFFFFFu, true},
        {"one minute less", 6000, "results\\", {Pick(5), Type("8")}, CommandCode::kContinuousIq, 480, false},
        {"one minute of room", 600, "results\\", {Pick(5), Type("1")}, CommandCode::kContinuousIq, 0xFFFFFFFFu,
         true},
        {"less than a minute of room", 599, "results\\", {Pick(5), Acknowledge()}, 0, 0, false},
        {"no usable folder", 0, "", {Pick(5)}, 0, 0, false},
        {"minutes cancelled", 6000, "results\\", {Pick(5), Cancel()}, 0, 0, false},
    };
    // Typing the offered maximum records until stopped with argument 0xFFFFFFFF, and a smaller
    // count is sent in seconds, 8 minutes as 480. With 600 free blocks an offer of 1 is still
    // accepted, 599 gets a message in place of the keypad, and an empty folder or a cancelled
    // keypad queues nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeMode& m = Start();
        packet.SetSetting(Settings::kAdcState, 1);
        freeBlocks = c.freeBlocks;
        folder = c.folder;
        folderCalls.clear();
        g_captureRecord = {};
        // Preset to 7 so the checks show that a started capture resets the written-block count.
        g_captureRecord.blocksWritten = 7;
        std::vector<SeenDialog> seen;
        {
            DialogScript script(c.steps);
            EXPECT_EQ(PressKey(m, 112).result, 0);
            seen = script.Seen();
        }
        EXPECT_EQ(packet.Code(), c.code);
        EXPECT_EQ(packet.Argument(), c.argument);
        // Every case, even one with no usable folder, asks for the folder once, with the free-room
        // count and the 4032-byte unit.
        ASSERT_EQ(folderCalls.size(), 1u);
        EXPECT_TRUE(folderCalls[0].countWanted);
        EXPECT_EQ(folderCalls[0].unitBytes, 4032u);
        if (c.freeBlocks == 599) {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_TRUE(seen[1].isMessage);
            EXPECT_EQ(seen[1].title, "Not enough free space for a continuous IQ capture!");
        }
        if (c.code != 0) {
            EXPECT_EQ(seen[1].title, "Enter Number of Minutes. Use max value for forever!");
            EXPECT_EQ(g_captureRecord.untilStopped, c.untilStopped);
            EXPECT_EQ(g_captureRecord.blocksWritten, 0u);
            // The path is the folder followed by CIQraw and ten digits.
            EXPECT_TRUE(std::regex_match(g_captureRecord.path, std::regex(R"(results\\CIQraw\d{10})")))
                << g_captureRecord.path;
        }
    }
}

TEST_F(ToolKeys, ContinuousCaptureKeypadStartsAtHalfTheOffer)
{
    ProbeMode& m = Start();
    packet.SetSetting(Settings::kAdcState, 1);
    freeBlocks = 6000;
    DialogScript script({Pick(5), Type("")});
    PressKey(m, 112);
    // The offer of 9 minutes opens the keypad at 4, half of 9 rounded down, and accepting it
    // unchanged sends 240 seconds, also stored in continuousSeconds.
    EXPECT_EQ(script.At(1).display, "4");
    EXPECT_EQ(packet.Argument(), 240u);
    EXPECT_EQ(g_captureRecord.continuousSeconds, 240u);
}

TEST_F(ToolKeys, UltrasonicCaptureList)
{
    struct Case {
        uint32_t resultsPossible;
        std::string folder;
        int choice;
        uint8_t code;
    };
    // The HXT variant lists four items; results capture (2) is enabled by kIqCapturePossible and
    // asks for a folder with a 16000-byte unit and flags 3, queuing nothing without one.
    const std::vector<Case> cases = {
        {1, "results\\", 2, CommandCode::kHxtResultsCapture},
        {1, "", 2, 0},
        {0, "results\\", 3, CommandCode::kEngineerUse},
    };
    for (const Case& c : cases) {
        ProbeMode& m = Start(InstrumentVariant::kHxt);
        packet.SetSetting(Settings::kIqCapturePossible, c.resultsPossible);
        folder = c.folder;
        folderCalls.clear();
        DialogScript script({Pick(c.choice)});
        EXPECT_EQ(PressKey(m, 112).result, 0);
        EXPECT_EQ(script.At(0).items,
                  (std::vector<std::string>{"Screen Capture\n( with auto file naming )",
                                            "Screen Capture\n( with user file naming )", "Capture test results data",
                                            "Engineer use"}));
        EXPECT_EQ(script.At(0).enabled, (std::vector<bool>{true, true, c.resultsPossible != 0, true}));
        EXPECT_EQ(packet.Code(), c.code);
        if (c.choice == 2) {
            ASSERT_EQ(folderCalls.size(), 1u);
            EXPECT_EQ(folderCalls[0].unitBytes, 16000u);
            EXPECT_EQ(folderCalls[0].flags, 3);
        }
    }
}

TEST_F(ToolKeys, CaptureRecordIsLeftAloneWhileACommandIsInFlight)
{
    for (int choice : {3, 5}) {
        ProbeMode& m = Start();
        packet.SetSetting(Settings::kIqCapturePossible, 1);
        packet.SetSetting(Settings::kAdcState, 1);
        freeBlocks = 6000;
        // With this command already queued, picking IQ (3) or continuous capture (5) leaves both
        // the packet and the capture path as they were.
        ASSERT_TRUE(packet.QueueCommand(CommandCode::kAveraging, 4));
        g_captureRecord = {};
        g_captureRecord.path = "X:\\";
        DialogScript script({Pick(choice)});
        PressKey(m, 112);
        EXPECT_EQ(g_captureRecord.path, "X:\\") << choice;
        EXPECT_EQ(packet.Code(), CommandCode::kAveraging);
        EXPECT_EQ(packet.Argument(), 4u);
    }
}

TEST_F(ToolKeys, MoreKeyRunsTheInstalledMenu)
{
    ProbeMode& m = Start();
    // Key 113 returns 0 without an installed runMoreMenu; once installed, its return value becomes
    // the key's result and it receives the packet the mode was built with.
    EXPECT_EQ(PressKey(m, 113).result, 0) << "no menu installed";
    DspCommandPacket* given = nullptr;
    g_toolKeyHooks.runMoreMenu = [&](DspCommandPacket& p) {
        given = &p;
        return 3;
    };
    EXPECT_EQ(PressKey(m, 113).result, 3);
    EXPECT_EQ(given, &packet);
}

} // namespace
