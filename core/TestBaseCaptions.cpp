// The captions every mode shows on its soft keys unless it has its own: the level and
// gain settings, averaging, the tool menus and the centre frequency. Each is built from
// the packet's settings words and the shared display values, in the operator's language.

#include "core/BandSelection.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/EutraBandTable.h"
#include "core/InstrumentVariant.h"
#include "core/NrRaster.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "resources/StringTable.h"

namespace {
namespace Caption {
constexpr int kReferenceLevel = 950;  // "Reference Level\n"
constexpr int kDisplayGain = 954;     // "DispGain\n"
constexpr int kUnitsPerDivision = 1000;
constexpr int kLogScale = 1035;
constexpr int kLinearScale = 1039;
constexpr int kFullWave = 1043;
constexpr int kPreAmp = 1079;
constexpr int kAutoControl = 1083;
constexpr int kAttenuation = 1104;
constexpr int kGainOffset = 1116;
constexpr int kRxGain = 1132;
constexpr int kAveraging = 1170;
constexpr int kCaptureTools = 1210;
constexpr int kHxtCaptureTools = 1222;
constexpr int kMoreMenu = 1250;
constexpr int kHxtMoreMenu = 1262;
constexpr int kFrequency = 1270;
constexpr int kHxtCenterFrequency = 1278;
constexpr int kTxGainPause = 1522;
constexpr int kMode = 1945;
} // namespace Caption

// Receiver gain codes from this one on switch the pre-amplifier in.
constexpr uint32_t kPreAmpGainCode = 61;
constexpr int kGainCodeZeroDb = 60;
constexpr int kGainOffsetZero = 64;
constexpr int kTxGainZero = 18;
constexpr int kAntennaFactorBase = 107;

std::string DisplayModeName(uint32_t displayMode)
{
    switch (displayMode) {
    case 0: return LoadUiString(Caption::kLogScale);
    case 1: return LoadUiString(Caption::kLinearScale);
    default: return LoadUiString(Caption::kFullWave);
    }
}

// The line under the frequency that names it the way the operator chose it: band and
// channel number, or a point of one of the NR rasters. Off the chosen raster, none.
std::string BandLine(uint32_t kHz, uint32_t digit100Hz)
{
    const int32_t selection = g_bandSelection;
    if (selection >= 0 && selection < kEutraBandRowCount) {
        const EutraBandRow& row = EutraBandTable[size_t(selection)];
        const bool uplink = g_bandUplink != 0;
        const uint32_t channel = row.Offset(uplink) + uint32_t(g_bandChannelOffset);
        return FormatText(uplink ? "\nB%d,uch=%u" : "\nB%d, ch=%u", int(row.band), channel);
    }
    // A 100-Hz digit puts the frequency between the rasters' kHz points.
    if (digit100Hz != 0)
        return {};
    if (selection == kBandSelectionGscn) {
        uint32_t gscn = 0;
        return IsOnGscnRaster(kHz, gscn) ? FormatText("\n(GSCN: %u)", gscn) : std::string();
    }
    if (selection == kBandSelectionNrArfcn) {
        uint32_t arfcn = 0;
        return IsOnNrArfcnRaster(kHz, arfcn) ? FormatText("\n(ACN=%u)", arfcn) : std::string();
    }
    return {};
}
} // namespace

void TestBase::InitMarkerSet(std::array<int32_t, 6>& record) { record.fill(-1); }

std::string TestBase::GetSoftKey1Text()
{
    const CommonSettingsBlock s = OwnSettings();
    if (s.Get(Settings::kDisplayMode) != 0)
        return LoadUiString(Caption::kDisplayGain) + FormatText("%d", int(s.Get(Settings::kDigitalGain)));
    const int reference = g_referenceLevel.load();
    std::string text = LoadUiString(Caption::kReferenceLevel) + FormatText("%d dBm", reference);
    if (levelUnitState_ == 2)
        text += FormatText("\n(%d dBuV/m)", reference + antennaFactor_ + kAntennaFactorBase);
    return text;
}

std::string TestBase::GetSoftKey2Text()
{
    const unsigned scale = g_levelScale.load();
    if (variant_ == InstrumentVariant::kHxt)
        return LoadUiString(Caption::kUnitsPerDivision) + FormatText("%u", scale);
    std::string text = LoadUiString(Caption::kUnitsPerDivision) + FormatText("%u\n", scale) +
                       DisplayModeName(OwnSettings().Get(Settings::kDisplayMode));
    if (levelUnitState_ != 0)
        text += "\ndBm | dBuV/m";
    return text;
}

std::string TestBase::GetSoftKey3Text()
{
    const CommonSettingsBlock s = OwnSettings();
    if (variant_ == InstrumentVariant::kHxt)
        return DisplayModeName(s.Get(Settings::kDisplayMode));
    return LoadUiString(Caption::kPreAmp) + (s.Get(Settings::kReceiverGainCode) >= kPreAmpGainCode ? "ON\n" : "OFF\n") +
           LoadUiString(Caption::kAutoControl) + (s.Get(Settings::kGainOption) ? "ON" : "OFF");
}

std::string TestBase::GetSoftKey4Text()
{
    const CommonSettingsBlock s = OwnSettings();
    const int code = int(s.Get(Settings::kReceiverGainCode));
    if (variant_ == InstrumentVariant::kHxt)
        return LoadUiString(Caption::kRxGain) + FormatText("%d dB", code - kGainCodeZeroDb);
    // The pre-amplifier adds 20 dB ahead of the attenuator.
    const int attenuation = code < int(kPreAmpGainCode) ? kGainCodeZeroDb - code : kGainCodeZeroDb + 20 - code;
    const int gainOffset = int(s.Get(Settings::kGainOffsetCode)) - kGainOffsetZero;
    return LoadUiString(Caption::kAttenuation) + FormatText("%d dB\n", attenuation) +
           LoadUiString(Caption::kGainOffset) + FormatText("%d", gainOffset);
}

std::string TestBase::GetSoftKey5Text()
{
    return LoadUiString(Caption::kAveraging) + FormatText("%u", unsigned(OwnSettings().Get(Settings::kAveragingCount)));
}

std::string TestBase::GetSoftKey6Text()
{
    return LoadUiString(variant_ == InstrumentVariant::kHxt ? Caption::kHxtCaptureTools : Caption::kCaptureTools);
}

std::string TestBase::GetSoftKey7Text()
{
    return LoadUiString(variant_ == InstrumentVariant::kHxt ? Caption::kHxtMoreMenu : Caption::kMoreMenu);
}

std::string TestBase::GetSoftKey8Text()
{
    const uint32_t kHz = GetCenterFrequency();
    if (variant_ == InstrumentVariant::kHxt)
        return LoadUiString(Caption::kHxtCenterFrequency) + FormatText("%.3f MHz", kHz * 0.001);
    // The 100-Hz digit follows the kHz digits: 2412000 kHz and digit 5 read 2412.0005 MHz.
    const uint32_t digit = OwnSettings().Get(Settings::kCenterFrequency100Hz);
    return LoadUiString(Caption::kFrequency) + FormatText("%.3f%u MHz", kHz * 0.001, unsigned(digit)) +
           BandLine(kHz, digit);
}

std::string TestBase::GetSoftKey11Text()
{
    if (variant_ != InstrumentVariant::kHxt)
        return " ";
    const CommonSettingsBlock s = OwnSettings();
    const int gain = int(s.Get(Settings::kModeFamilyBits)) - kTxGainZero;
    const unsigned cycles = s.Get(Settings::kHxtTxPauseCycles);
    const std::string head = LoadUiString(Caption::kTxGainPause);
    if (cycles == 0)
        return head + FormatText("%d dB\n0 us", gain);
    return head + FormatText("%d dB\n%u x %u us", gain, cycles, unsigned(s.Get(Settings::kHxtTxSettings)));
}

std::string TestBase::GetSoftKey14Text() { return LoadUiString(Caption::kMode); }
