// Key 114: the centre frequency, typed in MHz or GHz, picked as a channel of an E-UTRA
// band, as a GSCN or an NR-ARFCN, or recalled from the operator's user frequencies. The
// way it was chosen stays for the whole run, so that the caption and the keypad name the
// frequency the same way; the new frequency goes to the DSP as command 8.
#include <algorithm>

#include "core/BandSelection.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/DuplexKind.h"
#include "core/EutraBandLists.h"
#include "core/EutraBandTable.h"
#include "core/KeyEntryDialogs.h"
#include "core/NrRaster.h"
#include "core/TestBase.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
namespace Text {
constexpr int kEnterCenterFrequency = 1274;
constexpr int kNormalEntry = 3480;
} // namespace Text

constexpr uint32_t kGscnEntryMax = 10000;
constexpr uint32_t kFrequencyMask = 0x0FFFFFFF; // command 8: kHz below the 100-Hz digit

// Nothing to change: the operator cancelled or chose no frequency.
constexpr uint32_t kUnchanged = 1;

struct FrequencyLimits {
    uint32_t lowKhz, highKhz;
};

// The instrument's range as it reported it, in whole MHz.
FrequencyLimits InstrumentLimits()
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    return {uint32_t(info.LowestFrequencyMhz()) * 1000, uint32_t(info.HighestFrequencyMhz()) * 1000};
}

// Into the limits; a range reported upside down ends at its high limit.
uint32_t Clamped(uint32_t kHz, FrequencyLimits limits) { return std::min(std::max(kHz, limits.lowKhz), limits.highKhz); }

const EutraBandRow* SelectedBandRow()
{
    const int32_t selection = g_bandSelection;
    return selection >= 0 && selection < kEutraBandRowCount ? &EutraBandTable[size_t(selection)] : nullptr;
}

// A channel number of the selected band in its current direction.
uint32_t EnterChannelNumber()
{
    const EutraBandRow* row = SelectedBandRow();
    const bool uplink = g_bandUplink != 0;
    if (!row || row->ChannelCount(uplink) == 0)
        return kUnchanged;
    const uint32_t first = row->Offset(uplink);
    const uint32_t last = first + row->ChannelCount(uplink) - 1;
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, UiText("Enter a channel number"), 0, 0, nullptr, first, last,
                         double(first) + g_bandChannelOffset);
    if (keypad.DoModal() != IDOK)
        return kUnchanged;
    const uint32_t channel = std::clamp(keypad.m_value, first, last);
    g_bandChannelOffset = int32_t(channel - first);
    return row->FrequencyKhz(uplink, channel - first);
}

// A point of the synchronisation raster; GSCN 0 gives 0, no frequency.
uint32_t EnterSsbGscn(uint32_t currentKhz)
{
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, UiText("Enter SSB GSCN"), 0, 0, nullptr, 0, kGscnEntryMax,
                         FreqToGscn(currentKhz));
    if (keypad.DoModal() != IDOK)
        return kUnchanged;
    return GscnToFreq(std::min(keypad.m_value, kGscnEntryMax));
}

// A point of the NR global frequency raster.
uint32_t EnterNrArfcn(uint32_t currentKhz)
{
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, UiText("Enter NR-ARFCN"), 0, 0, nullptr, 0, kNrArfcnMax,
                         FreqToNrArfcn(currentKhz));
    if (keypad.DoModal() != IDOK)
        return kUnchanged;
    return NrArfcnToFreq(std::min(keypad.m_value, kNrArfcnMax));
}

// A band of one of the lists, at its centre channel.
uint32_t PickBand(int listChoice)
{
    std::vector<std::string> texts;
    std::vector<int> rows;
    const bool uplink = listChoice == 2;
    if (listChoice == 1)
        ListFddBands(texts, rows);
    else if (uplink)
        ListFddUplinkBands(texts, rows);
    else
        ListTddBands(texts, rows);
    int choice = -1;
    Multi_SelectionDlg list(int(texts.size()), texts.data(), &choice, KeyEntry::MakeASelectionTitle(), nullptr, nullptr,
                            kSelection50Keys, 0, 0);
    if (list.DoModal() != IDOK || choice < 0 || size_t(choice) >= rows.size())
        return kUnchanged;
    const EutraBandRow& row = EutraBandTable[size_t(rows[size_t(choice)])];
    const uint32_t centre = row.ChannelCount(uplink) / 2;
    g_bandSelection = rows[size_t(choice)];
    g_bandUplink = uplink ? 1 : 0;
    g_bandChannelOffset = int32_t(centre);
    return row.FrequencyKhz(uplink, centre);
}

struct BandMenuChoice {
    uint32_t kHz = kUnchanged;
    bool duplexMismatch = false; // a list of the other duplex kind than the mode's was opened
    bool normalEntry = false;    // back to plain MHz entry
};

BandMenuChoice ShowBandMenu(bool modeIsTdd, uint32_t currentKhz)
{
    const std::string items[] = {
        LoadUiString(Text::kNormalEntry), "4G-FD downlink bands", "4G-FD uplink bands", "4G-TD bands",
        "5G-NR SSB-GSCN entry",           "5G-NR-ARFCN entry",
    };
    constexpr int kItems = int(std::size(items));
    int choice = -1;
    Multi_SelectionDlg menu(kItems, items, &choice, LoadUiString(StringId::MakeASelection), nullptr, nullptr,
                            kSelection10Keys, 0, 0);
    BandMenuChoice outcome;
    if (menu.DoModal() != IDOK || choice < 0 || choice >= kItems)
        return outcome;
    switch (choice) {
    case 0:
        g_bandSelection = kBandSelectionNone;
        outcome.normalEntry = true;
        break;
    case 1:
    case 2:
    case 3:
        // Set before the list opens: it stays when the list is cancelled.
        outcome.duplexMismatch = (choice == 1 && modeIsTdd) || (choice == 3 && !modeIsTdd);
        outcome.kHz = PickBand(choice);
        break;
    case 4:
        g_bandSelection = kBandSelectionGscn;
        outcome.kHz = EnterSsbGscn(currentKhz);
        break;
    default:
        g_bandSelection = kBandSelectionNrArfcn;
        outcome.kHz = EnterNrArfcn(currentKhz);
        break;
    }
    return outcome;
}

// The selected band in its other direction at the same channel index; refused for a band
// without that direction or too narrow there.
uint32_t ToggleBandDirection()
{
    const EutraBandRow* row = SelectedBandRow();
    if (!row)
        return kUnchanged;
    const bool other = g_bandUplink == 0;
    const int32_t offset = g_bandChannelOffset;
    if (row->LowKhz(other) == 0 || offset < 0 || uint32_t(offset) >= row->ChannelCount(other))
        return kUnchanged;
    g_bandUplink = other ? 1 : 0;
    return row->FrequencyKhz(other, uint32_t(offset));
}

} // namespace

uint32_t TestBase::ShowFrequencyMenu(uint32_t currentKhz, uint32_t& digit100Hz, const std::string& title)
{
    const FrequencyLimits limits = InstrumentLimits();
    const uint32_t shown = currentKhz < 1 ? currentKhz : Clamped(currentKhz, limits);
    NumKeyPad_Dlg keypad(NumKeyPadKind::Frequency, title, int(std::min(digit100Hz, 9u)), 0, nullptr,
                         limits.lowKhz / 1000, limits.highKhz / 1000, shown / 1000.0);
    if (keypad.DoModal() != IDOK)
        return kUnchanged;
    digit100Hz = keypad.m_fourthDigit;

    uint32_t result = kUnchanged;
    switch (keypad.m_action) {
    case NumKeyPadAction::Value:
        g_bandSelection = kBandSelectionNone;
        result = uint32_t(std::min<uint64_t>(uint64_t(keypad.m_integerPart) * 1000 + keypad.m_thousandths % 1000,
                                             kFrequencyMask));
        break;
    case NumKeyPadAction::BandSelect: {
        const BandMenuChoice band = ShowBandMenu(ModeIsTdd(*packet_), currentKhz);
        if (band.duplexMismatch)
            RequestDuplexSwitch(*packet_);
        if (band.normalEntry)
            RefreshKey(114);
        result = band.kHz;
        break;
    }
    case NumKeyPadAction::BandChannel: result = EnterChannelNumber(); break;
    case NumKeyPadAction::GscnChannel: result = EnterSsbGscn(currentKhz); break;
    case NumKeyPadAction::NrArfcnChannel: result = EnterNrArfcn(currentKhz); break;
    case NumKeyPadAction::ToggleUplink: result = ToggleBandDirection(); break;
    default:
        if (keypad.m_action >= NumKeyPadAction::UserChannel) {
            g_bandSelection = kBandSelectionNone;
            result = SelectFrequencyPreset(keypad.m_action - NumKeyPadAction::UserChannel);
        }
        break;
    }
    return result > 1 ? Clamped(result, limits) : result;
}

int TestBase::OnSoftKey8(std::string& caption)
{
    const CommonSettingsBlock settings = OwnSettings();
    uint32_t digit = settings.Get(Settings::kCenterFrequency100Hz);
    const uint32_t kHz = ShowFrequencyMenu(settings.Get(Settings::kCenterFrequencyKhz), digit,
                                           LoadUiString(Text::kEnterCenterFrequency));
    if (kHz <= 1)
        return 0;
    const uint32_t argument = std::min(digit, 9u) << 28 | (kHz & kFrequencyMask);
    QueueSettingCommand(CommandCode::kCenterFrequency, argument);
    caption = GetSoftKey8Text();
    return 1;
}
