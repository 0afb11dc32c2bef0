/*
 * Runs the pulsed test with two graphs: the upper graph plots trace 0, the amplitude against time,
 * and the lower graph plots the pulse spectra of up to two further traces. The constructor copies
 * this mode's setup bytes from the default settings image into the command packet. Keys 114 to 116
 * then edit the carrier, window width and pulse cycles in place, while the pulse interval and
 * display span are only shown, taken from the settings echo and from UpdateSpanParameters.
 * CheckResult decodes each result's leading words into a record held under resultMutex_, which
 * feeds the result text and the initial marker set. ProcessTrace turns decoded levels into pixel
 * rows for the draw methods.
 */
#include "modes/ultrasonic/PHD2_test.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PointRatio.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kEnterCentre = 1274;
constexpr int kCarrier = 1290;       // "Carrier Freq\n"
constexpr int kDisplayWidth = 1354;  // "Display Width\n"
constexpr int kPulseWidth = 1434;    // "PWD(in cycles)\n"
constexpr int kPulseInterval = 1679; // "Pulse Interval\n"
constexpr int kDisplaySpan = 1822;   // "Display Span\n"
constexpr int kTitleTime = 2371;     // "Pulsed HXT and Nonlinearity. Top: amplitude vs time"
constexpr int kTitleSpectrum = 2375; // "Bottom: single pulse spectrum with span="
} // namespace Text

constexpr size_t kOwnSetupOffset = 260; // this mode's setup in the settings image
constexpr uint32_t kAveraging = 10;
// The number of display scales key 3 cycles through.
constexpr uint32_t kScales = 3;         // log, linear, full wave
constexpr uint32_t kMaxCarrierMhz = 255; // the carrier is kept in one byte of MHz
constexpr int kTraces = 3;
// Each upper-axis label box is twice this tall, centred on its division line.
constexpr int kLevelLabelHalfHeight = 15;
// Pixels left free between the upper axis labels and the upper graph's left edge.
constexpr int kLabelGap = 4;
} // namespace

PHD2_test::PHD2_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : US_spana(mainWindow, packet, debugLog)
{
    g_referenceLevel = 0;
    g_graticule.horizontalDivisions = 10;
    g_graticule.verticalDivisions = 10;
    g_graticule.secondGraphDivisions = 10;
    g_graticule.labelsPerDivision = 0;
    DspCommandPacket& p = *packet_;
    // The setup is copied before the interval code is read and the level scale is recomputed, so
    // both start from this mode's defaults.
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kOwnSetupOffset, PulseSetup::kBytes);
    p.SetModeId(kModeId);
    intervalCode_ = uint8_t(p.Setting(Settings::kHxtTxPauseCycles));
    p.SetSetting(Settings::kAveragingCount, kAveraging);
    RecomputeLevelScale();
}

std::string PHD2_test::GetModeName() { return "PHD2"; }

int PHD2_test::GetSecondGraphShare() { return 50; }

uint32_t PHD2_test::IntervalUnitUs() const { return packet_->U16(PulseSetup::kIntervalUnitUs); }

void PHD2_test::OnMeasurementStart()
{
    // A result of the previous run says nothing about this one.
    {
        std::lock_guard lock(resultMutex_);
        lastResult_.reset();
    }
    US_spana::OnMeasurementStart();
    // The markers and peak searches read the received pulse's spectrum.
    shownTrace_ = traces_ > 1 ? 1 : 0;
}

int PHD2_test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    const int result = TestBase::ApplySettingsEcho(echo);
    // Only a change of the echoed code refreshes key 118, which is the key whose text shows the
    // interval derived from it.
    const uint32_t code = echo.Get(Settings::kHxtTxPauseCycles);
    if (code != intervalCode_) {
        intervalCode_ = uint8_t(code);
        RefreshKey(118);
    }
    return result;
}

void PHD2_test::UpdateSpanParameters()
{
    const DspCommandPacket& p = *packet_;
    startFrequencyKhz_ = 0;
    // Example: rate 2, divider 4, multiplier 5 give a = 2000 and b = 20, so each point is 100 kHz
    // apart whatever reduced form the ratio takes.
    const uint64_t a = uint64_t(p.Byte(PulseSetup::kRate)) * 1000;
    const uint64_t b = uint64_t(p.Byte(PulseSetup::kDivider)) * p.U16(PulseSetup::kMultiplier);
    // A rate, divider or multiplier of 0 gives no spacing: the one in force is kept.
    if (const auto ratio = PointRatio::Reduced(a, b)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
    const int points = p.U16(PulseSetup::kPoints);
    const float perPoint = float(ratioNumerator_) / float(ratioDenominator_);
    // The half added before truncation rounds to the nearest kHz. With 100 kHz per point and 1001
    // points, the span is 100000 kHz. A single point or none gives no span.
    const float span = points > 1 ? float(points - 1) * perPoint + 0.5f : 0.0f;
    spanKhz_ = int32_t(std::min(span, 2.0e9f));
    // Rounds to the nearest MHz and caps at what a u16 holds, so 100000 kHz gives (100000 + 500) /
    // 1000 = 100 MHz.
    displaySpanMhz_ = uint16_t(std::min<int64_t>((int64_t(spanKhz_) + 500) / 1000, UINT16_MAX));
    RefreshKey(119);
    RefreshKey(118);
}

bool PHD2_test::CheckResult(ResultWords result)
{
    PulseResultRecord record;
    // A result too short for the record, or a mode configured with too few extra words, clears the
    // last record instead of keeping a stale one.
    const bool whole = extraWords_ >= kResultWords && result.size() >= size_t(kResultWords);
    if (whole) {
        // The words carry the raw bit patterns of floats, not integers to convert.
        record.beta0 = std::bit_cast<float>(result[0]);
        record.gamma0 = std::bit_cast<float>(result[1]);
        // A point index is taken only when it lies on the trace.
        for (size_t m = 0; m < record.markers.size(); ++m) {
            const uint32_t index = result[2 + m];
            // Example: with 500 points, index 499 is kept and index 500 becomes -1, meaning no
            // marker.
            record.markers[m] = index < uint32_t(std::max(points_, 0)) ? int32_t(index) : -1;
        }
    }
    std::lock_guard lock(resultMutex_);
    if (whole)
        lastResult_ = record;
    else
        lastResult_.reset();
    // The trace is accepted whether or not a record came with it.
    return true;
}

std::optional<PulseResultRecord> PHD2_test::LastResult() const
{
    std::lock_guard lock(resultMutex_);
    // Returns a copy, so callers read the record without holding the lock.
    return lastResult_;
}

std::string PHD2_test::GetResultText()
{
    const auto record = LastResult();
    if (!record)
        return {};
    std::string text;
    // Each figure is shown only when it is not negative; when both are negative the text is empty.
    if (record->beta0 >= 0)
        text = FormatText("beta0=%f", double(record->beta0));
    if (record->gamma0 >= 0)
        text += FormatText(", gamma0=%f", double(record->gamma0));
    return text;
}

void PHD2_test::InitMarkerSet(std::array<int32_t, 6>& record)
{
    // Entries the last record does not set, or all entries when no record exists, stay -1.
    record.fill(-1);
    if (const auto last = LastResult())
        for (size_t m = 0; m < last->markers.size(); ++m)
            record[m] = last->markers[m];
}

int PHD2_test::UpperCoordinate(int value) const
{
    // Without an upper graph, or with no lower division height to scale by, trace 0 is placed like
    // the others.
    if (!HasSecondGraph() || divisionPixelsY_ <= 0)
        return LevelCoordinate(value);
    // The upper graph has divisions of its own height: a division there stands for as
    // many level units as one of the lower graph.
    const int64_t below = (int64_t(topLevel_) * 100 - value) * secondDivisionPixelsY_ / divisionPixelsY_;
    const int64_t top = levelOffset1_;
    const int64_t bottom = std::max<int64_t>(top, int64_t(levelLow_) - 1);
    // The distance below the top level, scaled by the ratio of division heights, is offset from
    // levelOffset1_ and clamped. Example: topLevel_ 0, value -2000, division heights 30 and 60
    // give 2000 x 30 / 60 = 1000 before clamping.
    return int(std::clamp<int64_t>(top + below, top, bottom));
}

ResultUse PHD2_test::ProcessTrace(ResultWords result)
{
    // A refused trace leaves the previous pixel rows in place.
    if (!DecodeTrace(result))
        return ResultUse::kRefused;
    const size_t n = size_t(points_);
    // Traces past the third are not mapped.
    const int traces = std::min(traces_, kTraces);
    // Trace 0, the amplitude against time, in the upper graph; the pulse spectra below.
    for (size_t j = 0; j < n; ++j)
        tracePoints_[j].y = UpperCoordinate(decoded_[j]);
    for (size_t k = n; k < n * size_t(traces); ++k)
        tracePoints_[k].y = LevelCoordinate(decoded_[k]);
    return ResultUse::kDrawn;
}

void PHD2_test::DrawGraticule(CDC* dc, CPen* pen, CPen*)
{
    CPen* previous = dc->SelectObject(pen);
    // A polyline needs at least two points, so a grid with fewer is skipped.
    if (gridPointCount_ > 1)
        dc->Polyline(grid_.data(), gridPointCount_);
    if (secondGridPointCount_ > 1)
        dc->Polyline(secondGrid_.data(), secondGridPointCount_);
    dc->SelectObject(previous);
}

void PHD2_test::DrawAxisLabels(CDC* dc, int colourIndex)
{
    DrawLevelAxis(dc, false, colourIndex);
    if (HasSecondGraph())
        DrawUpperLevelAxis(dc, colourIndex);
    DrawFrequencyAxis(dc, colourIndex);
}

// The upper graph's level labels as the lower graph has them, but for its bottom line,
// where the lower graph's top label stands.
void PHD2_test::DrawUpperLevelAxis(CDC* dc, int colourIndex)
{
    const int divisions = g_graticule.secondGraphDivisions;
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int unitsPerDivision = g_levelScale.load();
    int level = topLevel_;
    // The level steps down by the scale per division from topLevel_. With top 0, scale 10 and 10
    // divisions, the labels read 0, -10 ... -90 plus levelOffset_.
    for (int i = 0; i < divisions; ++i, level -= unitsPerDivision) {
        const int y = secondGraph_.top + i * secondDivisionPixelsY_;
        CRect box(0, y - kLevelLabelHalfHeight, secondGraph_.left - kLabelGap, y + kLevelLabelHalfHeight);
        // The middle label takes the trace colour. The double modulo keeps the index in 0..2 even
        // when it is negative, so -1 picks colour 2.
        dc->SetTextColor(i == divisions / 2 ? g_drawColors.trace[((colourIndex % 3) + 3) % 3] : g_drawColors.labelText);
        dc->DrawText(FormatText("%i", levelOffset_ + level), &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

void PHD2_test::DrawTraces(CDC* dc, CPen* const* pens, int colourIndex)
{
    if (points_ < 1)
        return;
    // An empty upper graph does not limit the column count; otherwise the narrower graph decides
    // it.
    const int columns = std::min(mainGraph_.Width(), secondGraph_.IsRectEmpty() ? INT32_MAX : secondGraph_.Width());
    if (columns > 0 && points_ >= columns) {
        // More points than columns: a run per column gives the polyline's picture for far
        // less than the painter's line stroking.
        for (int t = 0; t < std::min(traces_, kTraces); ++t) {
            const size_t first = size_t(t) * size_t(points_);
            // Tracing stops at the first trace whose points do not all fit in the buffer.
            if (tracePoints_.size() < first + size_t(points_))
                break;
            DrawColumnTrace(dc, tracePoints_.data() + first, points_, pens[((colourIndex + t) % 3 + 3) % 3]->Colour());
        }
        return;
    }
    CPen* previous = nullptr;
    for (int t = 0; t < std::min(traces_, kTraces); ++t) {
        const size_t first = size_t(t) * size_t(points_);
        if (tracePoints_.size() < first + size_t(points_))
            break;
        // The pen returned by the first selection is the one in place before drawing, and it is
        // restored at the end.
        CPen* pen = dc->SelectObject(pens[((colourIndex + t) % 3 + 3) % 3]);
        if (t == 0)
            previous = pen;
        dc->Polyline(tracePoints_.data() + first, points_);
    }
    if (previous)
        dc->SelectObject(previous);
}

bool PHD2_test::MarkedValue(int point, int& value) const
{
    // The marked trace is clamped into the traces present, so with one trace it is always trace 0.
    const int trace = std::clamp(shownTrace_, 0, std::max(0, traces_ - 1));
    if (point < 0 || point >= points_)
        return false;
    // Traces lie one after another, so point 10 of trace 1 with 500 points is entry 510.
    const size_t at = size_t(trace) * size_t(points_) + size_t(point);
    if (at >= decoded_.size())
        return false;
    value = decoded_[at];
    return true;
}

std::string PHD2_test::GetMarkerText(int marker, int point)
{
    int value = 0;
    if (!MarkedValue(point, value))
        return {};
    const double level = value * 0.01;
    // Example: 100 kHz per point at point 250 gives 25000 kHz, shown as 25.000 MHz.
    const float mhz = float(ratioNumerator_) * float(point) / float(ratioDenominator_) * 0.001f;
    // Only display mode 0 shows the level in dBm; the other scales show a bare number.
    if (OwnSettings().Get(Settings::kDisplayMode) != 0)
        return FormatText("M%d: %.1f @ %.3fMHz", marker + 1, level, double(mhz));
    return FormatText("M%d: %.1fdBm @ %.3fMHz", marker + 1, level, double(mhz));
}

std::string PHD2_test::GetDeltaMarkerText(int first, int second)
{
    int a = 0, b = 0;
    if (!MarkedValue(first, a) || !MarkedValue(second, b))
        return {};
    const double dfKhz = PointRatio{ratioNumerator_, ratioDenominator_}.Khz(second - first);
    const double dy = (b - a) * 0.01;
    // The difference keeps its sign; its magnitude alone picks MHz from 1000 kHz up.
    std::string text = std::fabs(dfKhz) >= 1000.0 ? FormatText("df: %.3f MHz; dy: %.1f", dfKhz / 1000.0, dy)
                                                   : FormatText("df: %.3f kHz; dy: %.1f", dfKhz, dy);
    if (OwnSettings().Get(Settings::kDisplayMode) == 0)
        text += " dB";
    return text;
}

void PHD2_test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    // They only show values.
    mainWindow_->EnableKey(118, false);
    mainWindow_->EnableKey(119, false);
}

int PHD2_test::OnSoftKey3(std::string&)
{
    // The next scale follows the value on its way, so quick presses step 0, 1, 2 and back to 0.
    const uint32_t scale = SettingOnItsWay(Settings::kDisplayMode, CommandCode::kDisplayScaleToggle);
    QueueSettingCommand(CommandCode::kDisplayScaleToggle, (scale + 1) % kScales);
    return 0;
}

std::string PHD2_test::GetSoftKey8Text()
{
    // The exact carrier is the float whose bits the u32 holds; the byte beside it holds whole MHz.
    const float exact = std::bit_cast<float>(packet_->U32(PulseSetup::kExactCarrierMhz));
    return LoadUiString(Text::kCarrier) +
           FormatText("%u MHz\n(%.3f MHz)", unsigned(packet_->Byte(PulseSetup::kCarrierMhz)), double(exact));
}

std::string PHD2_test::GetSoftKey9Text()
{
    return LoadUiString(Text::kDisplayWidth) + FormatText("%u us", unsigned(packet_->U16(PulseSetup::kWindowUs)));
}

std::string PHD2_test::GetSoftKey10Text()
{
    return LoadUiString(Text::kPulseWidth) + FormatText("%u", unsigned(packet_->Byte(PulseSetup::kPulseCycles)));
}

std::string PHD2_test::GetSoftKey12Text()
{
    // Example: code 9 with a 100 us unit gives (9 + 1) x 100 = 1000 us. The 64-bit product cannot
    // overflow.
    const uint64_t us = (uint64_t(intervalCode_.load()) + 1) * IntervalUnitUs();
    return LoadUiString(Text::kPulseInterval) + FormatText("%llu us", static_cast<unsigned long long>(us));
}

std::string PHD2_test::GetSoftKey13Text()
{
    return LoadUiString(Text::kDisplaySpan) + FormatText("%u MHz", unsigned(displaySpanMhz_.load()));
}

std::string PHD2_test::GetStatusText()
{
    return LoadUiString(Text::kTitleTime) + FormatText(" (%u us); ", unsigned(packet_->U16(PulseSetup::kWindowUs))) +
           LoadUiString(Text::kTitleSpectrum) + FormatText("%u MHz", unsigned(displaySpanMhz_.load()));
}

int PHD2_test::OnSoftKey8(std::string& caption)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // The carrier is a byte of whole MHz: the keypad offers no more than it holds, and no
    // carrier of 0 MHz.
    const uint32_t lowest = std::clamp<uint32_t>(info.LowestFrequencyMhz(), 1, kMaxCarrierMhz);
    // Example: a lowest device frequency of 0 becomes 1, and a highest of 200 MHz gives 400, which
    // is capped at 255.
    const uint32_t highest = std::clamp<uint32_t>(2u * info.HighestFrequencyMhz(), lowest, kMaxCarrierMhz);
    const uint32_t current = packet_->Byte(PulseSetup::kCarrierMhz);
    const auto mhz = KeyEntry::EnterUnsigned(LoadUiString(Text::kEnterCentre), lowest, highest, current);
    if (!mhz || *mhz == current)
        return 0;
    // The value is clamped again so that the byte holds only a value within the offered range.
    packet_->SetByte(PulseSetup::kCarrierMhz, uint8_t(std::clamp(*mhz, lowest, highest)));
    caption = GetSoftKey8Text();
    // Returns 3 with the new caption only when the value changed; otherwise it returns 0 and the
    // caption is untouched.
    return 3;
}

int PHD2_test::OnSoftKey9(std::string& caption)
{
    const uint32_t unit = IntervalUnitUs();
    const uint32_t lowest = PulseSetup::kWindowMargin;
    // The window must leave the margin free inside one interval unit; when the unit is no larger
    // than the margin, the range shrinks to the margin alone.
    const uint32_t highest = std::max(lowest, unit > PulseSetup::kWindowMargin ? unit - PulseSetup::kWindowMargin : 0u);
    const uint32_t current = packet_->U16(PulseSetup::kWindowUs);
    const auto us = KeyEntry::EnterUnsigned("Enter display time windown in us", lowest, highest, current);
    if (!us || *us == current)
        return 0;
    packet_->SetU16(PulseSetup::kWindowUs, uint16_t(std::clamp(*us, lowest, highest)));
    caption = GetSoftKey9Text();
    return 3;
}

int PHD2_test::OnSoftKey10(std::string& caption)
{
    const uint32_t current = packet_->Byte(PulseSetup::kPulseCycles);
    // At least one cycle is asked for, up to the setup's maximum; the stored byte is clamped to
    // the same range.
    const auto cycles = KeyEntry::EnterUnsigned("Enter TX duration in cycles", 1, PulseSetup::kMaxCycles, current);
    if (!cycles || *cycles == current)
        return 0;
    packet_->SetByte(PulseSetup::kPulseCycles, uint8_t(std::clamp<uint32_t>(*cycles, 1, PulseSetup::kMaxCycles)));
    caption = GetSoftKey10Text();
    return 3;
}

// Key 118 only shows the pulse interval.
int PHD2_test::OnSoftKey12(std::string&) { return 0; }

TestBase* CreatePhd2Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    // The variant byte is not used by this mode.
    return new PHD2_test(mainWindow, packet, debugLog);
}
