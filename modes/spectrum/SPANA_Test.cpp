/*
 * The real-time analyser mode keeps the packet's spectrum setup and turns it into a span and a
 * kHz-per-point ratio. The constructor loads the stored spectrum settings into the setup.
 * Measurement start recomputes the span and ratio from the setup and the device information, then
 * refreshes the keys and the start frequency. Captions, the RBW list and the markers all read
 * spanKhz_, ratioNumerator_ and ratioDenominator_. Settings echoes from the DSP are turned into
 * window messages, key locks and a saved averaging count before the base handles them. Dense
 * traces are drawn one vertical run per pixel column.
 */
#include "modes/spectrum/SPANA_Test.h"

#include <algorithm>
#include <cmath>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "modes/spectrum/PointRatio.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"

namespace {
namespace Text {
constexpr int kSpan = 1314;             // "Span\n"
constexpr int kRbw = 1394;              // "RBW\n"
constexpr int kSelectRbw = 1414;
constexpr int kTitleDbm = 2120;
constexpr int kTitleLinear = 2124;
constexpr int kTitleSyncTrigger = 2128;
constexpr int kTitleDbuvPerM = 2132;
} // namespace Text

constexpr size_t kSyncTriggerPeriodOffset = 109; // packet byte, ms; 0 = off
constexpr size_t kRbwTableOffset = 73;            // device information: one byte per RBW row
constexpr int kRbwItems = 10;
constexpr uint8_t kSpectrumModeId = 0;
constexpr int kMoreKey = 113;
constexpr int kBottomKeyLast = 129; // the bottom row 121..129 follows the soft keys
constexpr int kRecordReplayKey = 127;
constexpr uint32_t kMaxAveraging = 511;
// DSP events that ask the window to restart the mode with its settings, and the first of
// the three low-band notices.
constexpr uint32_t kLastRestartEvent = 9;
constexpr uint32_t kFirstLowBandEvent = 13, kLastLowBandEvent = 15;


// The fast column's spacing in kHz for one row; 0 when the setup gives none.
double FastColumnKhz(uint32_t numerator, uint32_t divisor, uint32_t exponent, int row)
{
    // An exponent above 60, like a zero numerator or divisor, gives 0, so the item is shown as not
    // available.
    if (numerator == 0 || divisor == 0 || exponent > 60)
        return 0.0;
    // Example: numerator 3, divisor 2, exponent 1, row 2 gives 3000 / (2^3 x 2) = 187.5.
    return numerator * 1000.0 / (std::ldexp(1.0, int(exponent) + row) * divisor);
}
} // namespace

SPANA_Test::SPANA_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : TestBase(mainWindow, packet, variant, debugLog)
{
    // Twenty bytes of stored spectrum settings overwrite the setup. The flags cleared next make a
    // new analyser start with detection off and the span taken from the table.
    packet_->WriteBytes(DspCommandPacket::kSetupOffset,
                        g_defaultSettings.bytes.data() + DefaultSettingsImage::kSpectrumSettingsOffset, 20);
    packet_->SetSetupSetting(SpectrumSetup::kModDetOn, 0);
    packet_->SetSetupSetting(SpectrumSetup::kSpanDiffersFromTable, 0);
    // A stored count the field cannot hold is taken as the most it can.
    const uint32_t averaging = g_defaultSettings.U16(DefaultSettingsImage::kAveragingOffset);
    // A stored 0 becomes 1 and a stored 700 becomes 511.
    packet_->SetSetting(Settings::kAveragingCount, std::clamp<uint32_t>(averaging, 1, kMaxAveraging));
    packet_->SetModeId(kSpectrumModeId);
    horizontalDragEnabled_ = verticalDragEnabled_ = true;
    ratioNumerator_ = 50;
    ratioDenominator_ = 1;
    SetLevelScale(g_levelScale.load());
    detectionValid_ = false;
    levelUnitState_ = 1;
}

std::string SPANA_Test::GetModeName() { return "RSA"; }

uint32_t SPANA_Test::GetCenterFrequency() { return OwnSettings().Get(Settings::kCenterFrequencyKhz); }

void SPANA_Test::OnMeasurementStart()
{
    SetLevelScale(g_levelScale.load());
    RefreshKey(117);
    // The span must be recomputed before key 115 is refreshed and before UpdateStartFrequency,
    // because both read spanKhz_.
    UpdateSpanParameters();
    RefreshKey(115);
    UpdateStartFrequency(GetCenterFrequency());
    for (int key : {116, 114, 109, 118, 119})
        RefreshKey(key);
}

void SPANA_Test::UpdateSpanParameters()
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const DspCommandPacket& p = *packet_;
    // The span in kHz comes from the instrument's span table at the setup's span index.
    const uint32_t span = info.SpanKhz(p.SetupSetting(SpectrumSetup::kSpanIndex));
    spanKhz_ = int32_t(span);

    const uint32_t row = p.SetupSetting(SpectrumSetup::kRbwRow);
    uint64_t numerator = 0, denominator = 0;
    if (p.SetupSetting(SpectrumSetup::kFastRbw)) {
        // numerator x 125 / (2^(row + exponent - 3) x divisor), the power of two moved to
        // the numerator where it is negative.
        const int64_t exponent = int64_t(row) + int64_t(p.SetupSetting(SpectrumSetup::kFastRbwExponent)) - 3;
        numerator = uint64_t(p.SetupSetting(SpectrumSetup::kFastRbwNumerator)) * 125;
        denominator = p.SetupSetting(SpectrumSetup::kFastRbwDivisor);
        // An exponent above 32 zeroes the denominator, so Reduced yields nothing and the previous
        // ratio stays.
        if (exponent > 32)
            denominator = 0;
        else if (exponent >= 0)
            denominator <<= exponent;
        else
            numerator <<= -exponent;
    } else if (row < uint32_t(SpectrumSetup::kRbwRows)) {
        // Example: a span of 10000 kHz with table entry 50 gives 10000 / 5000, which reduces to
        // 2/1 kHz per point. An entry of 0 gives a zero denominator and no ratio.
        numerator = span;
        denominator = uint64_t(info.bytes[kRbwTableOffset + row]) * 100;
    }
    // A setup or table without a spacing keeps the last one rather than divide by zero.
    if (const auto ratio = PointRatio::Reduced(numerator, denominator)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
}

std::string SPANA_Test::GetSoftKey9Text()
{
    return LoadUiString(Text::kSpan) + FormatSpanKhz(uint32_t(spanKhz_));
}

std::string SPANA_Test::GetSoftKey10Text()
{
    return LoadUiString(Text::kRbw) + FormatRbwKhz(ratioNumerator_, ratioDenominator_);
}

std::vector<std::string> SPANA_Test::RbwItems() const
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const DspCommandPacket& p = *packet_;
    const uint32_t span = uint32_t(spanKhz_);
    const uint32_t numerator = p.SetupSetting(SpectrumSetup::kFastRbwNumerator);
    const uint32_t divisor = p.SetupSetting(SpectrumSetup::kFastRbwDivisor);
    const uint32_t exponent = p.SetupSetting(SpectrumSetup::kFastRbwExponent);
    std::vector<std::string> items;
    // Items alternate between the table and the fast column, so items 2k and 2k+1 both belong to
    // row k, and the ten items cover five rows.
    for (int item = 0; item < kRbwItems; ++item) {
        const int row = item / 2;
        if (item % 2 == 0) {
            const uint32_t entry = info.bytes[kRbwTableOffset + size_t(row)];
            if (entry == 0) {
                items.push_back(LoadUiString(StringId::NotAvailable));
                continue;
            }
            // This is the same kHz-per-point value in whole Hz. Span 10000 with entry 50 gives
            // 2000 Hz, which is shown as "2 kHz". An entry of 25 gives 4000, and an entry of 30
            // gives 3333, shown as "3.333 kHz".
            const uint32_t hz = uint32_t(uint64_t(span) * 10 / entry);
            if (hz < 1000)
                items.push_back(FormatText("%u Hz", hz));
            else if (hz % 1000 == 0)
                items.push_back(FormatText("%u kHz", hz / 1000));
            else
                items.push_back(FormatText("%.3f kHz", hz / 1000.0));
        } else {
            const double kHz = FastColumnKhz(numerator, divisor, exponent, row);
            if (kHz <= 0.0)
                items.push_back(LoadUiString(StringId::NotAvailable));
            else if (kHz >= 1.0)
                items.push_back(FormatText("%.3f kHz", kHz));
            else
                items.push_back(FormatText("%.2f Hz", kHz * 1000.0));
        }
    }
    return items;
}

int SPANA_Test::OnSoftKey10(std::string& caption)
{
    const std::vector<std::string> items = RbwItems();
    // Items without a spacing cannot be chosen.
    uint16_t enabled[1] = {0};
    for (int item = 0; item < kRbwItems; ++item)
        if (items[size_t(item)] != LoadUiString(StringId::NotAvailable))
            enabled[0] = uint16_t(enabled[0] | (1u << item));
    const int current = int(packet_->SetupSetting(SpectrumSetup::kRbwCode));
    int choice = -1;
    Multi_SelectionDlg dialog(kRbwItems, items.data(), &choice, LoadUiString(Text::kSelectRbw), nullptr, enabled,
                              kSelection10Keys, 0, -(current + 1));
    // Cancelling, an out-of-range choice or the current RBW leaves the setup untouched and returns
    // 0. Otherwise the new code is stored and 3 is returned with an empty caption.
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= kRbwItems || choice == current)
        return 0;
    packet_->SetSetupSetting(SpectrumSetup::kRbwCode, uint32_t(choice));
    caption.clear();
    return 3;
}

bool SPANA_Test::UpdateStartFrequency(uint32_t centreKhz)
{
    int32_t start = 0;
    // For the HXT variant the start is always 0. Otherwise it is the centre minus half the span,
    // so centre 2400000 kHz with span 100000 kHz gives 2350000 kHz.
    if (variant_ != InstrumentVariant::kHxt)
        start = int32_t(centreKhz) - spanKhz_ / 2;
    const bool changed = start != startFrequencyKhz_;
    startFrequencyKhz_ = start;
    return changed;
}

std::string SPANA_Test::GetStatusText()
{
    // A nonzero sync-trigger period takes priority over the level title.
    if (packet_->Byte(kSyncTriggerPeriodOffset) != 0)
        return LoadUiString(Text::kTitleSyncTrigger);
    return LevelStatusText();
}

std::string SPANA_Test::LevelStatusText()
{
    // The linear display wins over the unit state, and only state 2 selects dBuV/m.
    if (OwnSettings().Get(Settings::kDisplayMode) != 0)
        return LoadUiString(Text::kTitleLinear);
    if (levelUnitState_ == 2)
        return LoadUiString(Text::kTitleDbuvPerM);
    return LoadUiString(Text::kTitleDbm);
}

void SPANA_Test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    // The record/replay key and key 117 are only enabled here, for the spectrum mode while no
    // instrument task is running; otherwise they keep whatever state the base set.
    if (OwnSettings().Get(Settings::kVkaFamilyBits) == 0 && packet_->ModeId() == kSpectrumModeId) {
        mainWindow_->EnableKey(kRecordReplayKey, true);
        mainWindow_->EnableKey(117, true);
    }
    mainWindow_->EnableKey(111, traceMode_ == kSingleTrace || traceMode_ == kMaxMinHold);
}

void SPANA_Test::ClearRunState()
{
    packet_->SetByte(kSyncTriggerPeriodOffset, 0);
    traceMode_ = kSingleTrace;
    detectionValid_ = false;
}

void SPANA_Test::OnStopRestart()
{
    // Unlike ClearRunState alone, a stop or restart also turns off the detection bit in this
    // mode's setup.
    ClearRunState();
    packet_->SetSetupSetting(SpectrumSetup::kModDetOn, 0);
}

int SPANA_Test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    // The HXT variant skips the event, busy and averaging handling entirely.
    if (variant_ == InstrumentVariant::kHxt)
        return TestBase::ApplySettingsEcho(echo);
    DspCommandPacket& p = *packet_;
    const CommonSettingsBlock own = OwnSettings();

    // A DSP event with a new counter: restart requests and low-band notices go to the
    // window; the stop request is the base's.
    if (echo.Get(Settings::kDspEventCounter) != own.Get(Settings::kDspEventCounter)) {
        const uint32_t code = echo.Get(Settings::kDspEventCode);
        unsigned message = 0;
        // Codes 0 to 9 request a restart. Codes 13 to 15 map to the three low-band messages in
        // order, so code 14 posts MSG_LOW_BAND_1 + 1. The counter and code are copied into the
        // packet only when a message is posted; other codes are left to the base call at the end.
        if (code <= kLastRestartEvent)
            message = WindowMessage::MSG_DSP_SETTINGS_RESTART;
        else if (code >= kFirstLowBandEvent && code <= kLastLowBandEvent)
            message = WindowMessage::MSG_LOW_BAND_1 + (code - kFirstLowBandEvent);
        if (message != 0) {
            p.SetSetting(Settings::kDspEventCounter, echo.Get(Settings::kDspEventCounter));
            p.SetSetting(Settings::kDspEventCode, code);
            if (mainWindow_)
                mainWindow_->PostWindowMessage(message);
        }
    }

    // While the instrument is busy with a task of its own only the More key stays usable.
    const uint32_t busy = echo.Get(Settings::kVkaFamilyBits);
    if (busy != own.Get(Settings::kVkaFamilyBits)) {
        // The busy bits are stored so the next echo compares against them. Keys are only disabled
        // here when the bits become nonzero; they are not re-enabled when the bits clear.
        p.SetSetting(Settings::kVkaFamilyBits, busy);
        // Its end gives the keys back as the mode and the window's state have them: the
        // window sees the end in the same echo.
        if (mainWindow_ && busy != 0) {
            for (int key = SoftKey::kFirst; key <= kBottomKeyLast; ++key)
                if (key != kMoreKey)
                    mainWindow_->EnableKey(key, false);
        }
    }

    // In single-trace spectrum mode the echoed averaging count, truncated to 16 bits, is saved to
    // the default settings that the constructor reads.
    if (traceMode_ == kSingleTrace && p.ModeId() == kSpectrumModeId)
        g_defaultSettings.SetU16(DefaultSettingsImage::kAveragingOffset,
                                 uint16_t(echo.Get(Settings::kAveragingCount)));

    return TestBase::ApplySettingsEcho(echo);
}

void SPANA_Test::DrawTraces(CDC* dc, CPen* const* pens, int colourIndex)
{
    const int columns = mainGraph_.Width();
    // Columns are used only with at least two points per pixel column. A 500-pixel graph needs
    // 1000 points; fewer points fall back to the base polyline.
    if (columns <= 0 || points_ < 2 * columns) {
        TestBase::DrawTraces(dc, pens, colourIndex);
        return;
    }
    int shown = 1;
    if (traceMode_ == kMaxMinHold || traceMode_ == kThreeTraces)
        shown = 3;
    else if (traceMode_ == kTwoTraces)
        shown = 2;
    for (int k = 0; k < shown; ++k) {
        // tracePoints_ holds the traces back to back with points_ points each. Drawing stops at
        // the first trace that is not fully present.
        const size_t first = size_t(k) * size_t(points_);
        if (tracePoints_.size() < first + size_t(points_))
            break;
        // The pen index wraps modulo 3 and stays non-negative, so colourIndex 2 with k = 2 uses
        // pen 1.
        DrawColumnTrace(dc, tracePoints_.data() + first, points_, pens[((colourIndex + k) % 3 + 3) % 3]->Colour());
    }
}

void SPANA_Test::DrawColumnTrace(CDC* dc, const POINT* points, int count, COLORREF colour)
{
    // columnRuns_ is refilled on every paint, and its storage is kept between paints.
    ColumnRuns(*dc, points, count, columnRuns_);
    DrawColumnRuns(dc, columnRuns_, colour);
}

TestBase* CreateSpanaTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new SPANA_Test(mainWindow, packet, variant, debugLog);
}
