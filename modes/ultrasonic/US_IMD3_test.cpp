/*
 * Runs the IMD3 test on top of the ultrasonic analyser: the constructor lays this mode's 12-byte
 * setup and mode id over what the analyser's constructor wrote, and the span is centred on the
 * tone instead of starting at 0 Hz. CheckResult stores the packed result word and four marker
 * indices under resultMutex_, and LastResultWord, GetResultText and InitMarkerSet read them under
 * the same lock. OnMeasurementStart and any short result clear both, so an empty word and markers
 * of -1 mean there is nothing to show. The soft keys edit the tone, RBW coefficient, spacing,
 * search bit and test kind in the setup words.
 */
#include "modes/ultrasonic/US_IMD3_test.h"

#include <algorithm>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PointRatio.h"
#include "modes/ultrasonic/AxisLabels.h"
#include "resources/StringTable.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
namespace Text {
constexpr int kReferenceLevel = 950; // "Reference Level\n"
constexpr int kDisplayGain = 954;    // "DispGain\n"
constexpr int kEnterCentre = 1274;
constexpr int kSpacing = 1418;       // "Freq Spacing"
constexpr int kEnterSpacing = 1422;
constexpr int kFirstKind = 1631;     // four test kinds, four ids apart
constexpr int kAutoSearch = 1687;
constexpr int kRbwScale = 1790;
constexpr int kTitleLog = 2180;
constexpr int kTitleLinear = 2184;
} // namespace Text

constexpr size_t kOwnSetupOffset = 116; // this mode's setup in the settings image
constexpr uint32_t kAveraging = 10;
constexpr uint32_t kMaxRbwCoefficient = 2;
constexpr int kSpacingMargin = 10; // kHz
} // namespace

US_IMD3_test::US_IMD3_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : US_spana(mainWindow, packet, debugLog)
{
    DspCommandPacket& p = *packet_;
    // The base constructor has already written its 20 setup bytes and set kTxToneHz to 0. This
    // copy replaces only the first 12, so bytes 12..19 keep what the base wrote.
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kOwnSetupOffset, ImdSetup::kBytes);
    p.SetModeId(kModeId);
    p.SetSetting(Settings::kAveragingCount, kAveraging);
}

US_IMD3_test::~US_IMD3_test()
{
    // The next factory setup of this test starts from the tone and spacing it ran with.
    g_imdToneKhz = uint16_t(packet_->SetupSetting(ImdSetup::kToneKhz));
    // Both casts fit: the tone has 15 bits and the spacing has 13.
    g_imdSpacingKhz = uint16_t(packet_->SetupSetting(ImdSetup::kSpacingKhz));
}

std::string US_IMD3_test::GetModeName() { return "IMD"; }

uint32_t US_IMD3_test::GetCenterFrequency() { return packet_->SetupSetting(ImdSetup::kToneKhz); }

// Returning false refuses any centre request. The start always comes from the tone, through
// UpdateSpanParameters.
bool US_IMD3_test::UpdateStartFrequency(uint32_t) { return false; }

void US_IMD3_test::OnMeasurementStart()
{
    // A result of the previous run says nothing about this one.
    {
        std::lock_guard lock(resultMutex_);
        lastWord_.reset();
        markerPositions_.fill(-1);
    }
    US_spana::OnMeasurementStart();
}

void US_IMD3_test::UpdateSpanParameters()
{
    const DspCommandPacket& p = *packet_;
    const uint32_t tone = p.SetupSetting(ImdSetup::kToneKhz);
    // The span is the tone shifted right by the span shift. For example, a tone of 200 kHz with a
    // shift of 2 gives a 50 kHz span starting at 175 kHz.
    spanKhz_ = int32_t(tone >> p.SetupSetting(ImdSetup::kSpanShift));
    startFrequencyKhz_ = int32_t(tone) - spanKhz_ / 2; // centred on the tone
    const uint64_t a = uint64_t(p.SetupSetting(ImdSetup::kRate)) * 1000;
    // Unlike the analyser, there is no +7 in the shift here. For example, rate 8, divider 1 and
    // exponent 6 give 8000/64, which is 125 kHz per point.
    const uint64_t b = uint64_t(p.SetupSetting(ImdSetup::kDivider)) << p.SetupSetting(ImdSetup::kExponent);
    // A rate or divider of 0 gives no spacing: the one in force is kept.
    if (const auto ratio = PointRatio::Reduced(a, b)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
}

bool US_IMD3_test::CheckResult(ResultWords result)
{
    // A result with fewer than five words clears the stored word and markers instead of keeping
    // stale ones, and still returns true.
    if (extraWords_ < kResultWords || result.size() < size_t(kResultWords)) {
        std::lock_guard lock(resultMutex_);
        lastWord_.reset();
        markerPositions_.fill(-1);
        return true;
    }
    const uint32_t word = result[0];
    std::array<int32_t, 4> positions;
    // A point index is taken only when it lies on the trace.
    for (size_t m = 0; m < positions.size(); ++m) {
        const uint32_t index = result[1 + m];
        // A negative points_ counts as 0, so every index becomes -1. With 1024 points, an index of
        // 1500 also gives -1.
        positions[m] = index < uint32_t(std::max(points_, 0)) ? int32_t(index) : -1;
    }
    {
        std::lock_guard lock(resultMutex_);
        lastWord_ = word;
        markerPositions_ = positions;
    }
    // Bits 13 and up of a search word carry the spacing reached so far. For example, (250 << 13) |
    // 4 stores a spacing of 250 kHz. A word at or above kNoResult is not taken.
    if ((word & ImdResult::kSearching) && word < ImdResult::kNoResult) {
        // The spacing the search has reached so far.
        packet_->SetSetupSetting(ImdSetup::kSpacingKhz, (word >> 13) & ImdSetup::kMaxSpacingKhz);
        RefreshKey(116);
    }
    return true;
}

std::optional<uint32_t> US_IMD3_test::LastResultWord() const
{
    std::lock_guard lock(resultMutex_);
    return lastWord_;
}

// Bits 0..1 hold the kind, bit 2 the searching flag, bits 3..12 the level in tenths of a dB, and
// bits 13 and up the value. The searching bit is tested first, so a searching word at or above
// kNoResult still reads as searching. For example, (5000 << 13) | (452 << 3) | 1 gives
// "gamma=0.5000, IMD3=45.2dB", and kind 2 with a value of 1234 gives "df=12.34 kHz".
std::string US_IMD3_test::ResultWordText(uint32_t w)
{
    if (w & ImdResult::kSearching)
        return (w & ImdResult::kKindMask) == 0 ? "Searching for frequency" : "Searching for frequencies";
    if (w >= ImdResult::kNoResult)
        return "No measurable results";
    const uint32_t x = w >> 13;
    const uint32_t kind = w & ImdResult::kKindMask;
    if (kind == 2)
        return FormatText("df=%.2f kHz", double(float(x) * 0.01f));
    const float coefficient = float(x) * 1e-4f;
    const float level = float((w >> 3) & 0x3FF) * 0.1f;
    if (kind == 1)
        return FormatText("gamma=%.4f, IMD3=%.1fdB", double(coefficient), double(level));
    return FormatText("beta=%.4f, IMD2=%.1fdB", double(coefficient), double(level));
}

std::string US_IMD3_test::GetResultText()
{
    const auto word = LastResultWord();
    return word ? ResultWordText(*word) : std::string();
}

void US_IMD3_test::InitMarkerSet(std::array<int32_t, 6>& record)
{
    // All six entries are set to -1 first, and only the first four receive the result's positions.
    record.fill(-1);
    std::lock_guard lock(resultMutex_);
    std::copy(markerPositions_.begin(), markerPositions_.end(), record.begin());
}

std::string US_IMD3_test::GetMarkerText(int marker, int point)
{
    // Unlike the analyser, this always reads decoded_ and never the max-hold trace.
    if (point < 0 || point >= points_ || size_t(point) >= decoded_.size())
        return {};
    const double level = decoded_[size_t(point)] * 0.01;
    const uint64_t index = uint64_t(point) + packet_->SetupSetting(ImdSetup::kIndexOffset);
    // The point is offset by the 24-bit index offset and scaled by the kHz-per-point fraction. For
    // example, point 10 with offset 1000 and 125 kHz per point gives 126250 kHz, shown as
    // 126.250000MHz.
    const double mhz = double(index) * ratioNumerator_ / ratioDenominator_ * 0.001;
    if (OwnSettings().Get(Settings::kDisplayMode) != 0)
        return FormatText("M%d: %.1f @ %.6fMHz", marker + 1, level, mhz);
    return FormatText("M%d: %.1fdB @ %.6fMHz", marker + 1, level, mhz);
}

void US_IMD3_test::UpdateControlStates()
{
    // This calls TestBase directly, so the analyser's disabling of keys 114, 116 and 119 does not
    // apply to this mode.
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    // Key 116 is enabled only for test kinds 0 and 1.
    mainWindow_->EnableKey(116, packet_->SetupSetting(ImdSetup::kTestKind) < 2);
    if (g_deviceInfo.Get().bytes[DeviceInfoBlock::kSweepStepChangeableOffset] == 0)
        mainWindow_->EnableKey(110, false);
}

std::string US_IMD3_test::GetSoftKey1Text()
{
    // A nonzero display mode shows the digital gain; display mode 0 shows the reference level in
    // dB.
    if (packet_->Setting(Settings::kDisplayMode) != 0)
        return LoadUiString(Text::kDisplayGain) + FormatText("%d", int(packet_->Setting(Settings::kDigitalGain)));
    return LoadUiString(Text::kReferenceLevel) + FormatText("%d dB", int(g_referenceLevel.load()));
}

std::string US_IMD3_test::GetSoftKey4Text() { return TestBase::GetSoftKey4Text(); }

std::string US_IMD3_test::GetSoftKey9Text()
{
    return LoadUiString(Text::kRbwScale) + FormatText("\n%d", int(packet_->SetupSetting(ImdSetup::kRbwCoefficient)));
}

std::string US_IMD3_test::GetSoftKey10Text()
{
    return LoadUiString(Text::kSpacing) + FormatText("\n%u kHz", unsigned(packet_->SetupSetting(ImdSetup::kSpacingKhz)));
}

std::string US_IMD3_test::GetSoftKey12Text() { return LoadUiString(Text::kAutoSearch); }

std::string US_IMD3_test::GetSoftKey13Text()
{
    // The kind (0..3) selects a string id four apart from the first. For example, kind 2 gives
    // Text::kFirstKind + 8.
    return LoadUiString(Text::kFirstKind + 4 * int(packet_->SetupSetting(ImdSetup::kTestKind)));
}

std::string US_IMD3_test::GetStatusText()
{
    return LoadUiString(OwnSettings().Get(Settings::kDisplayMode) != 0 ? Text::kTitleLinear : Text::kTitleLog);
}

int US_IMD3_test::OnSoftKey8(std::string& caption)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // The tone is kept in 15 bits of kHz: the keypad offers no more than they hold.
    const uint32_t lowestKhz = std::clamp<uint32_t>(
        std::max(uint32_t(info.LowestFrequencyMhz()) * 1000, LowestDrawableToneKhz()), 1, ImdSetup::kMaxToneKhz);
    // A device highest frequency of 0 means no device limit, so the 15-bit maximum applies.
    uint32_t highestKhz = info.HighestFrequencyMhz() != 0
                              ? std::min<uint32_t>(uint32_t(info.HighestFrequencyMhz()) * 1000, ImdSetup::kMaxToneKhz)
                              : ImdSetup::kMaxToneKhz;
    // The upper limit is raised to the lower one so that the range is never inverted.
    highestKhz = std::max(highestKhz, lowestKhz);
    const uint32_t current = GetCenterFrequency();
    NumKeyPad_Dlg keypad(NumKeyPadKind::Decimal, LoadUiString(Text::kEnterCentre), 0, 0, nullptr, lowestKhz * 0.001,
                         highestKhz * 0.001, current * 0.001);
    if (keypad.DoModal() != IDOK)
        return 0;
    // The whole typed value is held to the limits, a value below 1 MHz included.
    const uint64_t typed = uint64_t(keypad.m_integerPart) * 1000 + keypad.m_thousandths % 1000;
    // For example, a typed 0.5 becomes 500 kHz and is then raised to lowestKhz if it lies below
    // it.
    const uint32_t khz = uint32_t(std::clamp<uint64_t>(typed, lowestKhz, highestKhz));
    if (khz == current)
        return 0;
    packet_->SetSetupSetting(ImdSetup::kToneKhz, khz);
    caption = GetSoftKey8Text();
    return 3;
}

uint32_t US_IMD3_test::LowestDrawableToneKhz() const
{
    // For example, 10 divisions with a shift of 3 give 80 kHz, whose span of 80 >> 3 = 10 kHz
    // gives one kHz per division.
    return uint32_t(ultrasonic_axis::Divisions()) << packet_->SetupSetting(ImdSetup::kSpanShift);
}

int US_IMD3_test::OnSoftKey9(std::string& caption)
{
    const uint32_t current = packet_->SetupSetting(ImdSetup::kRbwCoefficient);
    const auto value = KeyEntry::EnterUnsigned("Enter RBW coefficient [0,2]:", 0, kMaxRbwCoefficient, current);
    if (!value || *value == current)
        return 0;
    // The min keeps the stored value within the 2-bit range even if the entry returns more.
    packet_->SetSetupSetting(ImdSetup::kRbwCoefficient, std::min(*value, kMaxRbwCoefficient));
    caption = GetSoftKey9Text();
    return 3;
}

int US_IMD3_test::OnSoftKey10(std::string& caption)
{
    DspCommandPacket& p = *packet_;
    const uint32_t current = p.SetupSetting(ImdSetup::kSpacingKhz);
    // Up to a quarter of the tone less the margin; below a tone of 80 kHz that lies under
    // the lower limit and the keypad's own range rules decide.
    const int highest = int(p.SetupSetting(ImdSetup::kToneKhz) >> 2) - kSpacingMargin;
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, LoadUiString(Text::kEnterSpacing), 0, 0, nullptr,
                         kSpacingMargin, highest, current);
    int result = 0;
    if (keypad.DoModal() == IDOK && keypad.m_value != current) {
        // Typing a spacing switches the automatic search off.
        p.SetSetupSetting(ImdSetup::kSearch, 0);
        // The typed value is limited to what the 13-bit field holds.
        p.SetSetupSetting(ImdSetup::kSpacingKhz, std::min(keypad.m_value, ImdSetup::kMaxSpacingKhz));
        caption = GetSoftKey10Text();
        result = 1;
    }
    // The instrument takes the setup as it now stands, whatever the answer.
    QueueSettingCommand(CommandCode::kApplySetup);
    return result;
}

int US_IMD3_test::OnSoftKey12(std::string&)
{
    // The search bit is set and the setup is sent. The spacing then follows the search words that
    // CheckResult receives, while the caption stays as it is.
    packet_->SetSetupSetting(ImdSetup::kSearch, 1);
    QueueSettingCommand(CommandCode::kApplySetup);
    return 0;
}

int US_IMD3_test::OnSoftKey13(std::string& caption)
{
    const uint32_t kind = packet_->SetupSetting(ImdSetup::kTestKind);
    // The kind cycles 0 → 1 → 2 → 0; a kind of 3 also returns to 0.
    packet_->SetSetupSetting(ImdSetup::kTestKind, kind >= 2 ? 0 : kind + 1);
    caption = GetSoftKey13Text();
    return 3;
}

TestBase* CreateUsImd3Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    // The variant byte is ignored, and the caller owns the object this returns.
    return new US_IMD3_test(mainWindow, packet, debugLog);
}
