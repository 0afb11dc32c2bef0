// The keys every mode shares for the level and gain settings: reference level or digital
// gain (107), scale and level unit (108), pre-amplifier and automatic gain control or the
// display scale (109), attenuation and gain offset or the RX gain (110), and on the
// ultrasonic variant TX gain and pause (117). Each asks the operator, writes the new
// value as the command's argument and queues the command that sets it at the DSP.

#include <optional>
#include <string>
#include <vector>

#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/GlobalSettings.h"
#include "core/InstrumentVariant.h"
#include "core/KeyEntryDialogs.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "resources/StringTable.h"
#include "ui/ShowMessage.h"

namespace {
namespace Text {
// Indices into the string table; most are read with LoadUiString, while the two pre-amplifier
// messages are passed by index to ShowMessage.
constexpr int kSetReferenceLevel = 958;
constexpr int kSetDigitalGain = 962;
constexpr int kSetScaleDb = 1004;
constexpr int kSetScalePercent = 1008;
constexpr int kChangeUnitPerDivision = 1016;
constexpr int kToggleLinearScale = 1020;
constexpr int kToggleLevelUnit = 1024;
constexpr int kEnterAntennaFactor = 1028;
constexpr int kTogglePreAmp = 1087;
constexpr int kToggleAutoControl = 1091;
constexpr int kGainOffsetEntry = 1100;
constexpr int kAttenuationPrefix = 1104;
constexpr int kSetAttenuation = 1108;
constexpr int kAttenuationEntry = 1112;
constexpr int kGainOffsetPrefix = 1116;
constexpr int kPreAmpOnMessage = 1136;
constexpr int kPreAmpOffMessage = 1140;
constexpr int kTxGainControl = 1530;
constexpr int kTxPauseCycles = 1534;
} // namespace Text

// Gain codes: 60 - attenuation with the pre-amplifier off, 80 - attenuation with it on.
constexpr int kGainCodeZeroDb = 60;
// Step between a gain code with the pre-amplifier on and the same attenuation with it off:
// toggling the pre-amplifier adds or subtracts it.
constexpr int kPreAmpGain = 20;
// Gain codes from here up count as pre-amplifier on, both in OnSoftKey3 and in SelectRxGain.
constexpr int kPreAmpFirstCode = 61;
constexpr int kHxtTopGainCode = 84;
// Gain offset code meaning 0 dB: the offset in dB is the code minus this value, so code 74 is +10
// dB.
constexpr int kGainOffsetZero = 64;
// Added to the antenna factor to give levelOffset_ in dBuV/m: a factor of -10 gives an offset of
// 97.
constexpr int kAntennaFactorBase = 107;

// Values held in levelUnitState_; kNone means the mode offers no unit toggle.
enum class LevelUnit : uint8_t { kNone = 0, kDbm = 1, kDbuvPerMetre = 2 };

} // namespace

void TestBase::QueueSettingCommand(uint8_t code, uint32_t argument) { packet_->QueueCommand(code, argument); }

// A toggle that is still waiting in the packet is withdrawn rather than doubled, so two presses
// before it is sent cancel out and nothing is queued.
void TestBase::QueueToggleCommand(uint8_t code)
{
    if (!packet_->WithdrawWaitingCommand(code))
        packet_->QueueCommand(code, 0);
}

// Reads a setting as it will be once queued commands are applied. A pending argument is inserted
// into a zero word and extracted again, so only the field's own bits count. Without one, the
// packet's present setting is used.
uint32_t TestBase::SettingOnItsWay(SettingsField field, uint8_t code) const
{
    if (const auto argument = packet_->PendingArgument(code))
        return field.Extract(field.Insert(0, *argument));
    return packet_->Setting(field);
}

uint32_t TestBase::NextDisplayMode() const
{
    // Flips the low bit of the display mode as it will be, so a second press before the first
    // command is sent queues the original mode again.
    return SettingOnItsWay(Settings::kDisplayMode, CommandCode::kDisplayScaleToggle) ^ 1u;
}

uint32_t TestBase::CentreOnItsWay()
{
    // Unlike SettingOnItsWay, the pending argument is read directly with the frequency field,
    // without the insert step.
    if (const auto argument = packet_->PendingArgument(CommandCode::kCenterFrequency))
        return Settings::kCenterFrequencyKhz.Extract(*argument);
    return GetCenterFrequency();
}

// Key 107.
int TestBase::OnSoftKey1(std::string& caption)
{
    // Display mode 0 is the logarithmic display, which has a reference level; the other mode has a
    // digital gain instead.
    if (packet_->Setting(Settings::kDisplayMode) == 0)
        return EnterReferenceLevel(caption);
    return EnterDigitalGain();
}

// Returns 2 with a new caption when the reference level changed, and 0 when the entry was
// cancelled or left the value as it was. The range of -100 to 100 fits the int8_t global.
int TestBase::EnterReferenceLevel(std::string& caption)
{
    const int current = g_referenceLevel.load();
    const auto value = KeyEntry::EnterSigned(LoadUiString(Text::kSetReferenceLevel), -100, 100, current);
    if (!value || *value == current)
        return 0;
    g_referenceLevel = int8_t(*value);
    // The level scale depends on the reference level, so it is recomputed before the controls and
    // caption are refreshed.
    RecomputeLevelScale();
    UpdateControlStates();
    caption = GetSoftKey1Text();
    return 2;
}

int TestBase::EnterDigitalGain()
{
    // Starts from a queued but unsent gain when there is one, so a quick second edit shows the
    // value just entered.
    const uint32_t current = SettingOnItsWay(Settings::kDigitalGain, CommandCode::kDigitalGain);
    const auto value = KeyEntry::EnterUnsigned(LoadUiString(Text::kSetDigitalGain), 0, 30, current);
    if (value && *value != current)
        QueueSettingCommand(CommandCode::kDigitalGain, *value);
    return 0;
}

// Key 108.
int TestBase::OnSoftKey2(std::string& caption)
{
    // On the ultrasonic variant this key only changes the scale, without the menu.
    if (variant_ == InstrumentVariant::kHxt)
        return ChangeScale(caption);
    const std::vector<std::string> items = {LoadUiString(Text::kChangeUnitPerDivision),
                                            LoadUiString(Text::kToggleLinearScale),
                                            LoadUiString(Text::kToggleLevelUnit)};
    const auto unit = LevelUnit(levelUnitState_);
    const bool logDisplay = packet_->Setting(Settings::kDisplayMode) == 0;
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(3);
    // Item 1, the linear toggle, is disabled while the unit is dBuV/m. Item 2, the unit toggle, is
    // enabled only for dBm on the logarithmic display, so kNone never offers it.
    if (unit == LevelUnit::kDbuvPerMetre)
        KeyEntry::SetEnabled(enabled, 1, false);
    else if (!(unit == LevelUnit::kDbm && logDisplay))
        KeyEntry::SetEnabled(enabled, 2, false);

    const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), items, &enabled);
    if (!choice)
        return 0;
    switch (*choice) {
    case 0: return ChangeScale(caption);
    case 1: QueueSettingCommand(CommandCode::kDisplayScaleToggle, NextDisplayMode()); return 0;
    default: return ToggleLevelUnit(caption);
    }
}

int TestBase::ChangeScale(std::string& caption)
{
    const bool logDisplay = packet_->Setting(Settings::kDisplayMode) == 0;
    const uint32_t current = g_levelScale.load();
    const auto value =
        KeyEntry::EnterUnsigned(LoadUiString(logDisplay ? Text::kSetScaleDb : Text::kSetScalePercent), 1, 20, current);
    if (!value || *value == current)
        return 0;
    SetLevelScale(int(*value));
    // Counts each accepted scale change; a cancelled or unchanged entry leaves the count alone.
    ++scaleChangeCount_;
    caption = GetSoftKey2Text();
    return 2;
}

// Between dBm and dBuV/m: the field strength is the level plus the antenna factor.
int TestBase::ToggleLevelUnit(std::string& caption)
{
    switch (LevelUnit(levelUnitState_)) {
    case LevelUnit::kDbm: {
        // The previous antenna factor is offered again. Cancelling leaves the unit at dBm.
        const auto factor = KeyEntry::EnterSigned(LoadUiString(Text::kEnterAntennaFactor), -100, 100, antennaFactor_);
        if (!factor)
            return 0;
        antennaFactor_ = int8_t(*factor);
        levelUnitState_ = uint8_t(LevelUnit::kDbuvPerMetre);
        levelOffset_ = antennaFactor_ + kAntennaFactorBase;
        break;
    }
    case LevelUnit::kDbuvPerMetre:
        levelUnitState_ = uint8_t(LevelUnit::kDbm);
        levelOffset_ = 0;
        break;
    default: return 0; // this mode offers no unit choice
    }
    // Key 107 is refreshed because the level offset it works with has just changed.
    RefreshKey(107);
    caption = GetSoftKey2Text();
    return 2;
}

// Key 109.
int TestBase::OnSoftKey3(std::string&)
{
    // The ultrasonic variant has no pre-amplifier menu; this key toggles the display scale there,
    // the same way as item 1 of key 108.
    if (variant_ == InstrumentVariant::kHxt) {
        QueueSettingCommand(CommandCode::kDisplayScaleToggle, NextDisplayMode());
        return 0;
    }
    const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(),
                                         {LoadUiString(Text::kTogglePreAmp), LoadUiString(Text::kToggleAutoControl)});
    if (!choice)
        return 0;
    if (*choice == 1) {
        // Sent as a toggle, so a second press before it is sent withdraws it.
        QueueToggleCommand(CommandCode::kAgc);
        return 0;
    }
    // Worked cases: code 75 has the pre-amplifier on and becomes 55. Code 50 becomes 70 with the
    // pre-amplifier on. Code 35 becomes 55 and shows the message.
    const int code = int(SettingOnItsWay(Settings::kReceiverGainCode, CommandCode::kReceiverGain));
    if (code >= kPreAmpFirstCode) {
        QueueSettingCommand(CommandCode::kReceiverGain, uint32_t(code - kPreAmpGain));
        return 0;
    }
    // Below 40 the 20 dB are taken off the attenuator instead: the pre-amp stays off.
    if (code <= kGainCodeZeroDb - kPreAmpGain)
        ShowMessage({}, Text::kPreAmpOnMessage);
    QueueSettingCommand(CommandCode::kReceiverGain, uint32_t(code + kPreAmpGain));
    return 0;
}

// Key 110.
int TestBase::OnSoftKey4(std::string&)
{
    // The ultrasonic variant picks from a fixed gain list; the other variants choose between
    // attenuation and gain offset.
    return variant_ == InstrumentVariant::kHxt ? SelectHxtRxGain() : SelectRxGain();
}

int TestBase::SelectHxtRxGain()
{
    // Choice 0 is the top gain; choice k > 0 is 3 - 3k dB.
    std::vector<std::string> items = {"25 dB", "0 dB"};
    for (int db = 3; db <= 30; db += 3)
        items.push_back(FormatText("-%d dB", db));
    // Maps menu index to gain code: 0 gives 84, 1 gives 60, 2 gives 57, and the last item, 11,
    // gives 30.
    const auto codeOf = [](int k) { return k == 0 ? kHxtTopGainCode : kGainCodeZeroDb + 3 - 3 * k; };
    const int code = int(SettingOnItsWay(Settings::kReceiverGainCode, CommandCode::kReceiverGain));
    // Stays -1 when the present code matches no item, so nothing is preselected and any choice is
    // sent.
    int current = -1;
    for (int k = 0; k < int(items.size()); ++k)
        if (codeOf(k) == code)
            current = k;

    const auto choice = KeyEntry::Choose(UiText("Select the RX gain"), items, nullptr, current);
    if (choice && *choice != current)
        QueueSettingCommand(CommandCode::kReceiverGain, uint32_t(codeOf(*choice)));
    return 0;
}

int TestBase::SelectRxGain()
{
    // Items 0 and 1 ask for a number. After them, even indices 2 to 8 are the fixed attenuations
    // 0, 10, 20 and 30 dB, and odd indices 3 to 9 are the same gain offsets.
    std::vector<std::string> items = {LoadUiString(Text::kAttenuationEntry), LoadUiString(Text::kGainOffsetEntry)};
    for (int v = 0; v <= 30; v += 10) {
        items.push_back(LoadUiString(Text::kAttenuationPrefix) + FormatText("%d dB", v));
        items.push_back(LoadUiString(Text::kGainOffsetPrefix) + FormatText("%d dB", v));
    }
    const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), items);
    if (!choice)
        return 0;

    const int code = int(SettingOnItsWay(Settings::kReceiverGainCode, CommandCode::kReceiverGain));
    const bool preAmpOn = code >= kPreAmpFirstCode;
    const int preAmp = preAmpOn ? kPreAmpGain : 0;
    if (*choice == 1) {
        // With the 40 GHz down converter the offset is entered only as a positive attenuation,
        // from 0 to 60. Otherwise it ranges from -60 to 60. Either way it is sent as dB plus 64.
        const int current = int(SettingOnItsWay(Settings::kGainOffsetCode, CommandCode::kGainOffset)) - kGainOffsetZero;
        const bool converter = g_downConverter40GHz.load() != 0;
        const auto value = converter
                               ? KeyEntry::EnterSigned(UiText("Enter 40GHz down converter's attenuation as positive number"),
                                                       0, 60, current)
                               : KeyEntry::EnterSigned(
                                     UiText("Enter gain offset in dB; use >0 number to compensate external attenuator effect"),
                                     -60, 60, current);
        if (value && *value != current)
            QueueSettingCommand(CommandCode::kGainOffset, uint32_t(*value + kGainOffsetZero));
        return 0;
    }
    if (*choice % 2 == 1) {
        // Choice 3 gives code 64 (0 dB), and choice 9 gives 94 (+30 dB).
        QueueSettingCommand(CommandCode::kGainOffset, uint32_t(5 * *choice + 49)); // offset (choice - 3) x 5, + 64
        return 0;
    }

    int newCode = 0;
    if (*choice == 0) {
        // Attenuation now in effect: with the pre-amplifier on and code 70 it is 80 - 70 = 10 dB.
        // A cancelled entry falls back to this value, so the present code is queued again.
        const int present = kGainCodeZeroDb + preAmp - code;
        const auto entered = KeyEntry::EnterSigned(LoadUiString(Text::kSetAttenuation), 0, 60, present);
        newCode = kGainCodeZeroDb + preAmp - (entered ? *entered : present);
    } else {
        // With the pre-amplifier on, choice 2 gives 80 and choice 8 gives 50; with it off, they
        // give 60 and 30.
        newCode = 90 - (preAmpOn ? 0 : kPreAmpGain) - 5 * *choice; // attenuation (choice - 2) x 5
    }
    QueueSettingCommand(CommandCode::kReceiverGain, uint32_t(newCode));
    // Code 60 or below means the pre-amplifier is now off, so the operator is told when it was on
    // before. For example, entering 20 dB with it on gives code 60.
    if (preAmpOn && newCode <= kGainCodeZeroDb)
        ShowMessage({}, Text::kPreAmpOffMessage);
    return 0;
}

// Key 117: the ultrasonic transmitter.
int TestBase::OnSoftKey11(std::string&)
{
    // Key 117 does nothing outside the ultrasonic variant.
    if (variant_ != InstrumentVariant::kHxt)
        return 0;
    const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(),
                                         {LoadUiString(Text::kTxGainControl), LoadUiString(Text::kTxPauseCycles)});
    if (!choice)
        return 0;
    if (*choice == 0)
        return SelectTxGain();
    const uint32_t current = SettingOnItsWay(Settings::kHxtTxPauseCycles, CommandCode::kTxPause);
    // Any accepted entry from 0 to 250 is sent, even when it equals the present pause.
    if (const auto cycles = KeyEntry::EnterUnsigned(UiText("Enter Extra Pause in cycles"), 0, 250, current))
        QueueSettingCommand(CommandCode::kTxPause, *cycles);
    return 0;
}

int TestBase::SelectTxGain()
{
    std::vector<std::string> items;
    for (int db = 9; db >= -18; db -= 3)
        items.push_back(FormatText("%d dB", db));
    if (const auto choice = KeyEntry::Choose(UiText("Select a TX gain level"), items))
        QueueSettingCommand(CommandCode::kTxGain, uint32_t(27 - 3 * *choice)); // gain + 18
    return 0;
}
