/*
 * Runs the ultrasonic spectrum analyser, with the display fixed to start at 0 Hz. The constructor
 * loads a 20-byte setup from the settings image, sets mode id 0 and silences the TX tone.
 * UpdateSpanParameters takes the span from the device's span table and a kHz-per-point fraction
 * from the rate, divider and exponent fields. PointHz and GetMarkerText turn a trace point into Hz
 * with that fraction. Choosing a span switches the tone off, and the tone is entered in kHz but
 * stored in Hz; key 117 is enabled only while the tone is on.
 */
#include "modes/ultrasonic/US_spana.h"

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PointRatio.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kSelectSpan = 1334;
constexpr int kTxFreqText = 1711; // "TX freq\n"
constexpr int kTxOffText = 1715;  // "TX is OFF"
} // namespace Text

constexpr size_t kOwnSetupOffset = 44; // this mode's setup in the settings image
constexpr size_t kSetupBytes = 20;
constexpr uint32_t kMaxExponent = 15; // the 4-bit field; 2^(15 + 7) x 1023 fits 64 bits

uint32_t SpanMhzOf(const DeviceInfoBlock& info, uint32_t index)
{
    // An index outside the table gives 0 MHz, and so a span of 0.
    return index < uint32_t(UltrasonicSpectrumSetup::kSpans) ? info.bytes[DeviceInfoBlock::kSpanTableOffset + index]
                                                             : 0u;
}
} // namespace

US_spana::US_spana(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : SPANA_Test(mainWindow, packet, InstrumentVariant::kHxt, debugLog)
{
    DspCommandPacket& p = *packet_;
    p.SetModeId(kModeId);
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kOwnSetupOffset, kSetupBytes);
    // The tone starts off whatever the settings image holds.
    p.SetSetupSetting(UltrasonicSpectrumSetup::kTxToneHz, 0);
    // A horizontal drag does not step a centre: the display always starts at 0 Hz.
    horizontalDragEnabled_ = false;
}

std::string US_spana::GetModeName() { return "USSA"; }

void US_spana::OnStopRestart() { ClearRunState(); }

uint32_t US_spana::TxToneHz() const { return packet_->SetupSetting(UltrasonicSpectrumSetup::kTxToneHz); }

uint32_t US_spana::GetCenterFrequency() { return uint32_t(spanKhz_ / 2); }

void US_spana::UpdateSpanParameters()
{
    using namespace UltrasonicSpectrumSetup;
    const DspCommandPacket& p = *packet_;
    startFrequencyKhz_ = 0;
    spanKhz_ = int32_t(SpanMhzOf(g_deviceInfo.Get(), p.SetupSetting(kSpanIndex)) * 1000);
    const uint64_t a = uint64_t(p.SetupSetting(kRate)) * 1000;
    const uint32_t exponent = p.SetupSetting(kExponent);
    // An exponent above 15 makes b 0, so the fraction already in force is kept. For example, rate
    // 1000, divider 125 and exponent 3 give 1000000/128000, which is 7.8125 kHz per point.
    const uint64_t b = exponent <= kMaxExponent ? (uint64_t(1) << (exponent + 7)) * p.SetupSetting(kDivider) : 0;
    // A rate or divider of 0 gives no spacing: the one in force is kept rather than
    // divide by zero.
    if (const auto ratio = PointRatio::Reduced(a, b)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
}

bool US_spana::PointHz(int point, uint64_t& hz) const
{
    if (point < 0)
        return false;
    const auto hzPerPoint = PointRatio::Reduced(uint64_t(ratioNumerator_) * 1000, ratioDenominator_);
    if (!hzPerPoint)
        return false;
    const uint64_t c = hzPerPoint->numerator, b = hzPerPoint->denominator;
    // This rounds half up. For example, 125/16 kHz per point is 15625/2 Hz, and point 3 gives
    // (46875 + 1) / 2 = 23438 Hz.
    hz = (uint64_t(point) * c + b / 2) / b;
    return true;
}

std::string US_spana::GetMarkerText(int marker, int point)
{
    if (point < 0 || point >= points_)
        return {};
    // Only trace 1 in max/min-hold mode reads the held maximum; every other case reads decoded_.
    const bool showMaximum = shownTrace_ == 1 && traceMode_ == kMaxMinHold;
    const std::vector<int16_t>& trace = showMaximum ? holdMaximum_ : decoded_;
    uint64_t hz = 0;
    if (size_t(point) >= trace.size() || !PointHz(point, hz))
        return {};
    const double level = trace[size_t(point)] * 0.01;
    const unsigned long long shownHz = hz;
    if (OwnSettings().Get(Settings::kDisplayMode) != 0)
        return FormatText("M%d: %.1f @ %llu Hz", marker + 1, level, shownHz);
    return FormatText("M%d: %.1f dBm @ %llu Hz", marker + 1, level, shownHz);
}

void US_spana::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    for (int key : {114, 116, 119})
        mainWindow_->EnableKey(key, false);
    mainWindow_->EnableKey(117, TxToneHz() != 0);
}

int US_spana::OnSoftKey11(std::string& caption) { return TestBase::OnSoftKey11(caption); }
std::string US_spana::GetSoftKey11Text() { return TestBase::GetSoftKey11Text(); }

std::string US_spana::GetSoftKey12Text()
{
    const uint32_t hz = TxToneHz();
    if (hz == 0)
        return LoadUiString(Text::kTxOffText);
    return LoadUiString(Text::kTxFreqText) + FormatText("%.3f kHz", hz * 0.001);
}

std::vector<std::string> US_spana::SpanItems() const
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    std::vector<std::string> items;
    for (int k = 0; k < UltrasonicSpectrumSetup::kSpans; ++k)
        items.push_back(FormatText("%u MHz", SpanMhzOf(info, uint32_t(k))));
    return items;
}

int US_spana::OnSoftKey9(std::string& caption)
{
    using namespace UltrasonicSpectrumSetup;
    DspCommandPacket& p = *packet_;
    const int current = int(p.SetupSetting(kSpanIndex));
    const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectSpan), SpanItems(), nullptr,
                                         current < kSpans ? current : -1);
    if (!choice || *choice < 0 || *choice >= kSpans || *choice == current)
        return 0;
    // The tone may lie outside the new span: it is switched off with every span change.
    p.SetSetupSetting(kSpanIndex, uint32_t(*choice));
    p.SetSetupSetting(kTxToneHz, 0);
    caption.clear();
    return 3;
}

int US_spana::OnSoftKey12(std::string& caption)
{
    using namespace UltrasonicSpectrumSetup;
    DspCommandPacket& p = *packet_;
    // A negative span counts as 0, so only 0 (tone off) can be entered.
    const uint32_t spanKhz = uint32_t(std::max(spanKhz_, 0));
    // The stored Hz is rounded to the nearest kHz. For example, 1500 Hz shows as 2.
    const uint32_t currentKhz = uint32_t((uint64_t(TxToneHz()) + 500) / 1000);
    int result = 0;
    if (const auto khz = KeyEntry::EnterUnsigned("Enter TX freq in kHz, 0 means OFF", 0, spanKhz, currentKhz);
        khz && *khz != currentKhz) {
        // The span stays below 256 MHz, so its kHz times 1000 fits the 32-bit field.
        p.SetSetupSetting(kTxToneHz, std::min<uint32_t>(*khz, spanKhz) * 1000);
        caption.clear();
        result = 3;
    }
    // Key 117 follows the tone even when the entry is cancelled.
    if (mainWindow_)
        mainWindow_->EnableKey(117, TxToneHz() != 0);
    return result;
}

TestBase* CreateUsSpana(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    // The variant byte is ignored, and the caller owns the object this returns.
    return new US_spana(mainWindow, packet, debugLog);
}
