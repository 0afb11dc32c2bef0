/*
 * Runs the ultrasonic response test, which shows a response either over time (with the depth at
 * the wave speed) or as a spectrum from 0 Hz to twice the centre frequency. The constructor loads
 * this mode's setup from its own place in the settings image, pulls every field into range and
 * fixes the averaging. UpdateSpanParameters derives the span and the kHz-per-point ratio from the
 * setup bytes. That ratio feeds the frequency marker texts and the lowest centre that key 114
 * accepts. The keys write the packet's setup bytes directly, except actions, which RequestAction
 * queues with their own settings command.
 */
#include "modes/ultrasonic/GRESP_test.h"

#include "modes/ultrasonic/AxisLabels.h"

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
#include "modes/ultrasonic/WaveSpeed.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
using ultrasonic_axis::Divisions;
using ultrasonic_axis::LabelColour;
using ultrasonic_axis::LastTimeLabelShift;
namespace Text {
constexpr int kReferenceLevel = 950; // "Reference Level\n"
constexpr int kDisplayGain = 954;    // "DispGain\n"
constexpr int kEnterCentre = 1274;
constexpr int kCompression = 1390;
constexpr int kFrequencyDomain = 1663;
constexpr int kTimeDomain = 1667;
constexpr int kFrequencyLog = 2188;
constexpr int kFrequencyLinear = 2192;
constexpr int kTimeLinear = 2204;
constexpr int kTimeLog = 2208;
} // namespace Text

// This mode's setup lies at byte 188 of the stored settings image.
constexpr size_t kOwnSetupOffset = 188; // this mode's setup in the settings image
// The averaging count is fixed at 10 each time the mode starts; unlike the echo test, nothing is
// stored back.
constexpr uint32_t kAveraging = 10;
// 2^e with e above this no longer leaves room for F in 64 bits: such a setup gives no
// spacing.
constexpr uint32_t kMaxExponent = 48;
constexpr int kLabelGap = 4;

} // namespace

GRESP_test::GRESP_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : US_spana(mainWindow, packet, debugLog)
{
    // The reference level is a shared global, so zeroing it here also changes what the other modes
    // read afterwards.
    g_referenceLevel = 0;
    DspCommandPacket& p = *packet_;
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kOwnSetupOffset,
                 ResponseSetup::kSize);
    SanitiseSetup();
    p.SetSetting(Settings::kAveragingCount, kAveraging);
    p.SetModeId(kModeId);
    RecomputeLevelScale();
}

void GRESP_test::SanitiseSetup()
{
    using namespace ResponseSetup;
    DspCommandPacket& p = *packet_;
    p.SetByte(kCompression, uint8_t(std::min<uint32_t>(p.Byte(kCompression), kMaxCompression)));
    // Only 0 (frequency) and 1 (time) are kept as the domain; any other value becomes 0.
    if (p.Byte(kDomain) > 1)
        p.SetByte(kDomain, 0);
    // The span is held in tens of microseconds, so its clamp limits are the microsecond limits
    // divided by 10.
    p.SetByte(kTimeSpanTens, uint8_t(std::clamp<uint32_t>(p.Byte(kTimeSpanTens), kMinTimeSpanUs / 10,
                                                           kMaxTimeSpanUs / 10)));
    p.SetByte(kRelativeSpan, uint8_t(std::clamp<uint32_t>(p.Byte(kRelativeSpan), kMinRelativeSpan, kMaxRelativeSpan)));
    // A centre of 0 would give an empty span.
    if (p.U16(kCentreKhz) == 0)
        p.SetU16(kCentreKhz, 1);
    // A stored action code is cleared, so it is not sent again with the first setup.
    p.SetByte(kAction, 0);
}

void GRESP_test::RequestAction(uint8_t code)
{
    // The code rides in the setup beside its own settings command. Written into the packet
    // by hand and cleared after some later exchange, a key pressed just after one exchange
    // could lose its code to the clearing of the previous one.
    std::vector<DspCommandPacket::ByteField> fields{{ResponseSetup::kAction, code}};
    packet_->QueueCommandWithFields(CommandCode::kApplySetup, 0, std::move(fields));
}

std::string GRESP_test::GetModeName() { return "FST"; }

uint32_t GRESP_test::GetCenterFrequency() { return packet_->U16(ResponseSetup::kCentreKhz); }
int GRESP_test::GetExtraPointCount() { return packet_->Byte(ResponseSetup::kFirstPoint); }
// SanitiseSetup leaves the domain byte at 0 or 1, so nonzero here means time.
bool GRESP_test::TimeDomain() const { return packet_->Byte(ResponseSetup::kDomain) != 0; }
uint32_t GRESP_test::Scale() const { return packet_->Setting(Settings::kDisplayMode); }
uint32_t GRESP_test::TimeSpanUs() const { return uint32_t(packet_->Byte(ResponseSetup::kTimeSpanTens)) * 10; }

// Clamps and then rounds up to whole tens: 1234 us gives 124, that is 1240 us.
uint8_t GRESP_test::TimeSpanTensOf(uint32_t us)
{
    using namespace ResponseSetup;
    return uint8_t((std::clamp(us, kMinTimeSpanUs, kMaxTimeSpanUs) + 9) / 10);
}

void GRESP_test::UpdateSpanParameters()
{
    using namespace ResponseSetup;
    const DspCommandPacket& p = *packet_;
    startFrequencyKhz_ = 0;
    spanKhz_ = int32_t(2 * GetCenterFrequency());
    usPerDivision_ = int32_t(TimeSpanUs() / uint32_t(Divisions()));
    // The spacing is a = rate x 1000 over b = 2^exponent x divider. Rate 100, exponent 2 and
    // divider 5 give 100000/20, which is 5000 kHz per point.
    const uint64_t a = uint64_t(p.Byte(kRate)) * 1000;
    const uint32_t exponent = p.Byte(kExponent);
    // An exponent above kMaxExponent gives b = 0, which leaves the ratio in force.
    const uint64_t b = exponent <= kMaxExponent ? (uint64_t(1) << exponent) * p.Byte(kDivider) : 0;
    // Without a rate or divider there is no spacing: the one in force is kept.
    if (const auto ratio = PointRatio::Reduced(a, b)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
}

void GRESP_test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    // The time span key (119) is active only in the time domain, and key 115 is never active in
    // this mode.
    mainWindow_->EnableKey(115, false);
    mainWindow_->EnableKey(119, TimeDomain());
}

// Every result is accepted as it stands.
bool GRESP_test::CheckResult(ResultWords) { return true; }

std::string GRESP_test::GetStatusText()
{
    const bool log = Scale() == 0;
    if (TimeDomain())
        return LoadUiString(log ? Text::kTimeLog : Text::kTimeLinear);
    return LoadUiString(log ? Text::kFrequencyLog : Text::kFrequencyLinear);
}

std::string GRESP_test::GetSoftKey1Text()
{
    // The log scale (0) shows the global reference level in dB; the other scales show the digital
    // gain.
    if (Scale() != 0)
        return LoadUiString(Text::kDisplayGain) + FormatText("%d", int(packet_->Setting(Settings::kDigitalGain)));
    return LoadUiString(Text::kReferenceLevel) + FormatText("%d dB", int(g_referenceLevel.load()));
}

std::string GRESP_test::GetSoftKey10Text()
{
    return LoadUiString(Text::kCompression) +
           FormatText("%u", unsigned(packet_->Byte(ResponseSetup::kCompression)));
}

std::string GRESP_test::GetSoftKey12Text()
{
    return LoadUiString(TimeDomain() ? Text::kTimeDomain : Text::kFrequencyDomain);
}

std::string GRESP_test::GetSoftKey13Text() { return FormatText("Time Span\n %u us", unsigned(TimeSpanUs())); }

// Key 114.
int GRESP_test::OnSoftKey8(std::string& caption)
{
    using namespace ResponseSetup;
    // The lowest centre is the device's lowest or the lowest that still fits the divisions,
    // whichever is higher, within 1..65535 kHz.
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // The instrument's limits, held to what the 16-bit field can keep.
    const uint32_t lowestKhz = std::clamp<uint32_t>(
        std::max(uint32_t(info.LowestFrequencyMhz()) * 1000, LowestDrawableCentreKhz()), 1, kMaxCentreKhz);
    // A device highest of 0 means the 16-bit cap applies, and the highest is never below the
    // lowest.
    const uint32_t highestKhz = std::clamp<uint32_t>(
        info.HighestFrequencyMhz() != 0 ? uint32_t(info.HighestFrequencyMhz()) * 1000 : kMaxCentreKhz, lowestKhz,
        kMaxCentreKhz);
    // The keypad's limits are whole MHz: it offers the MHz that holds the highest kHz, and
    // what is typed is then held to the kHz themselves.
    NumKeyPad_Dlg keypad(NumKeyPadKind::Decimal, LoadUiString(Text::kEnterCentre), 0, 0, nullptr, lowestKhz / 1000,
                         (highestKhz + 999) / 1000, GetCenterFrequency() * 0.001);
    if (keypad.DoModal() != IDOK)
        return 0;
    // The whole typed value is held to the limits, a value below 1 MHz included.
    const uint64_t typed = uint64_t(keypad.m_integerPart) * 1000 + keypad.m_thousandths % 1000;
    const uint32_t kHz = uint32_t(std::clamp<uint64_t>(typed, lowestKhz, highestKhz));
    // An unchanged centre returns 0 and leaves the caption as it was.
    if (kHz == GetCenterFrequency())
        return 0;
    packet_->SetU16(kCentreKhz, uint16_t(kHz));
    caption = GetSoftKey8Text();
    return 3;
}

// The span (twice the centre) must cover at least one point per division. With 10 divisions and
// 5000 kHz per point, n = 50000 and d = 2, so the lowest centre is 25000 kHz. Without a ratio (d =
// 0) the lowest is 1 kHz, and the result is capped at the field's maximum.
uint32_t GRESP_test::LowestDrawableCentreKhz() const
{
    // centre >= divisions x (kHz per point) / 2, rounded up.
    const uint64_t n = uint64_t(Divisions()) * ratioNumerator_;
    const uint64_t d = 2 * uint64_t(ratioDenominator_);
    if (d == 0)
        return 1;
    return uint32_t(std::min<uint64_t>((n + d - 1) / d, ResponseSetup::kMaxCentreKhz));
}

// Key 116.
int GRESP_test::OnSoftKey10(std::string& caption)
{
    using namespace ResponseSetup;
    const uint32_t current = packet_->Byte(kCompression);
    const std::optional<uint32_t> typed = KeyEntry::EnterUnsigned("Enter CMPR [0,2]:", 0, kMaxCompression, current);
    if (!typed || *typed == current)
        return 0;
    packet_->SetByte(kCompression, uint8_t(*typed));
    caption = GetSoftKey10Text();
    return 3;
}

// Key 118.
int GRESP_test::OnSoftKey12(std::string& caption)
{
    // XOR with 1 swaps 0 and 1; SanitiseSetup keeps the byte to those two values.
    packet_->SetByte(ResponseSetup::kDomain, uint8_t(packet_->Byte(ResponseSetup::kDomain) ^ 1));
    caption = GetSoftKey12Text();
    return 3;
}

// Key 119.
int GRESP_test::OnSoftKey13(std::string& caption)
{
    using namespace ResponseSetup;
    const std::optional<uint32_t> typed =
        KeyEntry::EnterUnsigned("Enter Time Span in us:", kMinTimeSpanUs, kMaxTimeSpanUs, TimeSpanUs());
    if (!typed)
        return 0;
    // The stored tens are compared, so typing 1235 us on a span of 1240 us counts as no change.
    const uint8_t tens = TimeSpanTensOf(*typed);
    if (tens == packet_->Byte(kTimeSpanTens))
        return 0;
    packet_->SetByte(kTimeSpanTens, tens);
    caption = GetSoftKey13Text();
    return 3;
}

bool GRESP_test::LevelAt(int point, int16_t& level) const
{
    if (point < 0 || point >= points_ || traces_ < 1)
        return false;
    // The shown trace index is clamped into 0..traces_-1, which is why traces_ >= 1 is required
    // above.
    const size_t first = size_t(std::clamp(shownTrace_, 0, traces_ - 1)) * size_t(points_);
    if (decoded_.size() < first + size_t(points_))
        return false;
    level = decoded_[first + size_t(point)];
    return true;
}

bool GRESP_test::UsPerPoint(double& us) const
{
    const uint32_t rate = packet_->Byte(ResponseSetup::kRate);
    if (rate == 0)
        return false;
    // Divider 5 at rate 50 gives 5 x 2 / 50 = 0.2 us per point. A rate of 0 gives no time scale,
    // and the marker shows "not available".
    us = packet_->Byte(ResponseSetup::kDivider) * 2.0 / rate;
    return true;
}

std::string GRESP_test::GetMarkerText(int marker, int point)
{
    int16_t value = 0;
    if (!LevelAt(point, value))
        return {};
    const double level = value * 0.01;
    const bool log = Scale() == 0;
    if (TimeDomain()) {
        double step = 0;
        if (!UsPerPoint(step))
            return FormatText(log ? "M%d: %.1f dB @ " : "M%d: %.1f @ ", marker + 1, level) +
                   LoadUiString(StringId::NotAvailable);
        const double us = point * step;
        return FormatText(log ? "M%d: %.1f dB @ %.2f us, %.2f mm" : "M%d: %.1f @ %.2f us, %.2f mm", marker + 1, level,
                          us, EchoDepthMm(us, WaveSpeed()));
    }
    // The marker's frequency is point x numerator / denominator kHz, shown in MHz: point 3 at 5000
    // kHz per point is 15.000000 MHz.
    const double mhz = double(point) * ratioNumerator_ / (double(ratioDenominator_) * 1000.0);
    return FormatText(log ? "M%d: %.1fdB @ %.6fMHz" : "M%d: %.1f @ %.6fMHz", marker + 1, level, mhz);
}

std::string GRESP_test::GetDeltaMarkerText(int a, int b)
{
    int16_t first = 0, second = 0;
    if (!LevelAt(a, first) || !LevelAt(b, second))
        return {};
    const double dy = (second - first) * 0.01;
    std::string text;
    if (TimeDomain()) {
        double step = 0;
        if (!UsPerPoint(step)) {
            text = FormatText("dt: %s; dy: %.1f", LoadUiString(StringId::NotAvailable).c_str(), dy);
        } else {
            // The difference keeps the sign of b - a, so a marker pair in reverse order gives a
            // negative dt and depth.
            const double dt = step * (b - a);
            text = FormatText("dt: %.2f us, dd: %.2f mm; dy: %.1f", dt, EchoDepthMm(dt, WaveSpeed()), dy);
        }
    } else {
        const double df = double(ratioNumerator_) * (b - a) / (double(ratioDenominator_) * 1000.0);
        text = FormatText("df: %.3f MHz; dy: %.1f", df, dy);
    }
    if (Scale() == 0)
        text += " dB";
    return text;
}

std::vector<std::string> GRESP_test::AxisLabelTexts() const
{
    const int c = Divisions();
    const bool time = TimeDomain();
    const uint16_t speed = WaveSpeed();
    std::vector<std::string> texts;
    // The loop yields c + 1 labels: frequency in MHz across the span, or microseconds with the
    // inner labels carrying the depth us x speed / 2000 mm.
    for (int i = 0; i <= c; ++i) {
        if (!time) {
            texts.push_back(FormatText("%.3f", startFrequencyKhz_ * 0.001 + i * (spanKhz_ * 0.001) / c));
            continue;
        }
        const int us = i * UsPerDivision();
        if (i > 0 && i < c && speed != 0)
            texts.push_back(FormatText("%i (%.1f)", us, us * 5e-4 * speed));
        else
            texts.push_back(FormatText("%i", us));
    }
    return texts;
}

void GRESP_test::DrawFrequencyAxis(CDC* dc, int colourIndex)
{
    const int c = Divisions();
    const std::vector<std::string> texts = AxisLabelTexts();
    const bool time = TimeDomain();
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int top = mainGraph_.bottom + kLabelGap;
    const int height = dc->GetTextExtent("0").cy;
    const int half = divisionPixelsX_ / 2;
    for (int i = 0; i <= c; ++i) {
        int x = mainGraph_.left + i * divisionPixelsX_;
        if (i == 0)
            x += 3;
        else if (i == c)
            x -= time ? LastTimeLabelShift(i * UsPerDivision()) : 7;
        CRect box(x - half, top, x + half, top + height);
        dc->SetTextColor(LabelColour(i == c / 2, colourIndex));
        dc->DrawText(texts[size_t(i)], &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    // The text colour and background mode of the device context are restored after the labels are
    // drawn.
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

TestBase* CreateGrespTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    return new GRESP_test(mainWindow, packet, debugLog);
}
