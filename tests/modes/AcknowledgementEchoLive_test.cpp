// The instrument's answers to the start and to a command carry a settings echo, checked
// as a result's is: an answer whose echo no setting can take is heard (the command is not
// sent again), but its echo changes nothing the window shows or the settings file keeps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/CommandCode.h"
#include "core/CommonSettingsBlock.h"
#include "core/DspCommandPacket.h"
#include "core/DspReplyHeader.h"
#include "platform/ByteOrder.h"
#include "tests/modes/FedResults.h"

namespace {

constexpr uint32_t kCommandAveraging = 8;
// The start's road: the window switches between the analyser and the wide-span analyser
// (menu items and ModeIds 0 and 1), whichever it does not run.
constexpr int kAnalyser = 0, kWideSpan = 1;

enum class Road { kCommandAnswer, kStartAnswer };

struct DamagedEcho {
    const char* what;
    SettingsField field;
    uint32_t value;
};

// The settings the command packet carried: the operator's own when it was sent.
CommonSettingsBlock SettingsOf(const std::vector<uint8_t>& command)
{
    return CommonSettingsBlock::FromBytes(command.data() + DspCommandPacket::kSettingsOffset);
}

// The settings words the window saved at its close (the file's first 20 bytes).
CommonSettingsBlock SavedSettings()
{
    std::ifstream f("cfg/defaultsettings.cfg", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    if (bytes.size() < size_t(CommonSettingsBlock::kBytes))
        return {};
    return CommonSettingsBlock::FromBytes(bytes.data());
}

using AcknowledgementEchoLive = FedLiveModeTest;

} // namespace

TEST_F(AcknowledgementEchoLive, AnAnswerWithAnEchoOutOfRangeIsNeitherTakenNorSaved)
{
    const DamagedEcho damages[] = {
        {"averaging 0", Settings::kAveragingCount, 0},
        {"centre at 0x0FFFFFFF kHz", Settings::kCenterFrequencyKhz, 0x0FFFFFFF},
        {"effective span code 15", Settings::kEffectiveSpanCode, 15},
    };
    for (Road road : {Road::kCommandAnswer, Road::kStartAnswer}) {
        for (const DamagedEcho& damage : damages) {
            SCOPED_TRACE(std::string(road == Road::kStartAnswer ? "start's answer, " : "command's answer, ") +
                         damage.what);
            std::atomic<bool> armed{false}, damaged{false};
            SetAlter([&](std::vector<uint8_t>& r) {
                if (r.size() < Reply::kHeaderSize || r[0] != Reply::kMarker || !armed.load() || damaged.load())
                    return;
                const uint16_t payload = ReadU16(&r[Reply::kPayloadLengthOffset]);
                const bool averagingAnswer = r[3] == ReplyType::kValue && payload == 4 &&
                                             ReadU32(&r[Reply::kHeaderSize]) == CommandCode::kAveraging;
                const bool answer =
                    road == Road::kStartAnswer ? r[3] == ReplyType::kDeviceInfoWithSetup : averagingAnswer;
                if (!answer)
                    return;
                CommonSettingsBlock echo = CommonSettingsBlock::FromBytes(&r[Reply::kEchoOffset]);
                echo.Set(damage.field, damage.value);
                echo.ToBytes(&r[Reply::kEchoOffset]);
                damaged = true;
            });
            results->Feed(true);
            dsp->ClearReceived();
            CommonSettingsBlock own;
            Run([&](CVKAHXTDlg& window, CDialog&) {
                ASSERT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
                // No result comes after the answer: its echo is the last one the window
                // hears before it closes (a result's own echo would put the instrument's
                // state back).
                results->Feed(false);
                armed = true;
                if (road == Road::kCommandAnswer) {
                    window.Packet().QueueCommand(CommandCode::kAveraging, kCommandAveraging);
                    ASSERT_TRUE(Pump([&] { return damaged.load() && window.Packet().Code() == 0; }));
                    // Heard: sent once, not again, and the run goes on.
                    const auto sent = CommandsWithCode(*dsp, CommandCode::kAveraging);
                    ASSERT_EQ(sent.size(), 1u);
                    EXPECT_EQ(ReadU32(&sent[0][DspCommandPacket::kArgumentOffset]), kCommandAveraging);
                    EXPECT_TRUE(window.Measuring());
                    own = SettingsOf(sent[0]);
                } else {
                    const int next = window.Packet().ModeId() == kWideSpan ? kAnalyser : kWideSpan;
                    ASSERT_TRUE(ChooseMode(window, next, [&] {
                        return damaged.load() && window.Packet().ModeId() == next && window.Measuring();
                    }));
                    own = SettingsOf(CommandsWithCode(*dsp, CommandCode::kStart).back());
                }
                // The captions a taken echo would have changed are queued to this thread.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                EXPECT_NE(window.Echo().Get(damage.field), damage.value);
                EXPECT_EQ(window.Packet().Setting(damage.field), own.Get(damage.field));
                EXPECT_EQ(window.GetDlgItem(111)->GetWindowText().find("Averaging: 0"), std::string::npos);
                EXPECT_EQ(window.GetDlgItem(114)->GetWindowText().find("268435"), std::string::npos);
            });
            SetAlter({});
            EXPECT_EQ(SavedSettings().Get(damage.field), own.Get(damage.field));
            EXPECT_NE(SavedSettings().Get(damage.field), damage.value);
        }
    }
}
