/*
 * Runs the instrument's oscilloscope mode, with the packet's scope setup as the single store of
 * its settings. The constructor loads this mode's slot from the default settings image and brings
 * stored fields back into range. UpdateScales turns those fields into atomics (time per division,
 * volts per count, us per sample, attenuation gain), which captions, markers and axis labels on
 * the GUI thread read. Soft keys and drags edit the setup and either queue command 5 with a change
 * code or return 3, as a span change does. The trigger state from each settings echo decides which
 * keys are enabled and whether three traces are shown.
 */
#include "modes/ultrasonic/TD_Scope.h"

#include "modes/ultrasonic/AxisLabels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/InstrumentVariant.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {
using ultrasonic_axis::LabelColour;
namespace Text {
// String-table ids for LoadUiString; each caption appends its own figure after the loaded text.
constexpr int kMaxVoltage = 986;       // "Max Voltage\n"
constexpr int kExtAttn = 1012;         // "Ext Attn\n"
constexpr int kTriggerWaiting = 1194;  // "Auto_trigger\nWaiting"
constexpr int kTriggerTriggered = 1198;
constexpr int kTriggerRunning = 1202;
constexpr int kTimeSpan = 1298;        // "Time Span\n"
constexpr int kRunStopStopped = 1382;
constexpr int kRunStopRunning = 1386;
constexpr int kDelayOffset = 1438;     // "Delay Offset\n"
constexpr int kTxFreq = 1711;          // "TX freq\n"
constexpr int kTxOff = 1715;           // "TX is OFF"
constexpr int kTxCycles = 1862;        // "TX cycles\n"
constexpr int kStatus = 2116;
} // namespace Text

// Pixel spacings for the axis labels, used by DrawFrequencyAxis and DrawLevelAxis.
constexpr int kLabelGap = 4;
constexpr int kLevelLabelHalfHeight = 15;
constexpr int kLastLevelLabelRaise = 7;
constexpr int kTimeLabelHalfWidth = 60;
// Display-mode and receiver-gain values the constructor writes into the common settings for this
// mode.
constexpr uint32_t kLinearDisplay = 3;
constexpr uint32_t kScopeGainCode = 33;
// Counts of the results: +-5000 stand for +- the maximum voltage.
constexpr int kTotalCounts = 10000;
// Used whenever the stored or current scale is not a usable number, and when the stored one is not
// positive.
constexpr double kDefaultMaxVoltage = 1.0;

// Held to at least 1 so that UpdateScales and the label loops never divide by zero.
int HorizontalDivisions() { return std::max(1, g_graticule.horizontalDivisions); }

// How far the last time label moves left so that its digits stay under the graph.
int LastTimeLabelShift(double us)
{
    // Worked values: 250 us shifts 10 px, 5.0 us shifts 5 px, 0.5 us does not shift.
    if (us >= 100.0)
        return 10;
    if (us >= 10.0)
        return 7;
    if (us >= 1.0)
        return 5;
    return 0;
}

// A voltage held to the scale's range in whole tenths; anything that is not a number
// becomes the factory value.
int TenthsOf(double volts)
{
    // NaN or infinity gives 10 tenths, which is 1.0 V.
    if (!std::isfinite(volts))
        return int(kDefaultMaxVoltage * 10);
    // Held in floating point first: a scale the DSP pushed may not fit an int.
    const double tenths = std::floor(std::clamp(volts, 0.0, ScopeSetup::kMaxTenthsVolt * 0.1) * 10.0 + 0.5);
    // Example: 2.34 V gives floor(23.9) = 23 tenths; 0.04 V gives 0, which this clamp raises to 1;
    // 2000 V is first held to 1000 V and gives 10000.
    return std::clamp(int(tenths), ScopeSetup::kMinTenthsVolt, ScopeSetup::kMaxTenthsVolt);
}
} // namespace

TD_Scope::TD_Scope(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : TestBase(mainWindow, packet, InstrumentVariant::kHxt, debugLog)
{
    using namespace ScopeSetup;
    DspCommandPacket& p = *packet_;
    // Copies the 40 bytes of this mode's slot at image offset 276 into the packet's setup before
    // any field is read or overwritten.
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kImageOffset, kSize);
    // TX off, one cycle, no delay and no pending change code, so the first start carries none of
    // these from the image.
    p.SetU32(kTxHz, 0);
    p.SetByte(kTxCycles, 1);
    p.SetU32(kDelay, 0);
    p.SetByte(kChangeCode, 0);
    // A stored setup from another program version may hold values its fields no longer
    // allow: they are brought back into range before the DSP sees them.
    p.SetU16(kSpanUs, uint16_t(std::clamp<uint32_t>(p.U16(kSpanUs), kMinSpanUs, kMaxSpanUs)));
    // The stored bits read as a float; a NaN fails the > 0 test and takes the factory value, as a
    // negative or zero value does.
    const double stored = MaxVoltage();
    p.SetU32(kMaxVoltage, std::bit_cast<uint32_t>(float(TenthsOf(stored > 0 ? stored : kDefaultMaxVoltage) * 0.1)));
    // Read as a signed byte: 0xF0 is -16 and is kept, while 0x9C is -100 and is raised to -30.
    const int32_t attenuation = std::clamp<int32_t>(int8_t(p.Byte(kAttenuation)), kMinAttenuation, kMaxAttenuation);
    p.SetByte(kAttenuation, uint8_t(int8_t(attenuation)));

    // Linear display, no averaging and the scope's fixed receiver gain.
    p.SetSetting(Settings::kDisplayMode, kLinearDisplay);
    p.SetSetting(Settings::kAveragingCount, 1);
    p.SetSetting(Settings::kReceiverGainCode, kScopeGainCode);
    p.SetSetting(Settings::kHxtTxPauseCycles, 0);
    p.SetModeId(kModeId);
    horizontalDragEnabled_ = true;
    verticalDragEnabled_ = true;
    spanChangeCount_ = 0;
    // Derives the scales from the fields just written, so captions are right before the first
    // result arrives.
    UpdateScales();
}

std::string TD_Scope::GetModeName() { return "TD_Scope"; }
std::string TD_Scope::GetStatusText() { return LoadUiString(Text::kStatus); }

// The f32 field reinterpreted from the packet's 32-bit word; its bits are never converted as a
// number.
float TD_Scope::MaxVoltage() const { return std::bit_cast<float>(packet_->U32(ScopeSetup::kMaxVoltage)); }
uint32_t TD_Scope::SpanUs() const { return packet_->U16(ScopeSetup::kSpanUs); }
uint32_t TD_Scope::TxHz() const { return packet_->U32(ScopeSetup::kTxHz); }

uint32_t TD_Scope::MaxTxKhz() const
{
    // A sample lasts B/A us, so the rate is 1000*A/B kHz and a quarter of it is 250*A/B; for
    // example A=100, B=1 gives 25000 kHz.
    const uint64_t a = packet_->U16(ScopeSetup::kRateA), b = packet_->U16(ScopeSetup::kRateB);
    // With no rate known the limit is 0, so key 118 accepts only 0 (TX off).
    if (b == 0)
        return 0;
    // The frequency field holds Hz in 32 bits.
    return uint32_t(std::min<uint64_t>(a * 250 / b, std::numeric_limits<uint32_t>::max() / 1000));
}

void TD_Scope::UpdateScales()
{
    const DspCommandPacket& p = *packet_;
    // In tenths of a us: a 5000 us span over 10 divisions gives 5000, that is 500 us a division.
    timePerDivision_ = int32_t(SpanUs() * 10 / uint32_t(HorizontalDivisions()));
    // Counts of +-5000 span +-max, so a count is max/5000 V: 1 V gives 0.0002 V per count.
    voltsPerCount_ = MaxVoltage() * 0.0002f;
    // Without a sample rate the time scale in force is kept rather than divide by zero.
    const uint32_t a = p.U16(ScopeSetup::kRateA);
    if (a != 0)
        usPerSample_ = float(double(p.U16(ScopeSetup::kRateB)) / a);
    attenuation_ = int8_t(p.Byte(ScopeSetup::kAttenuation));
    // Gain 10^(dB/20): 20 dB gives 10, -20 dB gives 0.1.
    attenuationGain_ = float(std::pow(10.0, attenuation_.load() * 0.05));
}

void TD_Scope::OnMeasurementStart()
{
    // The results' counts fill the graph: 1000 counts a division.
    SetLevelScale(kTotalCounts / 100 / std::max(1, g_graticule.verticalDivisions));
    RefreshKey(117);
    UpdateScales();
    // The instrument may have rounded the span it was started with (to whole 10 us).
    for (int key : {118, 119, 116, 108, 114})
        RefreshKey(key);
}

void TD_Scope::RefreshTriggerKey()
{
    RefreshKey(111);
    if (mainWindow_) {
        if (TriggerKeyUsable(TriggerState()))
            ApplyKeyRulesAgain(); // back by the window's rules, not past its rests
        else
            mainWindow_->EnableKey(111, false);
    }
}

int TD_Scope::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    const uint8_t state = uint8_t(echo.Get(ScopeTrigger::kState));
    // Only a change reruns the key rules, so repeated echoes of one state do nothing here.
    if (state != triggerState_.load()) {
        triggerState_ = state;
        RefreshKey(115);
        RefreshTriggerKey();
        // Waiting for a trigger shows three traces; every other state shows one.
        traceMode_ = state == ScopeTrigger::kWaiting ? kThreeTraces : kSingleTrace;
        // The keys the trigger state rules (116, 114, 115 and the voltage scale 107, which
        // arming took away) come back by the window's rules, so that a rest it holds
        // meanwhile (a pause, a capture, a calibration) stays; what the state takes away
        // goes at once.
        if (mainWindow_) {
            if (state != ScopeTrigger::kTriggered)
                mainWindow_->EnableKey(116, false);
            if (state == ScopeTrigger::kWaiting)
                for (int key : {114, 115, 107})
                    mainWindow_->EnableKey(key, false);
            ApplyKeyRulesAgain();
        }
    }
    // The base class handles the echo in every case, after the trigger handling above.
    TestBase::ApplySettingsEcho(echo);
    return 0;
}

void TD_Scope::UpdateControlStates()
{
    // The base rules run first, so the enables below override them for this mode.
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    const uint8_t state = TriggerState();
    const bool txOn = TxHz() != 0;
    // Keys 109 and 110 are never enabled in this mode.
    mainWindow_->EnableKey(109, false);
    mainWindow_->EnableKey(110, false);
    // Keys 117 and 119 (TX cycles) only work with the transmitter on.
    mainWindow_->EnableKey(117, txOn);
    mainWindow_->EnableKey(119, txOn);
    mainWindow_->EnableKey(111, TriggerKeyUsable(state));
    // The delay key only works on a triggered capture, the record that delay panning moves
    // through.
    mainWindow_->EnableKey(116, state == ScopeTrigger::kTriggered);
    // While waiting for a trigger (three traces) the scale, the span and run/stop stay
    // as they are.
    mainWindow_->EnableKey(107, state != ScopeTrigger::kWaiting);
    mainWindow_->EnableKey(114, state != ScopeTrigger::kWaiting);
    mainWindow_->EnableKey(115, state != ScopeTrigger::kWaiting);
}

bool TD_Scope::CheckResult(ResultWords result)
{
    // The first extra word is the delay offset the instrument uses.
    if (extraWords_ < 1 || result.empty())
        return true;
    // The word read as signed; a change refreshes key 116's caption.
    const int32_t delay = int32_t(result[0]);
    if (delay != delayOffset_.load()) {
        delayOffset_ = delay;
        RefreshKey(116);
    }
    // Every result is accepted.
    return true;
}

std::string TD_Scope::GetMarkerText(int marker, int point)
{
    // Recomputes the scales from the setup so the text follows a scale just changed.
    UpdateScales();
    // Start of the shown trace in decoded_: trace 2 with 500 points begins at index 1000.
    const size_t first = size_t(std::max(0, shownTrace_)) * size_t(std::max(0, points_));
    // Empty text when the point lies outside the trace or decoded_ does not yet hold the whole
    // shown trace.
    if (point < 0 || point >= points_ || decoded_.size() < first + size_t(points_))
        return {};
    const double volts = decoded_[first + size_t(point)] * double(VoltsPerCount());
    // Example: point 100 at 0.02 us per sample is shown at 2.00 us.
    return FormatText("M%d: %.2f V @ %.2f us", marker + 1, volts, point * double(UsPerSample()));
}

std::string TD_Scope::GetDeltaMarkerText(int a, int b)
{
    UpdateScales();
    const size_t first = size_t(std::max(0, shownTrace_)) * size_t(std::max(0, points_));
    if (a < 0 || b < 0 || a >= points_ || b >= points_ || decoded_.size() < first + size_t(points_))
        return {};
    const double dy = (decoded_[first + size_t(b)] - decoded_[first + size_t(a)]) * double(VoltsPerCount());
    // dt is negative when the second marker lies before the first.
    return FormatText("dt: %.2f us; dy: %.2f V", (b - a) * double(UsPerSample()), dy);
}

int TD_Scope::FindPeak(int from, int count)
{
    // from counts from the first shown point, pointOffset_; with offset 0, 500 points, from 490
    // and count 20, only 10 points are searched.
    const int start = std::max(from, pointOffset_);
    const int end = points_ + pointOffset_;
    if (start + count > end)
        count = end - start;
    const int trace = std::clamp(shownTrace_, 0, std::max(0, traces_ - 1));
    // Nothing to search, or the trace not decoded: the start point comes back.
    if (count <= 0 || decoded_.size() < size_t(trace + 1) * size_t(points_))
        return start;
    const int16_t* values = decoded_.data() + size_t(trace) * size_t(points_) + size_t(start - pointOffset_);
    // From the last towards the first, replacing only on a larger magnitude: ties go to
    // the later point.
    int best = count - 1;
    for (int i = count - 2; i >= 0; --i)
        if (std::abs(int(values[i])) > std::abs(int(values[best])))
            best = i;
    return start + best;
}

void TD_Scope::SendChange(uint8_t code)
{
    std::vector<DspCommandPacket::ByteField> fields;
    // A single one-byte field, so the command carries only the change code.
    DspCommandPacket::AddField(fields, ScopeSetup::kChangeCode, code, 1);
    packet_->QueueCommandWithFields(CommandCode::kApplySetup, 0, std::move(fields));
}

void TD_Scope::SetDelay(int32_t samples)
{
    delayOffset_ = samples;
    // Written as the u32's bit pattern; every caller passes a value clamped to at least 0.
    packet_->SetU32(ScopeSetup::kDelay, uint32_t(samples));
}

bool TD_Scope::OnHorizontalDrag(int distance)
{
    // Only a triggered capture can be panned.
    if (TriggerState() != ScopeTrigger::kTriggered || graphWidth_ < 1)
        return false;
    const int64_t across = packet_->U32(ScopeSetup::kGraphSamples);
    const int64_t largest = std::min<int64_t>(packet_->U32(ScopeSetup::kMaxDelay), std::numeric_limits<int32_t>::max());
    // Pixels scaled to samples in 64 bits: 1000 samples across 500 px and a 50 px drag move the
    // delay by 100.
    const int64_t moved = int64_t(DelayOffset()) + across * distance / graphWidth_;
    // Held between 0 and the instrument's largest delay, itself capped to fit int32.
    const int32_t delay = int32_t(std::clamp<int64_t>(moved, 0, largest));
    // An unchanged delay sends no command.
    if (delay != DelayOffset()) {
        SetDelay(delay);
        RefreshKey(116);
        SendChange(ScopeSetup::kDelayChange);
    }
    return false;
}

bool TD_Scope::OnVerticalDrag(int distance)
{
    if (TriggerState() == ScopeTrigger::kWaiting || levelDivisor_ < 1)
        return false;
    double v = MaxVoltage();
    if (!std::isfinite(v))
        v = kDefaultMaxVoltage;
    // The step scales with the present value, at least 0.2 V: 2 V, a 10 px drag and a divisor of
    // 100 give 1.8 V.
    v -= distance * std::max(0.2, v) / levelDivisor_;
    // Never below 0.1 V, then rounded to tenths.
    const float volts = float(TenthsOf(std::max(0.1, v)) * 0.1);
    packet_->SetU32(ScopeSetup::kMaxVoltage, std::bit_cast<uint32_t>(volts));
    UpdateScales();
    RefreshKey(107);
    SendChange(ScopeSetup::kVoltageScale);
    return true;
}

// Key 107.
int TD_Scope::OnSoftKey1(std::string& caption)
{
    const double current = MaxVoltage();
    NumKeyPad_Dlg keypad(NumKeyPadKind::Decimal, "Enter voltage scale in V", 0, 0, nullptr, 0.1, 1000,
                         std::isfinite(current) ? current : kDefaultMaxVoltage);
    if (keypad.DoModal() != IDOK)
        return 0;
    // Rounded to a tenth of a volt and held to the scale's range as a whole, a value
    // below one volt included.
    const uint64_t tenths = uint64_t(keypad.m_integerPart) * 10 + (keypad.m_thousandths % 1000 + 50) / 100;
    const int entered = int(std::clamp<uint64_t>(tenths, ScopeSetup::kMinTenthsVolt, ScopeSetup::kMaxTenthsVolt));
    // Compared after rounding, so an entry that rounds to the present scale sends nothing.
    if (entered == TenthsOf(current))
        return 0;
    packet_->SetU32(ScopeSetup::kMaxVoltage, std::bit_cast<uint32_t>(float(entered * 0.1)));
    UpdateScales();
    caption = GetSoftKey1Text();
    SendChange(ScopeSetup::kVoltageScale);
    return 2;
}

// Key 108: only the voltage labels change; the attenuation is kept in the setup so that
// a restart keeps it too.
int TD_Scope::OnSoftKey2(std::string& caption)
{
    using namespace ScopeSetup;
    const int32_t current = Attenuation();
    const std::optional<int32_t> typed = KeyEntry::EnterSigned(
        "Enter external attenuation in dB (>0 means attenuation)", kMinAttenuation, kMaxAttenuation, current);
    // Cancelled or unchanged entry: no caption, no change.
    if (!typed || *typed == current)
        return 0;
    const int32_t value = std::clamp(*typed, kMinAttenuation, kMaxAttenuation);
    // Stored as a two's-complement byte, read back as int8 by UpdateScales and the constructor.
    packet_->SetByte(kAttenuation, uint8_t(int8_t(value)));
    attenuation_ = value;
    attenuationGain_ = float(std::pow(10.0, value * 0.05));
    caption = GetSoftKey2Text();
    return 2;
}

// Key 111.
int TD_Scope::OnSoftKey5(std::string&)
{
    const uint8_t state = TriggerState();
    // The key does nothing once triggered or stopped.
    if (state == ScopeTrigger::kTriggered || state == ScopeTrigger::kStopped)
        return 0;
    const bool waiting = state == ScopeTrigger::kWaiting;
    // Pressed while waiting it leaves the wait; otherwise it arms the trigger.
    SendChange(waiting ? ScopeSetup::kLeaveWaiting : ScopeSetup::kArmTrigger);
    if (!waiting)
        flattenHeldTraces_ = true; // the held traces restart flat
    if (mainWindow_)
        for (int key : {107, 114, 115})
            mainWindow_->EnableKey(key, waiting);
    return 0;
}

void TD_Scope::DrawTraces(CDC* dc, CPen* const* pens, int colourIndex)
{
    // The flag is cleared only here, and the traces are flattened only if all three traces have
    // points.
    if (flattenHeldTraces_.exchange(false) && points_ > 0 && tracePoints_.size() >= 3 * size_t(points_)) {
        const int y0 = levelLow_, y1 = levelHigh_ + 1;
        // Traces 1 and 2 become flat lines at 1.5 and 2.5 quarters of the range: y0=0 and y1=400
        // give 150 and 250; trace 0 is untouched.
        const int q = (y1 - y0) / 4;
        const size_t n = size_t(points_);
        for (size_t j = 0; j < n; ++j) {
            tracePoints_[n + j].y = y0 + 3 * q / 2;
            tracePoints_[2 * n + j].y = y0 + 3 * q / 2 + q;
        }
    }
    TestBase::DrawTraces(dc, pens, colourIndex);
}

// Key 114.
int TD_Scope::OnSoftKey8(std::string&)
{
    using namespace ScopeSetup;
    const uint32_t current = SpanUs();
    const std::optional<uint32_t> typed =
        KeyEntry::EnterUnsigned("Enter time span in us (will be rouned to x10us)", kMinSpanUs, kMaxSpanUs, current);
    if (!typed || *typed == current)
        return 0;
    packet_->SetU16(kSpanUs, uint16_t(std::clamp(*typed, kMinSpanUs, kMaxSpanUs)));
    // The run/stop byte carries the trigger state after a span change.
    packet_->SetByte(kRunStop, TriggerState());
    // Counted so that key 115 knows a restart is needed when going back to running.
    ++spanChangeCount_;
    return 3;
}

// Key 115.
int TD_Scope::OnSoftKey9(std::string& caption)
{
    // Not running means the press starts the run.
    if (TriggerState() != ScopeTrigger::kRunning) {
        packet_->SetByte(ScopeSetup::kRunStop, 0);
        // The live record starts at the transmit pulse again, at the instrument too: the
        // delay keys are off while it runs, so a delay kept in the setup could not be undone.
        SetDelay(0);
    } else {
        // Stopping forgets earlier span changes, since a stop needs no new start.
        packet_->SetByte(ScopeSetup::kRunStop, ScopeTrigger::kStopped);
        spanChangeCount_ = 0;
    }
    // Both captions are set before the command leaves: the instrument's answer refreshes
    // key 115 from the work thread, and a caption handed back to the window afterwards
    // could land over that answer's.
    RefreshKey(116);
    RefreshKey(115);
    caption.clear();
    // Stopping, or running with no span change since, needs only command 5.
    if (packet_->Byte(ScopeSetup::kRunStop) != 0 || spanChangeCount_.load() == 0) {
        SendChange(ScopeSetup::kRunStopChange);
        return 1;
    }
    // Back to running after span changes: the new span needs a new start.
    spanChangeCount_ = 0;
    return 3;
}

// Key 116.
int TD_Scope::OnSoftKey10(std::string& caption)
{
    // Capped to int32 so the limit fits the signed entry dialog.
    const int32_t largest =
        int32_t(std::min<uint32_t>(packet_->U32(ScopeSetup::kMaxDelay), std::numeric_limits<int32_t>::max()));
    const int32_t current = DelayOffset();
    const std::optional<int32_t> typed = KeyEntry::EnterSigned("Enter delay offset in samples", 0, largest, current);
    if (!typed || *typed == current)
        return 0;
    SetDelay(std::clamp(*typed, 0, largest));
    caption = GetSoftKey10Text();
    SendChange(ScopeSetup::kDelayChange);
    return 1;
}

// Key 118.
int TD_Scope::OnSoftKey12(std::string&)
{
    const uint32_t largest = MaxTxKhz();
    // Present frequency rounded to whole kHz: 12500 Hz shows as 13.
    const uint32_t current = uint32_t((uint64_t(TxHz()) + 500) / 1000);
    int result = 0;
    if (const auto khz = KeyEntry::EnterUnsigned("Enter TX freq in kHz, 0 means OFF", 0, largest, current);
        khz && *khz != current) {
        // Cannot overflow: MaxTxKhz keeps the limit times 1000 within 32 bits.
        packet_->SetU32(ScopeSetup::kTxHz, std::min(*khz, largest) * 1000);
        result = 3;
    }
    if (mainWindow_)
        mainWindow_->EnableKey(117, TxHz() != 0);
    return result;
}

// Key 119.
int TD_Scope::OnSoftKey13(std::string&)
{
    // No cycles to set with TX off.
    if (TxHz() == 0)
        return 0;
    // At least 1, so that the range 1..largest exists when the instrument reports 0.
    const uint32_t largest = std::max<uint32_t>(1, packet_->Byte(ScopeSetup::kMaxTxCycles));
    const uint32_t current = packet_->Byte(ScopeSetup::kTxCycles);
    const std::optional<uint32_t> typed = KeyEntry::EnterUnsigned("Enter TX signal cycles", 1, largest, current);
    if (!typed || *typed == current)
        return 0;
    packet_->SetByte(ScopeSetup::kTxCycles, uint8_t(std::clamp<uint32_t>(*typed, 1, largest)));
    return 3;
}

std::string TD_Scope::GetSoftKey1Text()
{
    return LoadUiString(Text::kMaxVoltage) + FormatText("%.1f V", double(MaxVoltage()));
}

std::string TD_Scope::GetSoftKey2Text()
{
    return LoadUiString(Text::kExtAttn) + FormatText("%d dB", int(Attenuation()));
}

std::string TD_Scope::GetSoftKey5Text()
{
    switch (TriggerState()) {
    case ScopeTrigger::kWaiting: return LoadUiString(Text::kTriggerWaiting);
    case ScopeTrigger::kTriggered: return LoadUiString(Text::kTriggerTriggered);
    default: return LoadUiString(Text::kTriggerRunning);
    }
}

std::string TD_Scope::GetSoftKey8Text()
{
    const uint32_t span = SpanUs();
    if (span == 0)
        return LoadUiString(Text::kTimeSpan) + LoadUiString(StringId::NotAvailable);
    // The repetition rate is 1/span: 2000 us gives 500.0 Hz, 100 us gives 10.00 kHz.
    if (span > 1000)
        return LoadUiString(Text::kTimeSpan) + FormatText("%u us\nPR=%.1f Hz", unsigned(span), 1e6 / span);
    return LoadUiString(Text::kTimeSpan) + FormatText("%u us\nPR=%.2f kHz", unsigned(span), 1000.0 / span);
}

std::string TD_Scope::GetSoftKey9Text()
{
    return LoadUiString(TriggerState() != ScopeTrigger::kRunning ? Text::kRunStopStopped : Text::kRunStopRunning);
}

std::string TD_Scope::GetSoftKey10Text() { return LoadUiString(Text::kDelayOffset) + FormatText("%d", int(DelayOffset())); }

std::string TD_Scope::GetSoftKey12Text()
{
    const uint32_t hz = TxHz();
    if (hz == 0)
        return LoadUiString(Text::kTxOff);
    // Example: 40000 Hz shows as 40.000 kHz.
    return LoadUiString(Text::kTxFreq) + FormatText("%.3f kHz", hz / 1000.0);
}

std::string TD_Scope::GetSoftKey13Text()
{
    return LoadUiString(Text::kTxCycles) + FormatText("%u", unsigned(packet_->Byte(ScopeSetup::kTxCycles)));
}

std::vector<std::string> TD_Scope::TimeLabelTexts() const
{
    const int h = HorizontalDivisions();
    std::vector<std::string> texts;
    for (int i = 0; i <= h; ++i)
        texts.push_back(FormatText("%.1f", i * TimePerDivisionTenths() * 0.1));
    return texts;
}

std::vector<std::string> TD_Scope::LevelLabelTexts() const
{
    const int v = std::max(1, g_graticule.verticalDivisions);
    const double maximum = MaxVoltage();
    const double gain = AttenuationGain();
    std::vector<std::string> texts;
    for (int i = 0; i <= v; ++i)
        texts.push_back(i == v / 2 ? std::string("0") : FormatText("%.2f", (maximum - i * 2 * maximum / v) * gain));
    return texts;
}

void TD_Scope::DrawFrequencyAxis(CDC* dc, int colourIndex)
{
    const int h = HorizontalDivisions();
    const std::vector<std::string> texts = TimeLabelTexts();
    // Mode and colour are restored after the loop so later drawing is not affected.
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int top = mainGraph_.bottom + kLabelGap;
    const int height = dc->GetTextExtent("0").cy;
    for (int i = 0; i <= h; ++i) {
        int x = mainGraph_.left + i * divisionPixelsX_;
        // The first label moves 3 px right and the last moves left by LastTimeLabelShift so that
        // both stay under the graph.
        if (i == 0)
            x += 3;
        else if (i == h)
            x -= LastTimeLabelShift(i * TimePerDivisionTenths() * 0.1);
        CRect box(x - kTimeLabelHalfWidth, top, x + kTimeLabelHalfWidth, top + height);
        // The middle label is drawn in the highlight colour.
        dc->SetTextColor(LabelColour(i == h / 2, colourIndex));
        dc->DrawText(texts[size_t(i)], &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

void TD_Scope::DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex)
{
    const CRect& graph = secondGraph ? secondGraph_ : mainGraph_;
    const int divisions = std::max(1, secondGraph ? g_graticule.secondGraphDivisions : g_graticule.verticalDivisions);
    const int pitch = secondGraph ? secondDivisionPixelsY_ : divisionPixelsY_;
    const std::vector<std::string> texts = LevelLabelTexts();
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    // The labels are built for the main graph's divisions, so a second graph with more divisions
    // gets only as many labels as texts holds.
    for (int i = 0; i <= divisions && size_t(i) < texts.size(); ++i) {
        int y = graph.top + i * pitch;
        // Only the main graph's bottom label is raised.
        if (!secondGraph && i == divisions)
            y -= kLastLevelLabelRaise;
        // Right-aligned in a box ending kLabelGap px left of the graph, centred on the division
        // line.
        CRect box(0, y - kLevelLabelHalfHeight, graph.left - kLabelGap, y + kLevelLabelHalfHeight);
        dc->SetTextColor(LabelColour(i == divisions / 2, colourIndex));
        dc->DrawText(texts[size_t(i)], &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

TestBase* CreateTdScope(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    // The variant argument is not used.
    return new TD_Scope(mainWindow, packet, debugLog);
}
