/*
 * Runs a capacitance-and-impedance view on top of the ultrasonic spectrum mode. It loads its own
 * setup block into the command packet and shows each trace point either as impedance or as
 * capacitance, on a linear or log level scale, with an optional band of two lines at twice and
 * half a nominal capacitor value. Key handlers change packet bytes and settings words. One-shot
 * requests travel with their own apply-setup command, and the action byte is cleared at
 * construction, keep-alive and stop-restart. Decoded results go into a record guarded by
 * recordMutex_, and OnTraceDecoded fills the band's points only when the inputs they depend on
 * have changed.
 */
#include "modes/ultrasonic/Gain_Resp_test.h"

#include "modes/ultrasonic/AxisLabels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PointRatio.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/ShowMessage.h"

namespace {
using ultrasonic_axis::LabelColour;
namespace Text {
// Identifiers handed to LoadUiString for captions, status lines and menu titles.
constexpr int kReferenceLevel = 950; // "Reference Level\n"
constexpr int kDisplayGain = 954;    // "DispGain\n"
constexpr int kYMax = 970;
constexpr int kSelectYMax = 974;
constexpr int kSelectYMaxLog = 978;
constexpr int kLogImpedance = 982;
constexpr int kImpedanceMode = 1282;
constexpr int kCapacitanceMode = 1286;
constexpr int kMaskOn = 1426;
constexpr int kMaskOff = 1430;
constexpr int kIdealCapacitor = 1647;
constexpr int kCapacitanceLog = 2196;
constexpr int kCapacitanceLinear = 2200;
constexpr int kImpedanceLog = 2363;
constexpr int kImpedanceLinear = 2367;
} // namespace Text

// The constructor copies kSize bytes starting here into the packet's setup area before it corrects
// them.
constexpr size_t kOwnSetupOffset = 148; // this mode's setup in the settings image
// Shown as 50 x 0.05 = 2.5 on the log scales, both in the key caption and in the top axis label.
constexpr int8_t kCreationReferenceLevel = 50;
constexpr uint32_t kCreationAveraging = 100;
constexpr uint32_t kCreationNominalNf = 100;
// The reference level's range everywhere else; the log Y-max items past it are not offered.
constexpr int kReferenceLevelLimit = 100;
// Log Y-max item k means decade k - 6, so item 0 is -6 and asks for level -120. That is past the
// +-100 limit and stays disabled, while item 1 (-100) and item 11 (+100) can be chosen.
constexpr int kLowestLogDecade = -6;
// Larger exponents give a divider of 0, which leaves the point spacing in force unchanged; up to
// 31 the byte shifted in 64 bits cannot overflow.
constexpr uint32_t kMaxExponent = 31;
// Pixel geometry of the level labels: half the height of each label box, and how far the top label
// is raised.
constexpr int kLevelLabelHalfHeight = 15;
constexpr int kTopLabelRaise = 7;
constexpr int kLabelGap = 4;
// The top label carries its unit, and on log scales the longer "(in log10(...))" text, so its box
// reaches further right.
constexpr int kLinearTopWidening = 12, kLogTopWidening = 87;
// Turns nF x kHz into radians per second times farads: 2*pi*f*1e3*C*1e-9 = C*f*kTwoPi*1e-6.
constexpr double kTwoPi = 6.2831852;
// The i16 fields of the Cx-D points cannot hold more.
constexpr int32_t kMaxPointKhz = std::numeric_limits<int16_t>::max();
// Key 115's choices. The packet keeps half the span in kHz, which is MHz x 500; for example, 50
// MHz is stored as 25000, which still fits the u16 field.
constexpr uint32_t kSpansMhz[] = {5, 10, 20, 30, 50};

// Indexes of key 119's menu in the order the items are listed; the calibrate item is the one
// preselected.
enum CalItem { kModelItem, kPointsItem, kCalibrateItem };

// Indexed by the scale code s, entry s stands for 10^s pF. Marker and axis texts take the unit
// from s / 3 and the factor from 10^(s % 3), so s = 4 reads as 10 nF.
const char* const kDecadeTexts[Gain_Resp_test::kDecades] = {"1 pF",  "10 pF",  "100 pF", "1 nF", "10 nF",
                                                             "100 nF", "1 uF",  "10 uF",  "100 uF", "1 mF",
                                                             "10 mF", "100 mF", "1 F",    "10 F"};

// A band level as a trace value: trunc(x - 0.5), held inside what the level coordinates
// can take (0 Hz gives an infinite impedance, which lies at the top of the graph).
int BandValue(double x)
{
    // Example: x = 2.3 gives trunc(1.8) = 1 and x = -1.2 gives trunc(-1.7) = -1. An infinite x is
    // clamped to +-1e9, and NaN is sent to the bottom.
    constexpr double kLimit = 1e9;
    if (std::isnan(x))
        return -int(kLimit);
    return int(std::trunc(std::clamp(x - 0.5, -kLimit, kLimit)));
}
} // namespace

// Order matters here: the stored setup is copied first and then corrected, and RecomputeLevelScale
// runs last, once the reference level, the display kind and the scale code are all set.
Gain_Resp_test::Gain_Resp_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : US_spana(mainWindow, packet, debugLog)
{
    using namespace CapacitorSetup;
    g_referenceLevel = kCreationReferenceLevel;
    DspCommandPacket& p = *packet_;
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kOwnSetupOffset, kSize);
    // A request kept in a stored setup is not the operator's: it must not reach the DSP
    // with the next start. Stored kinds and models from elsewhere are read as the two the
    // mode knows.
    p.SetByte(kAction, 0);
    p.SetByte(kDisplayKind, p.Byte(kDisplayKind) != 0 ? kCapacitance : kImpedance);
    p.SetByte(kModel, p.Byte(kModel) != 0 ? 1 : 0);
    // The digital-gain setting doubles as the scale code that ScaleCode reads; impedance starts at
    // 0, as key 114 also sets it.
    p.SetSetting(Settings::kDigitalGain, 0);
    p.SetSetting(Settings::kAveragingCount, kCreationAveraging);
    p.SetModeId(kModeId);
    // With 100 nF, switching to capacitance gives ScaleCodeFor(100) = 6, whose graph top is 1 uF.
    nominalNf_ = kCreationNominalNf;
    RecomputeLevelScale();
}

std::string Gain_Resp_test::GetModeName() { return "GRT"; }

uint8_t Gain_Resp_test::DisplayKind() const { return packet_->Byte(CapacitorSetup::kDisplayKind); }
bool Gain_Resp_test::LinearScale() const { return packet_->Setting(Settings::kDisplayMode) != 0; }
uint32_t Gain_Resp_test::ScaleCode() const { return packet_->Setting(Settings::kDigitalGain); }
bool Gain_Resp_test::SerialModel() const { return packet_->Byte(CapacitorSetup::kModel) == 1; }
// The point index is clamped to the four fields. The u16 is read as signed, so a stored 40000
// comes back negative and is then pulled up to the lowest allowed point by key 119.
int32_t Gain_Resp_test::PointKhz(int k) const
{
    return int16_t(packet_->U16(CapacitorSetup::kPointsKhz + 2 * size_t(std::clamp(k, 0, 3))));
}
// The packet holds half the span and the span starts at 0 Hz, so half the span is reported as the
// centre: 5000 kHz for a 10 MHz span.
uint32_t Gain_Resp_test::GetCenterFrequency() { return packet_->U16(CapacitorSetup::kHalfSpanKhz); }
int Gain_Resp_test::GetExtraPointCount() { return packet_->Byte(CapacitorSetup::kFirstPoint); }
// The start stays at 0 Hz; any requested start is refused.
bool Gain_Resp_test::UpdateStartFrequency(uint32_t) { return false; }

// The exchange that carried the request is over.
void Gain_Resp_test::OnKeepAlive() { packet_->SetByte(CapacitorSetup::kAction, 0); }

// A code past the table yields "Invalid" rather than reading outside it.
std::string Gain_Resp_test::DecadeText(uint32_t s) { return s < uint32_t(kDecades) ? kDecadeTexts[s] : "Invalid"; }

// Gives the smallest 10^s pF strictly above four times the nominal. For 100 nF the limit is 400
// and the powers 1, 10 and 100 fit, so the result is 3 + 3 = 6 (1 uF). For 250 nF the limit is
// 1000, four powers fit, and the result is 7. The limit is held in 64 bits so that x4 cannot
// overflow.
uint32_t Gain_Resp_test::ScaleCodeFor(uint32_t nominalNf)
{
    const uint64_t limit = uint64_t(nominalNf) * 4;
    uint32_t powers = 0;
    for (uint64_t power = 1; power <= limit; power *= 10)
        ++powers;
    return 3 + powers;
}

// Span is twice the stored half span. Spacing is R x 1000 / (F << e) kHz per point: R = 100, F =
// 4, e = 3 gives 100000 / 32 = 3125 kHz. Bumping generation_ makes the band be laid again at the
// new spacing.
void Gain_Resp_test::UpdateSpanParameters()
{
    using namespace CapacitorSetup;
    const DspCommandPacket& p = *packet_;
    startFrequencyKhz_ = 0;
    spanKhz_ = int32_t(2 * uint32_t(p.U16(kHalfSpanKhz)));
    const uint64_t a = uint64_t(p.Byte(kRate)) * 1000;
    const uint32_t exponent = p.Byte(kExponent);
    const uint64_t b = exponent <= kMaxExponent ? uint64_t(p.Byte(kDivider)) << exponent : 0;
    // A rate or divider of 0 gives no spacing: the one in force is kept rather than divide
    // by zero.
    if (const auto ratio = PointRatio::Reduced(a, b)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
    generation_.fetch_add(1);
}

void Gain_Resp_test::OnMeasurementStart()
{
    // The figures of the previous run do not belong to this one.
    {
        // CheckResult writes the record under the same lock, so clearing it here cannot race with
        // a result arriving.
        std::lock_guard lock(recordMutex_);
        record_.reset();
    }
    // Forces the first trace of the new run to lay the band again.
    bandLaid_.reset();
    US_spana::OnMeasurementStart();
}

void Gain_Resp_test::OnStopRestart()
{
    // The base handling runs first; any pending one-shot request is then dropped so that it cannot
    // ride with the restarted run.
    US_spana::OnStopRestart();
    packet_->SetByte(CapacitorSetup::kAction, 0);
}

void Gain_Resp_test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    // Vertical dragging is allowed on the log scales only.
    verticalDragEnabled_ = !LinearScale();
    if (!mainWindow_)
        return;
    // Keys 107 and 109 work only in capacitance view; key 108 is always off.
    mainWindow_->EnableKey(107, Capacitance());
    mainWindow_->EnableKey(109, Capacitance());
    mainWindow_->EnableKey(108, false);
    mainWindow_->SetKeyText(114, GetSoftKey8Text());
    mainWindow_->SetKeyText(107, GetSoftKey1Text());
}

std::string Gain_Resp_test::GetStatusText()
{
    const bool linear = LinearScale();
    if (Capacitance())
        return LoadUiString(linear ? Text::kCapacitanceLinear : Text::kCapacitanceLog);
    return LoadUiString(linear ? Text::kImpedanceLinear : Text::kImpedanceLog);
}

std::string Gain_Resp_test::GetSoftKey1Text()
{
    // The reference level is stored in units of 0.05 decade: 50 shows as 2.5.
    const double reference = g_referenceLevel.load() * 0.05;
    if (Capacitance()) {
        if (LinearScale())
            return LoadUiString(Text::kYMax) + DecadeText(ScaleCode());
        return LoadUiString(Text::kReferenceLevel) + FormatText("%.1f\nlog10(uF)", reference);
    }
    if (LinearScale())
        return LoadUiString(Text::kDisplayGain) + FormatText("%d", int(ScaleCode()));
    return LoadUiString(Text::kLogImpedance) + FormatText("%.1f\nlog10(|Zx|)", reference);
}

std::string Gain_Resp_test::GetSoftKey8Text()
{
    return LoadUiString(Capacitance() ? Text::kCapacitanceMode : Text::kImpedanceMode);
}

std::string Gain_Resp_test::GetSoftKey10Text()
{
    return LoadUiString(traceMode_ == kThreeTraces ? Text::kMaskOn : Text::kMaskOff);
}

std::string Gain_Resp_test::GetSoftKey12Text()
{
    return LoadUiString(Text::kIdealCapacitor) + FormatText("%d nF", int(NominalNf()));
}

std::string Gain_Resp_test::GetSoftKey13Text() { return "Cal/Config"; }

void Gain_Resp_test::QueueAction(uint8_t action)
{
    // The request rides with its own command 5 only: when that exchange is over the byte
    // holds 0 again, whatever else was sent meanwhile.
    packet_->QueueCommandWithFields(CommandCode::kApplySetup, 0, {{CapacitorSetup::kAction, action}});
}

// Key 107.
int Gain_Resp_test::OnSoftKey1(std::string& caption)
{
    // In impedance view key 107 keeps its base behaviour.
    if (!Capacitance())
        return TestBase::OnSoftKey1(caption);
    if (LinearScale()) {
        std::vector<std::string> items;
        for (int s = 0; s < kDecades; ++s)
            items.push_back(DecadeText(uint32_t(s)));
        // Preselects the value still on its way to the DSP, if any, so a pending change is not
        // reported as the current one.
        const uint32_t current = SettingOnItsWay(Settings::kDigitalGain, CommandCode::kDigitalGain);
        const auto choice =
            KeyEntry::Choose(LoadUiString(Text::kSelectYMax), items, nullptr, current < uint32_t(kDecades) ? int(current) : -1);
        if (choice && uint32_t(*choice) != current)
            QueueSettingCommand(CommandCode::kDigitalGain, uint32_t(*choice));
        return 0;
    }
    // Twenty level units a decade: item k puts the top at 10^(k - 6) uF. The reference
    // level is a signed byte held to +-100 wherever it is set, so the decades past that
    // range are shown but cannot be chosen.
    std::vector<std::string> items;
    KeyEntry::EnabledItems enabled = KeyEntry::EnableAll(kDecades);
    for (int k = 0; k < kDecades; ++k) {
        items.push_back(FormatText("%d in log10(uF)", k + kLowestLogDecade));
        KeyEntry::SetEnabled(enabled, k, std::abs(20 * (k + kLowestLogDecade)) <= kReferenceLevelLimit);
    }
    // Maps the reference level back to an item: 50 / 20 = 2, plus 6, gives item 8 ("2 in
    // log10(uF)"). Levels off the list are clamped to its ends.
    const int current = std::clamp(g_referenceLevel.load() / 20 - kLowestLogDecade, 0, kDecades - 1);
    const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectYMaxLog), items, &enabled, current);
    if (!choice)
        return 0;
    const int level = 20 * (*choice + kLowestLogDecade);
    // Repeats the range check of the disabled items, so a choice outside +-100 never reaches the
    // signed byte.
    if (std::abs(level) > kReferenceLevelLimit)
        return 0;
    g_referenceLevel = int8_t(level);
    RecomputeLevelScale();
    UpdateControlStates();
    caption = GetSoftKey1Text();
    return 2;
}

// Key 114.
int Gain_Resp_test::OnSoftKey8(std::string& caption)
{
    using namespace CapacitorSetup;
    // Capacitance on a linear scale must be left through the scale key first; the mode refuses to
    // switch kind from there.
    if (Capacitance() && LinearScale()) {
        ShowMessage("Change Linear Scale to Log Scale first using left 3rd button!");
        return 0;
    }
    const uint8_t kind = Capacitance() ? kImpedance : kCapacitance;
    packet_->SetByte(kDisplayKind, kind);
    // The new scale code travels in the settings words of the same command 5.
    packet_->SetSetting(Settings::kDigitalGain, kind == kCapacitance ? ScaleCodeFor(NominalNf()) : 0);
    QueueAction(kDisplayKindChanged);
    caption = GetSoftKey8Text();
    UpdateControlStates();
    return 2;
}

// Key 115.
int Gain_Resp_test::OnSoftKey9(std::string& caption)
{
    std::vector<std::string> items;
    int current = -1;
    for (size_t k = 0; k < std::size(kSpansMhz); ++k) {
        items.push_back(FormatText("%u MHz", unsigned(kSpansMhz[k])));
        if (GetCenterFrequency() == kSpansMhz[k] * 500)
            current = int(k);
    }
    const auto choice = KeyEntry::Choose("Select a frequency span", items, nullptr, current);
    if (!choice)
        return 0;
    // 20 MHz becomes a half span of 10000 kHz and a span of 20000 kHz; spanKhz_ is updated at
    // once, before any new settings arrive.
    const uint32_t halfSpan = kSpansMhz[size_t(*choice)] * 500;
    packet_->SetU16(CapacitorSetup::kHalfSpanKhz, uint16_t(halfSpan));
    spanKhz_ = int32_t(2 * halfSpan);
    caption = GetSoftKey9Text();
    return 3;
}

// Key 116.
int Gain_Resp_test::OnSoftKey10(std::string& caption)
{
    if (traceMode_ == kSingleTrace) {
        // Turning the band on bumps generation_, so the next trace lays it even when nothing else
        // changed.
        traceMode_ = kThreeTraces;
        generation_.fetch_add(1);
    } else {
        traceMode_ = kSingleTrace;
    }
    caption = GetSoftKey10Text();
    return 1;
}

// Key 118.
int Gain_Resp_test::OnSoftKey12(std::string& caption)
{
    const uint32_t current = NominalNf();
    // Accepts 1..kMaxNominalNf; an unchanged value or a cancel leaves everything as it was.
    const auto typed = KeyEntry::EnterUnsigned("Enter Nominal Capcitor value in nF", 1, kMaxNominalNf, current);
    if (!typed || *typed == current)
        return 0;
    // The band depends on the nominal value, so it has to be laid again.
    generation_.fetch_add(1);
    nominalNf_ = std::clamp<uint32_t>(*typed, 1, kMaxNominalNf);
    caption = GetSoftKey12Text();
    return 1;
}

// Key 119.
int Gain_Resp_test::OnSoftKey13(std::string&)
{
    using namespace CapacitorSetup;
    const std::vector<std::string> items = {
        packet_->Byte(kModel) != 0 ? "Change to Parallel Circuit Model" : "Change to Serial Circuit Model",
        "Change Cx-D frequency points", "Calibrate"};
    const auto choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), items, nullptr, kCalibrateItem);
    if (!choice)
        return 0;
    switch (*choice) {
    case kModelItem:
        // Flips between 0 and 1, the only two values the constructor leaves in this byte.
        packet_->SetByte(kModel, uint8_t(packet_->Byte(kModel) ^ 1));
        QueueAction(kToggleModel);
        return 0;
    case kPointsItem: {
        // Between 30 kHz and half the span, and never more than the fields hold.
        const int32_t highest =
            std::max(kLowestPointKhz, std::min<int32_t>(int32_t(GetCenterFrequency()), kMaxPointKhz));
        int32_t values[4], minima[4], maxima[4];
        std::string labels[4], units[4];
        for (int k = 0; k < 4; ++k) {
            // Stored values are pulled into range before the dialog shows them, and they are
            // clamped again when written back.
            values[k] = std::clamp(PointKhz(k), kLowestPointKhz, highest);
            minima[k] = kLowestPointKhz;
            maxima[k] = highest;
            labels[k] = FormatText("F%d", k + 1);
            units[k] = "kHz";
        }
        Multi_Entry_Dlg dialog(nullptr);
        dialog.m_count = 4;
        dialog.m_values = values;
        dialog.m_minima = minima;
        dialog.m_maxima = maxima;
        dialog.m_labels = labels;
        dialog.m_units = units;
        if (dialog.DoModal() != IDOK)
            return 0;
        for (int k = 0; k < 4; ++k)
            packet_->SetU16(kPointsKhz + 2 * size_t(k), uint16_t(std::clamp(values[k], kLowestPointKhz, highest)));
        QueueAction(kNewPoints);
        return 0;
    }
    case kCalibrateItem: QueueAction(kCalibrate); return 0;
    default: return 0;
    }
}

bool Gain_Resp_test::CheckResult(ResultWords result)
{
    // Results without the record (too few extra words) still carry a trace.
    std::optional<CapacitorRecord::Record> record = CapacitorRecord::Decode(result, extraWords_);
    std::lock_guard lock(recordMutex_);
    if (record)
        record_ = record;
    return true;
}

std::optional<CapacitorRecord::Record> Gain_Resp_test::LastRecord() const
{
    std::lock_guard lock(recordMutex_);
    // Returns a copy taken under the lock, so callers never read the record while CheckResult is
    // replacing it.
    return record_;
}

std::string Gain_Resp_test::GetResultText()
{
    const auto record = LastRecord();
    return record ? CapacitorRecord::Text(*record, SerialModel()) : std::string();
}

// One line per Cx-D frequency point once calibrated.
int Gain_Resp_test::ResultTextLines() const { return int(CapacitorRecord::kPoints); }

double Gain_Resp_test::PointMhz(int point) const
{
    if (ratioDenominator_ == 0)
        return 0.0;
    // Frequency is (first index + point) x kHz per point: first 2, point 3 and 3125 kHz give 15625
    // kHz, or 15.625 MHz. With no spacing known, the result is 0.
    const double index = double(packet_->Byte(CapacitorSetup::kFirstPoint)) + point;
    return index * ratioNumerator_ / ratioDenominator_ * 0.001;
}

std::string Gain_Resp_test::GetMarkerText(int marker, int point)
{
    // Markers outside both the point count and the decoded trace show nothing.
    if (point < 0 || point >= points_ || size_t(point) >= decoded_.size())
        return {};
    const int value = decoded_[size_t(point)];
    const double mhz = PointMhz(point);
    const int m = marker + 1;
    if (!Capacitance()) {
        if (LinearScale())
            return FormatText("M%d: %.1f @ %.6fMHz", m, value * 0.01, mhz);
        return FormatText("M%d: %.1fdB @ %.6fMHz", m, value * 0.01, mhz);
    }
    if (!LinearScale())
        return FormatText("M%d: %.1f in log10(uF) @ %.6fMHz", m, value * 5e-4, mhz);
    const uint32_t s = ScaleCode();
    // With s = 6, a value of 5000 gives 5000 x 1e-4 x 10^0 = 0.5, and s / 3 = 2 selects uF.
    const double c = value * 1e-4 * std::pow(10.0, double(s % 3));
    switch (s / 3) {
    case 0: return FormatText("M%d: %.3f pF @ %.6fMHz", m, c, mhz);
    case 1: return FormatText("M%d: %.3f nF @ %.6fMHz", m, c, mhz);
    case 2: return FormatText("M%d: %.3f uF @ %.6fMHz", m, c, mhz);
    case 3: return FormatText("M%d: %.3f mF @ %.6fMHz", m, c, mhz);
    default: return FormatText("M%d: %.3f F @ %.6fMHz", m, c, mhz);
    }
}

std::pair<double, double> Gain_Resp_test::BandLevels(int point) const
{
    const double c = NominalNf();
    const uint32_t s = ScaleCode();
    if (Capacitance()) {
        const double cUf = c * 0.001;
        if (LinearScale()) {
            // Lines at 200 % and 50 % of the nominal value.
            const double v = std::pow(10.0, double(s));
            // For 100 nF at s = 6: 0.1 x 200 x 100 x 1e6 / 1e6 = 2000, which the marker reads as
            // 0.2 uF, or 200 % of nominal.
            return {cUf * 200 * 100 * 1e6 / v, cUf * 50 * 100 * 1e6 / v};
        }
        const double l = std::log10(cUf);
        // Adding and subtracting 0.3 decade puts the lines near twice and half the nominal value:
        // 100 nF gives -1400 and -2600, read as -0.7 and -1.3.
        return {(l + 0.3) * 20 * 100, (l - 0.3) * 20 * 100};
    }
    // The impedance of twice and of half the nominal capacitance at the point's frequency.
    const double x = ratioDenominator_ != 0 ? (double(packet_->Byte(CapacitorSetup::kFirstPoint)) + point) *
                                                   ratioNumerator_ / ratioDenominator_
                                             : 0.0;
    const double b = c * kTwoPi * 1e-6;
    if (!LinearScale()) {
        const double twice = x * 2 * b, half = x * b / 2;
        // Each value is 1000 x log10(|Z|^2) for a capacitance of 2C or C/2. At 1000 kHz and 100
        // nF, 2C gives about -198 and C/2 about 1006. At 0 Hz, or with no spacing known, the value
        // is infinite and BandValue clamps it.
        return {std::log10(1.0 / (twice * twice)) * 1000, std::log10(1.0 / (half * half)) * 1000};
    }
    // At zero frequency both lines sit at g, which is 10000 for scale code 0.
    const double g = std::sqrt(std::pow(2.0, double(s))) * 10000;
    const double a20 = x * 20 * b, a5 = x * 5 * b;
    return {g * std::sqrt(1.44 / (a20 * a20 + 1.44)), g * std::sqrt(1.44 / (a5 * a5 + 1.44))};
}

void Gain_Resp_test::OnTraceDecoded(int16_t*)
{
    if (traceMode_ != kThreeTraces || points_ < 1)
        return;
    const size_t n = size_t(points_);
    // The band needs the second and third thirds of the point buffer; a shorter buffer is left
    // untouched.
    if (tracePoints_.size() < 3 * n)
        return;
    // The band is laid again when its settings changed, and also when the level scale or
    // the graph moved: its points are level coordinates, like the trace's.
    const BandInputs inputs{generation_.load(), DisplayKind(),  OwnSettings().Get(Settings::kDisplayMode),
                            ScaleCode(),        topLevel_,      levelLow_,
                            levelHigh_,         points_};
    // Laying the band on every trace is skipped while every input it depends on is unchanged.
    if (bandLaid_ && *bandLaid_ == inputs)
        return;
    bandLaid_ = inputs;
    POINT* upper = tracePoints_.data() + n;
    POINT* lower = upper + n;
    if (Capacitance()) {
        // In capacitance view the lines do not depend on frequency, so one pair of levels serves
        // every point.
        const auto [t1, t2] = BandLevels(0);
        const int y1 = LevelCoordinate(BandValue(t1)), y2 = LevelCoordinate(BandValue(t2));
        for (size_t j = 0; j < n; ++j) {
            upper[j].y = y1;
            lower[j].y = y2;
        }
        return;
    }
    for (size_t j = 0; j < n; ++j) {
        const auto [t1, t2] = BandLevels(int(j));
        upper[j].y = LevelCoordinate(BandValue(t1));
        lower[j].y = LevelCoordinate(BandValue(t2));
    }
}

double Gain_Resp_test::LabelStep() const
{
    // Linear label step is 0.01 x 10^(s % 3) per level unit; on log scales each unit is 0.05.
    return LinearScale() ? 0.01 * std::pow(10.0, double(ScaleCode() % 3)) : 0.05;
}

std::vector<std::string> Gain_Resp_test::LevelAxisTexts() const
{
    const double d = LabelStep();
    std::vector<std::string> texts;
    int level = topLevel_;
    const int step = g_levelScale.load();
    for (int i = 0; i <= g_graticule.verticalDivisions; ++i, level -= step) {
        if (i > 0) {
            texts.push_back(FormatText("%.1f", level * d));
            continue;
        }
        if (!LinearScale()) {
            const double reference = g_referenceLevel.load() * 0.05;
            texts.push_back(Capacitance() ? FormatText("%.1f (in log10(uF))", reference)
                                          : FormatText("%.1f (in log10(Ohm))", reference));
            continue;
        }
        // The 0.1 nudge keeps a top such as 99.99999 from truncating to 99.
        const int top = int(level * d + 0.1);
        switch (ScaleCode() / 3) {
        case 0: texts.push_back(FormatText("%dpF", top)); break;
        case 1: texts.push_back(FormatText("%dnF", top)); break;
        case 2: texts.push_back(FormatText("%duF", top)); break;
        case 3: texts.push_back(FormatText("%dmF", top)); break;
        default: texts.push_back(FormatText("%d F", top)); break;
        }
    }
    return texts;
}

void Gain_Resp_test::DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex)
{
    if (secondGraph)
        return; // one graph only
    const std::vector<std::string> texts = LevelAxisTexts();
    const int divisions = g_graticule.verticalDivisions;
    // Background mode and text colour are saved here and restored after the loop, so later drawing
    // on the same context is unaffected.
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    for (int i = 0; i <= divisions && size_t(i) < texts.size(); ++i) {
        int y = mainGraph_.top + i * divisionPixelsY_;
        int right = mainGraph_.left - kLabelGap;
        if (i == 0) {
            // The top label names the unit and needs the room of a few more characters.
            y -= kTopLabelRaise;
            right += LinearScale() ? kLinearTopWidening : kLogTopWidening;
        }
        CRect box(0, y - kLevelLabelHalfHeight, right, y + kLevelLabelHalfHeight);
        // The middle label takes the highlighted colour.
        dc->SetTextColor(LabelColour(i == divisions / 2, colourIndex));
        dc->DrawText(texts[size_t(i)], &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

// Builds this mode with the creation defaults set in the constructor.
TestBase* CreateGainRespTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    return new Gain_Resp_test(mainWindow, packet, debugLog);
}
