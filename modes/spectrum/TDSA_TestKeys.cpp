// The keys of the time-domain power and spectrum mode: focal width (111), span (115), RBW
// (116), running or replay (117), time span (118) and the edge move (119).
#include <algorithm>
#include <cmath>

#include "core/CommandCode.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "modes/spectrum/SpanSelection.h"
#include "modes/spectrum/TDSA_Test.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kFocalWidth = 1186;      // "Focal Width"
constexpr int kSelectRbw = 1414;
constexpr int kTimeSpan = 1506;        // "Time Span\n"
constexpr int kSetTimeSpan = 1514;     // "Set Time Span in ms"
constexpr int kRunningMode = 1538;     // then "Replay Trace 1..3", four ids apart
constexpr int kMoveEdge = 1802;        // "Move Edge\nby 0.1 ms"
constexpr int kMoveEdgeOrPps = 1882;   // "... (or Sync to PPS)"
constexpr int kMoveSignalLeft = 1886;
constexpr int kAlignWithPps = 1890;
} // namespace Text

// One choice for each replay index 0..3, the values the two-bit kReplayIndex field can hold.
constexpr int kReplayChoices = 4;
// Key 116 offers two RBWs: one at the stored power of two and one at the next power up.
constexpr int kRbwChoices = 2;
} // namespace

// One point's duration in us, truncated, plus one. For example, 20 ms over 1001 points gives 20000
// / 1000 + 1 = 21 us. Points() is at least 2, so the divisor is never zero.
uint32_t TDSA_Test::MinFocalWidthUs() const { return TimeSpanMs() * 1000 / (Points() - 1) + 1; }
// A tenth of the time span, so 20 ms allows at most 2000 us.
uint32_t TDSA_Test::MaxFocalWidthUs() const { return TimeSpanMs() * 100; }

std::string TDSA_Test::GetSoftKey5Text()
{
    return LoadUiString(Text::kFocalWidth) + FormatText("\n%u us", FocalWidthUs());
}

int TDSA_Test::OnSoftKey5(std::string& caption)
{
    const uint32_t current = FocalWidthUs();
    const auto value = KeyEntry::EnterUnsigned(UiText("Enter ") + LoadUiString(Text::kFocalWidth), MinFocalWidthUs(),
                                               MaxFocalWidthUs(), current);
    // A cancelled entry, or the width already stored, leaves the packet untouched.
    if (!value || *value == current)
        return 0;
    packet_->SetSetupSetting(TdsaSetup::kFocalWidthUs, *value);
    caption = GetSoftKey5Text();
    packet_->QueueCommand(CommandCode::kApplySetup, 0);
    // RecomputeWindowLength reads the width just written, so it must follow SetSetupSetting.
    RecomputeWindowLength();
    return 1;
}

int TDSA_Test::OnSoftKey9(std::string&)
{
    // The span selection edits a copy of setup word 0, which is written back only when it reports
    // 3.
    uint32_t word = packet_->U32(DspCommandPacket::kSetupOffset);
    const int result = SelectBandwidthMHz(word, 0);
    if (result == 3)
        packet_->SetU32(DspCommandPacket::kSetupOffset, word);
    return result;
}

std::vector<std::string> TDSA_Test::TdsaRbwItems() const
{
    const DspCommandPacket& p = *packet_;
    const uint32_t r = p.SetupSetting(TdsaSetup::kRateNumerator);
    const uint32_t f = p.SetupSetting(TdsaSetup::kRateDivisor);
    const uint32_t exponent = p.SetupSetting(TdsaSetup::kRateExponent);
    std::vector<std::string> items;
    for (int i = 0; i < kRbwChoices; ++i) {
        // Both entries become N/A together when either rate factor is zero, which keeps the
        // division below from dividing by zero.
        if (r == 0 || f == 0) {
            items.push_back(LoadUiString(StringId::NotAvailable));
            continue;
        }
        // R x 1000 / (2^(e+i) x F) kHz. For example, R = 100, F = 100, e = 3 gives 100000 / 800 =
        // 125 kHz for i = 0 and 62.5 kHz for i = 1. The modulo wraps an exponent of 31 plus one
        // back to 0.
        const double khz = r * 1000.0 / (std::ldexp(1.0, int((exponent + uint32_t(i)) % 32)) * f);
        // Values below 1 kHz are shown in Hz with two decimals.
        items.push_back(khz >= 1.0 ? FormatText("%.3f kHz", khz) : FormatText("%.2f Hz", khz * 1000.0));
    }
    return items;
}

int TDSA_Test::OnSoftKey10(std::string& caption)
{
    const std::vector<std::string> items = TdsaRbwItems();
    // Entries that read N/A are greyed out, so they cannot be chosen.
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(kRbwChoices);
    for (int i = 0; i < kRbwChoices; ++i)
        if (items[size_t(i)] == LoadUiString(StringId::NotAvailable))
            KeyEntry::SetEnabled(enabled, i, false);
    // The stored row, capped at the last choice, preselects the list.
    const int current = int(std::min<uint32_t>(packet_->SetupSetting(SpectrumSetup::kRbwRow), kRbwChoices - 1));
    const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectRbw), items, &enabled, current);
    if (!choice)
        return 0;
    // Choices 0 and 1 become RBW codes 1 and 3.
    const uint32_t code = uint32_t(*choice) * 2 + 1;
    if (code == packet_->SetupSetting(SpectrumSetup::kRbwCode))
        return 0;
    packet_->SetSetupSetting(SpectrumSetup::kRbwCode, code);
    caption.clear();
    return 3;
}

// For example, replay index 2 reads string kRunningMode + 8.
std::string TDSA_Test::GetSoftKey11Text() { return LoadUiString(Text::kRunningMode + 4 * replayIndex_.load()); }

int TDSA_Test::OnSoftKey11(std::string& caption)
{
    // From running mode the key goes straight to replay of set 1; only in replay does it open the
    // four-way list.
    int chosen = 1;
    const int current = replayIndex_.load();
    if (current != 0) {
        std::vector<std::string> items;
        for (int i = 0; i < kReplayChoices; ++i)
            items.push_back(LoadUiString(Text::kRunningMode + 4 * i));
        const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), items, nullptr, current);
        if (!choice || *choice == current)
            return 0;
        chosen = *choice;
    }
    replayIndex_ = uint8_t(chosen);
    caption = GetSoftKey11Text();
    packet_->SetSetupSetting(TdsaSetup::kReplayIndex, uint32_t(chosen));
    packet_->QueueCommand(CommandCode::kApplySetup, 0);
    // ApplyKeyStates reads replayIndex_, so it must follow the store above.
    ApplyKeyStates();
    // The second spectrum is not shown in replay: markers on it go to the time trace.
    if (chosen != 0 && shownTrace_ == 1) {
        shownTrace_ = 2;
        if (mainWindow_)
            mainWindow_->InvalidateGraph(true);
    }
    return 1;
}

std::string TDSA_Test::GetSoftKey12Text() { return LoadUiString(Text::kTimeSpan) + FormatText("%u ms", TimeSpanMs()); }

int TDSA_Test::OnSoftKey12(std::string& caption)
{
    const uint32_t current = TimeSpanMs();
    const auto value = KeyEntry::EnterUnsigned(LoadUiString(Text::kSetTimeSpan), TdsaSetup::kMinTimeSpanMs,
                                               TdsaSetup::kMaxTimeSpanMs, current);
    // With entries held to 10..40, the mask leaves this a plain equality test.
    if (!value || (*value & 0xFF) == (current & 0xFF))
        return 0;
    // Unlike the focal width key, this key queues no apply command and returns 3, as the RBW key
    // does.
    packet_->SetSetupSetting(TdsaSetup::kTimeSpanMs, *value);
    caption = GetSoftKey12Text();
    return 3;
}

std::string TDSA_Test::GetSoftKey13Text()
{
    return LoadUiString(packet_->Setting(Settings::kReferenceState) == kPpsSyncSource ? Text::kMoveEdgeOrPps
                                                                                      : Text::kMoveEdge);
}

int TDSA_Test::OnSoftKey13(std::string&)
{
    uint16_t move = kEdgeMoveLeft;
    // The choice list appears only when the echoed reference state is the PPS sync source;
    // otherwise the edge always moves 100 us left.
    if (packet_->Setting(Settings::kReferenceState) == kPpsSyncSource) {
        const std::vector<std::string> items = {LoadUiString(Text::kMoveSignalLeft), LoadUiString(Text::kAlignWithPps)};
        const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), items);
        if (choice && *choice == 1)
            move = kEdgeAlignToPps;
    }
    // The move goes out whatever the list's answer: a cancelled list moves by 100 us.
    packet_->SetU16(kEdgeMoveOffset, move);
    packet_->QueueCommand(CommandCode::kSyncTriggerMove, 0);
    if (mainWindow_)
        mainWindow_->SetStatusText(FormatText(UiText("Sync skip count=%u").c_str(), clickCount_));
    ++clickCount_;
    return 0;
}
