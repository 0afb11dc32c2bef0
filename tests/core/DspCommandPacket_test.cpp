#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include <cstring>
#include <thread>

#include "core/CommandCode.h"
#include "core/DspCommandPacket.h"
#include "platform/ByteOrder.h"

TEST(DspCommandPacket, FieldsSitAtTheirByteOffsetsLittleEndian)
{
    DspCommandPacket p;
    p.SetByte(DspCommandPacket::kMarkerOffset, 0x39);
    p.SetCode(CommandCode::kCenterFrequency);
    p.SetModeId(12);
    p.SetSequence(0xFE);
    for (int w = 0; w < 5; ++w)
        p.SetSettingsWord(w, 0x11223344u + uint32_t(w));
    p.SetByte(24, 0xA5);
    p.SetByte(151, 0x5A);
    p.SetU32(DspCommandPacket::kArgumentOffset, 0xCAFEF00Du);

    DspCommandPacket::Bytes b = p.Snapshot();
    EXPECT_EQ(b[0], 0x39);
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(b[2], 12);
    EXPECT_EQ(b[3], 0xFE);
    for (int w = 0; w < 5; ++w)
        EXPECT_EQ(ReadU32(&b[4 + 4 * w]), 0x11223344u + uint32_t(w));
    EXPECT_EQ(b[4], 0x44); // lowest byte first
    EXPECT_EQ(b[24], 0xA5);
    EXPECT_EQ(b[151], 0x5A);
    EXPECT_EQ(ReadU32(&b[152]), 0xCAFEF00Du);
    EXPECT_EQ(b[152], 0x0D);
    for (size_t i = 156; i < 168; ++i)
        EXPECT_EQ(b[i], 0);
}

TEST(DspCommandPacket, UnalignedFieldsRoundTrip)
{
    DspCommandPacket p;
    p.SetU16(98, 0xBEEF);
    p.SetU16(135, 0x1234); // straddles two words
    p.SetU32(101, 0x89ABCDEFu);
    uint8_t in[7] = {1, 2, 3, 4, 5, 6, 7};
    p.WriteBytes(141, in, sizeof in);
    EXPECT_EQ(p.U16(98), 0xBEEF);
    EXPECT_EQ(p.U16(135), 0x1234);
    EXPECT_EQ(p.U32(101), 0x89ABCDEFu);
    uint8_t out[7] = {};
    p.ReadBytes(141, out, sizeof out);
    EXPECT_EQ(0, memcmp(in, out, sizeof in));
    DspCommandPacket::Bytes b = p.Snapshot();
    EXPECT_EQ(b[98], 0xEF);
    EXPECT_EQ(b[136], 0x12);
}

// Each named field covers exactly the bits its table gives, in its word.
TEST(CommonSettingsBlock, NamedFieldsCoverTheirBits)
{
    struct Case {
        SettingsField field;
        int word;
        uint32_t mask;
    } cases[] = {
        {Settings::kAveragingCount, 0, 0x000001FF},   {Settings::kReceiverGainCode, 0, 0x0000FE00},
        {Settings::kDigitalGain, 0, 0x001F0000},      {Settings::kDisplayMode, 0, 0x00600000},
        {Settings::kStartClearedBits, 0, 0x01800000}, {Settings::kStartClearedBit26, 0, 0x04000000},
        {Settings::kModeFamilyBits, 0, 0xF8000000},   {Settings::kVkaFamilyBits, 0, 0x78000000},
        {Settings::kCenterFrequencyKhz, 1, 0x0FFFFFFF}, {Settings::kCenterFrequency100Hz, 1, 0xF0000000},
        {Settings::kHxtTxSettings, 1, 0x00FFFFFF},    {Settings::kInstrumentState, 2, 0x007FFFFF},
        {Settings::kDspEventCode, 2, 0x0F800000},     {Settings::kDspEventCounter, 2, 0xF0000000},
        {Settings::kGainOption, 3, 0x00000002},       {Settings::kGainOffsetCode, 3, 0x000007F0},
        {Settings::kAudioOn, 3, 0x00000800},          {Settings::kAdcState, 3, 0x18000000},
        {Settings::kLargeReceiveBuffer, 3, 0x40000000}, {Settings::kReferenceState, 4, 0x0000000F},
        {Settings::kGraphInputIgnored, 4, 0x00010000}, {Settings::kAcpMeasureMode, 4, 0x08000000},
        {Settings::kResultsRedirected, 4, 0x10000000},
    };
    for (const Case& c : cases) {
        CommonSettingsBlock b;
        b.Set(c.field, 0xFFFFFFFF);
        for (int w = 0; w < 5; ++w)
            EXPECT_EQ(b.w[size_t(w)], w == c.word ? c.mask : 0u) << "field at word " << c.word << " mask " << c.mask;

        DspCommandPacket p;
        p.SetSettingsWord(c.word, 0xFFFFFFFF);
        p.SetSetting(c.field, 0);
        EXPECT_EQ(p.SettingsWord(c.word), ~c.mask);
    }
}

// While a command is being exchanged, later ones wait their turn: a later command of the
// same code replaces the argument of a waiting one, other codes keep their order, and
// the command in the packet keeps its argument.
TEST(DspCommandPacket, CommandsQueuedWhileOneIsPendingWaitTheirTurn)
{
    DspCommandPacket p;
    EXPECT_TRUE(p.QueueCommand(CommandCode::kAveraging, 16));
    EXPECT_TRUE(p.QueueCommand(CommandCode::kCenterFrequency, 1842500));
    EXPECT_TRUE(p.QueueCommand(CommandCode::kDigitalGain, 10));
    EXPECT_TRUE(p.QueueCommand(CommandCode::kCenterFrequency, 2412000)); // replaces 1842500
    EXPECT_EQ(p.Code(), CommandCode::kAveraging);
    EXPECT_EQ(p.Argument(), 16u);
    EXPECT_EQ(p.WaitingCommands(), 2u);
    EXPECT_EQ(p.PendingArgument(CommandCode::kAveraging), 16u);
    EXPECT_EQ(p.PendingArgument(CommandCode::kCenterFrequency), 2412000u);
    EXPECT_EQ(p.PendingArgument(CommandCode::kReceiverGain), std::nullopt);

    EXPECT_FALSE(p.TakeWaitingCommand()) << "the packet is still busy";
    std::vector<std::pair<uint8_t, uint32_t>> sent;
    for (int turn = 0; turn < 4 && p.Code() != 0; ++turn) {
        sent.emplace_back(p.Code(), p.Argument());
        p.ClearCommand();
        p.TakeWaitingCommand();
    }
    const std::vector<std::pair<uint8_t, uint32_t>> expected = {
        {CommandCode::kAveraging, 16}, {CommandCode::kCenterFrequency, 2412000}, {CommandCode::kDigitalGain, 10}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(p.WaitingCommands(), 0u);

    // A toggle taken back before it went out; a new mode forgets what waited.
    p.QueueCommand(CommandCode::kAveraging, 1);
    p.QueueCommand(CommandCode::kAgc, 0);
    EXPECT_TRUE(p.WithdrawWaitingCommand(CommandCode::kAgc));
    EXPECT_FALSE(p.WithdrawWaitingCommand(CommandCode::kAveraging)) << "already in the packet";
    p.QueueCommand(CommandCode::kGainOffset, 70);
    p.DiscardWaitingCommands();
    EXPECT_EQ(p.WaitingCommands(), 0u);
    EXPECT_EQ(p.Code(), CommandCode::kAveraging);
}

// Actions of their own (steps through a recording) never replace one that waits: each
// press goes out with its own bytes, in the order pressed.
TEST(DspCommandPacket, ActionsQueuedWhileOneIsPendingAllGoOut)
{
    DspCommandPacket p;
    p.QueueCommand(CommandCode::kAveraging, 3); // in flight
    for (uint8_t step : {3, 3, 4, 3})
        p.QueueCommandWithFields(CommandCode::kReplay, 0, {{96, step}}, false);
    EXPECT_EQ(p.WaitingCommands(), 4u);
    std::vector<int> sent;
    for (int turn = 0; turn < 6; ++turn) {
        p.ClearCommand();
        if (!p.TakeWaitingCommand())
            break;
        EXPECT_EQ(p.Code(), CommandCode::kReplay);
        sent.push_back(p.Byte(96));
    }
    EXPECT_EQ(sent, (std::vector<int>{3, 3, 4, 3}));
}

// The link writes its own codes (start, stop, close) straight into the packet; a command
// the GUI queued that has not gone out yet is kept for the next free turn, first in line.
TEST(DspCommandPacket, TheLinksOwnCodeKeepsAQueuedCommand)
{
    DspCommandPacket p;
    p.QueueCommand(CommandCode::kDigitalGain, 12);
    p.SetCode(CommandCode::kStart);
    p.QueueCommand(CommandCode::kAveraging, 8); // while the start is exchanged
    EXPECT_EQ(p.Code(), CommandCode::kStart);
    p.ClearCommand();
    ASSERT_TRUE(p.TakeWaitingCommand());
    EXPECT_EQ(p.Code(), CommandCode::kDigitalGain);
    EXPECT_EQ(p.Argument(), 12u);
    p.ClearCommand();
    ASSERT_TRUE(p.TakeWaitingCommand());
    EXPECT_EQ(p.Code(), CommandCode::kAveraging);
    EXPECT_EQ(p.Argument(), 8u);
}

// A command's own bytes lie over the mode's setup: they go out with it, waiting or not,
// and the mode's bytes are back once its exchange is over, also when the link's own code
// pushed it back to wait.
TEST(DspCommandPacket, CommandFieldsGoOutWithTheirCodeAndGiveTheModesBytesBack)
{
    DspCommandPacket p;
    p.SetByte(125, 0x44); // a mode's setup byte
    p.SetByte(109, 7);
    p.QueueCommand(CommandCode::kAveraging, 3); // in flight
    p.QueueCommandWithFields(CommandCode::kBatteryQuery, 0, {{125, 11}, {126, 17}});
    EXPECT_EQ(p.Byte(125), 0x44) << "written only when its turn comes";
    p.ClearCommand();
    ASSERT_TRUE(p.TakeWaitingCommand());
    EXPECT_EQ(p.Code(), CommandCode::kBatteryQuery);
    EXPECT_EQ(p.Byte(125), 11);
    EXPECT_EQ(p.Byte(126), 17);
    p.SetByte(109, 9); // the mode changes its own byte meanwhile: kept
    p.SetCode(CommandCode::kStart); // the link's start: the battery query waits again
    EXPECT_EQ(p.Byte(125), 0x44);
    p.ClearCommand();
    ASSERT_TRUE(p.TakeWaitingCommand());
    EXPECT_EQ(p.Code(), CommandCode::kBatteryQuery);
    EXPECT_EQ(p.Byte(126), 17);
    p.ClearCommand();
    EXPECT_EQ(p.Byte(125), 0x44);
    EXPECT_EQ(p.Byte(126), 0);
    EXPECT_EQ(p.Byte(109), 9);
    // Fields never reach the marker, code, mode or sequence bytes.
    p.QueueCommandWithFields(CommandCode::kCompass, 1, {{1, 99}, {3, 99}, {200, 1}});
    EXPECT_EQ(p.Code(), CommandCode::kCompass);
    EXPECT_NE(p.Sequence(), 99);
    p.ClearCommand();
}

// The GUI thread queues while the work thread takes: every code the taker sees comes
// with the argument written for it, and the last argument queued for a code is the last
// one sent with it.
TEST(DspCommandPacket, TakerAlwaysSeesTheArgumentOfTheCode)
{
    DspCommandPacket p;
    constexpr int kCommands = 20000;
    constexpr int kCodes = 40;
    std::atomic<bool> done{false};
    std::array<uint32_t, 256> lastSent{};
    std::thread taker([&] {
        for (;;) {
            const bool finished = done.load();
            p.TakeWaitingCommand();
            const uint8_t code = p.Code();
            if (code == 0) {
                if (finished && p.WaitingCommands() == 0)
                    break;
                continue;
            }
            const uint32_t argument = p.Argument();
            EXPECT_EQ(argument % 251, code) << "argument of another command";
            lastSent[code] = argument;
            p.ClearCommand();
        }
    });
    std::array<uint32_t, 256> lastQueued{};
    for (int i = 0; i < kCommands; ++i) {
        const uint8_t code = uint8_t(5 + i % kCodes);
        lastQueued[code] = uint32_t(i) * 251u + code;
        EXPECT_TRUE(p.QueueCommand(code, lastQueued[code]));
    }
    done = true;
    taker.join();
    EXPECT_EQ(lastSent, lastQueued);
}

// Two threads editing different fields of one settings word lose neither edit.
TEST(DspCommandPacket, ConcurrentEditsOfOneWordAreNotLost)
{
    DspCommandPacket p;
    constexpr uint32_t kRounds = 50000;
    std::thread a([&] {
        for (uint32_t i = 0; i < kRounds; ++i)
            p.SetSetting(Settings::kAveragingCount, 1 + i % 511);
    });
    std::thread b([&] {
        for (uint32_t i = 0; i < kRounds; ++i)
            p.SetSetting(Settings::kDigitalGain, i % 31);
    });
    a.join();
    b.join();
    EXPECT_EQ(p.Setting(Settings::kAveragingCount), 1 + (kRounds - 1) % 511);
    EXPECT_EQ(p.Setting(Settings::kDigitalGain), (kRounds - 1) % 31);
}

// A mode taking an echo writes the settings words around the fields the operator holds;
// a write outside an operator's edit holds nothing and goes through.
TEST(DspCommandPacket, AnEchoTakenLeavesTheOperatorsFields)
{
    DspCommandPacket p;
    p.SetSetting(Settings::kAveragingCount, 5);
    for (int w = 0; w < CommonSettingsBlock::kWords; ++w)
        EXPECT_EQ(p.HeldOperatorBits(w), 0u) << w;
    {
        DspCommandPacket::OperatorEdit edit(p);
        p.SetSetting(Settings::kDisplayMode, 1);
    }
    EXPECT_EQ(p.HeldOperatorBits(Settings::kDisplayMode.word), Settings::kDisplayMode.Mask());

    CommonSettingsBlock echo = p.Settings();
    echo.Set(Settings::kDisplayMode, 0);
    echo.Set(Settings::kAveragingCount, 9);
    echo.Set(Settings::kCenterFrequencyKhz, 2000000);
    EXPECT_EQ(p.KeepOperatorFields(echo).Get(Settings::kDisplayMode), 1u);
    {
        DspCommandPacket::EchoTaking taking(p);
        p.SetSettings(echo);
        p.SetSetting(Settings::kDisplayMode, 0);
        p.SetSettingsWord(Settings::kDisplayMode.word, echo.w[Settings::kDisplayMode.word]);
    }
    EXPECT_EQ(p.Setting(Settings::kDisplayMode), 1u);
    EXPECT_EQ(p.Setting(Settings::kAveragingCount), 9u) << "the rest of the echo is taken";
    EXPECT_EQ(p.Setting(Settings::kCenterFrequencyKhz), 2000000u);

    p.SetSetting(Settings::kDisplayMode, 2); // a mode's own start settings
    EXPECT_EQ(p.Setting(Settings::kDisplayMode), 2u);
}

// The operator writes while a mode takes old echoes on another thread, over and over:
// no write of the operator's is undone by an echo taken after it.
TEST(DspCommandPacket, AnOperatorsWriteIsNeverUndoneByAnEchoTakenMeanwhile)
{
    DspCommandPacket p;
    std::atomic<bool> done{false};
    std::thread echoes([&] {
        while (!done.load()) {
            DspCommandPacket::EchoTaking taking(p);
            p.SetSetting(Settings::kAveragingCount, 1);
            p.SetSettingsWord(Settings::kDigitalGain.word, 0);
        }
    });
    int undone = 0;
    for (uint32_t i = 2; i < 3000; ++i) {
        DspCommandPacket::OperatorEdit edit(p);
        p.SetSetting(Settings::kAveragingCount, i % 500 + 2);
        p.SetSetting(Settings::kDigitalGain, i % 30 + 1);
        std::this_thread::yield();
        undone += p.Setting(Settings::kAveragingCount) != i % 500 + 2 || p.Setting(Settings::kDigitalGain) != i % 30 + 1;
    }
    done = true;
    echoes.join();
    EXPECT_EQ(undone, 0);
}
