/*
 * Phase-noise display: the main graph plots levels against offset on a logarithmic axis of whole
 * decades, and the second graph holds a two-row table of offset and dBc/Hz. The constructor loads
 * the mode's slot of the settings image into the packet and changes the global reference level and
 * graticule values, which the destructor sets back for the spectrum modes. TakeSpanFromSetup
 * derives the start decade, decade count and table width from two packet bytes; these size the
 * grid, offset and cell buffers, which BuildGraticule rebuilds whenever their sizes no longer
 * match. CheckResult fills the cells under tableMutex_, and the paint and Cells read them under
 * the same lock.
 */
#include "modes/spectrum/PHNS_test.h"

#include <algorithm>
#include <bit>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/GridLines.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kReferenceLevel = 950; // "Reference Level\n"
constexpr int kPrincipalTone = 1294; // "Frequency\n(Principal Tone)\n"
constexpr int kSpan = 1314;          // "Span\n"
constexpr int kRbw = 1394;           // "RBW\n"
constexpr int kStatus = 2383;
} // namespace Text

// The mode's slot of the settings image.
constexpr size_t kSetupStoreOffset = 316;
constexpr size_t kSetupStoreSize = 32;
constexpr uint32_t kMaxAveraging = 511;
constexpr uint8_t kDefaultStartDecade = 1; // 10 Hz .. 100 kHz
constexpr int kSpanDecades = 4;            // the span key's spans
constexpr int kSecondGraphShare = 16;
constexpr uint32_t kRbwHz = 100;
// Key 108 (scale), 116 (RBW, shown only), 117..119 and the marker keys 121 and 122.
constexpr int kDisabledKeys[] = {108, 116, 117, 118, 119, 121, 122};
// The reference level the spectrum modes find when this mode ends.
constexpr int8_t kSpectrumReferenceLevel = -20;
constexpr int kDefaultSecondGraphDivisions = 10;
constexpr int kLabelHalfWidth = 20;
constexpr int kPointsPerDecade = 9;

// An exact integer power, built by repeated multiplication so no floating-point rounding enters
// the labels; exponent 3 gives 1000.
uint64_t PowerOfTen(unsigned exponent)
{
    uint64_t v = 1;
    for (unsigned i = 0; i < exponent; ++i)
        v *= 10;
    return v;
}

// The unit in which offsets from `value` Hz on are labelled.
struct OffsetUnit {
    uint64_t hz;
    const char* suffix;
};
// For the powers of ten passed in: 100 gives Hz, 1000 gives kHz, and 1000000 gives MHz.
OffsetUnit UnitFor(uint64_t value)
{
    if (value < 999)
        return {1, " Hz"};
    if (value < 999999)
        return {1000, " kHz"};
    return {1000000, " MHz"};
}
} // namespace

PHNS_test::PHNS_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : TestBase(mainWindow, packet, variant, debugLog)
{
    // Copies the mode's 32-byte slot from offset 316 of the default settings into the packet's
    // setup.
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kSetupStoreOffset,
                        kSetupStoreSize);
    // A stored count the field cannot hold is taken as the most it can.
    const uint32_t averaging = g_defaultSettings.U16(DefaultSettingsImage::kAveragingOffset);
    // A stored 0 becomes 1, and 1000 becomes 511.
    packet_->SetSetting(Settings::kAveragingCount, std::clamp<uint32_t>(averaging, 1, kMaxAveraging));
    packet_->SetModeId(kModeId);
    rbwHz_ = kRbwHz;
    averagingResets_ = 0;
    TakeSpanFromSetup();
    // Start decade 1 gives a reference level of 0 dBc/Hz; start decade 2 gives -10.
    g_referenceLevel = int8_t(10 - 10 * int(startDecade_));
    g_graticule.secondGraphDivisions = kTableRows;
    g_graticule.labelsPerDivision = 1; // the table's texts are drawn
    RecomputeLevelScale();
    // Must follow TakeSpanFromSetup, since the reset sizes cells_ from tableColumns_.
    ResetDisplayState();
}

PHNS_test::~PHNS_test()
{
    // Puts back the values the spectrum modes expect, which the constructor changed.
    g_referenceLevel = kSpectrumReferenceLevel;
    g_graticule.secondGraphDivisions = kDefaultSecondGraphDivisions;
    g_graticule.labelsPerDivision = 0;
}

void PHNS_test::TakeSpanFromSetup()
{
    uint8_t s = packet_->Byte(kStartDecadeOffset);
    uint8_t e = packet_->Byte(kStopDecadeOffset);
    // An invalid pair is repaired: a start decade beyond the maximum falls back to 1, and the stop
    // becomes start + 4. For example, bytes 1,1 become 1,5.
    if (s > kMaxStartDecade || e <= s || e - s > kMaxDecades) {
        if (s > kMaxStartDecade)
            s = kDefaultStartDecade;
        e = uint8_t(s + kSpanDecades);
        packet_->SetByte(kStartDecadeOffset, s);
        packet_->SetByte(kStopDecadeOffset, e);
    }
    startDecade_ = s;
    decades_ = e - s;
    // One header column, then one column for each decade point including both ends: 4 decades give
    // 6 columns.
    tableColumns_ = decades_ + 2;
}

std::string PHNS_test::GetModeName() { return "PHNS"; }

int PHNS_test::GetSecondGraphShare() { return kSecondGraphShare; }

void PHNS_test::OnStopRestart() { TakeSpanFromSetup(); }

void PHNS_test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    // These keys are disabled after the base has set its own key states.
    for (int key : kDisabledKeys)
        mainWindow_->EnableKey(key, false);
}

bool PHNS_test::CheckResult(ResultWords result)
{
    // The record lies in the extra words: word 0 holds the first offset (bits 0-15) and
    // the row count (bits 24-31), the levels follow one word each. Rows beyond the record,
    // the result or the table are not read.
    const size_t extra = std::min<size_t>(extraWords_, result.size());
    if (extra < 1)
        return true;
    const uint32_t head = result[0];
    // The lock is taken before cells_.size() is read, because ResetDisplayState can reassign the
    // vector from another thread.
    std::lock_guard lock(tableMutex_);
    // The row count is the smallest of the header's count, the levels present, decades + 1, and
    // the data columns cells_ holds. With 4 decades and 12 cells, that is at most 5.
    const size_t rows = std::min({size_t(head >> 24), extra - 1, size_t(decades_) + 1,
                                  cells_.size() >= 2 ? (cells_.size() - 2) / 2 : size_t(0)});
    // The first offset comes from the low 16 bits, and each later row is ten times the one before:
    // 10, 100, 1000 Hz and so on.
    uint64_t offsetHz = head & 0xFFFFu;
    for (size_t i = 0; i < rows; ++i) {
        cells_[2 + 2 * i] = FormatOffsetHz(offsetHz);
        // Each level word carries the bits of an IEEE float, reinterpreted here rather than
        // converted.
        cells_[3 + 2 * i] = FormatText("%.2f", double(std::bit_cast<float>(result[1 + i])));
        offsetHz *= 10;
    }
    return true;
}

std::string PHNS_test::GetStatusText() { return LoadUiString(Text::kStatus); }

void PHNS_test::AllocGraticuleBuffers()
{
    const GraticuleGlobals& g = g_graticule;
    // The buffers are sized for the current decades, and the point counts stay 0 until the next
    // build fills them.
    grid_.assign(LogGridLinePointCount(decades_, g.verticalDivisions), POINT{});
    gridPointCount_ = 0;
    secondGrid_.assign(GridLinePointCount(tableColumns_, kTableRows), POINT{});
    secondGridPointCount_ = 0;
    // Nine positions per decade plus the final end point: 4 decades give 37 entries.
    offsetX_.assign(size_t(decades_) * kPointsPerDecade + 1, 0);
    cellRects_.assign(size_t(tableColumns_) * kTableRows, CRect());
    ResetDisplayState();
}

void PHNS_test::BuildGraticule()
{
    const GraticuleGlobals& g = g_graticule;
    // A change of span alters decades_ and tableColumns_, so any mismatched buffer triggers a full
    // reallocation before building.
    if (offsetX_.size() != size_t(decades_) * kPointsPerDecade + 1 ||
        grid_.size() < LogGridLinePointCount(decades_, g.verticalDivisions) ||
        secondGrid_.size() < GridLinePointCount(tableColumns_, kTableRows) ||
        cellRects_.size() != size_t(tableColumns_) * kTableRows)
        AllocGraticuleBuffers();

    const int decadeWidth = mainGraph_.Width() / decades_;
    gridPointCount_ = BuildLogGridLines(mainGraph_.left, mainGraph_.right, mainGraph_.top, mainGraph_.bottom,
                                        grid_.data(), decades_, g.verticalDivisions, decadeWidth, divisionPixelsY_,
                                        offsetX_.data());

    // The table: header column and one column per decade point, two rows.
    secondGridPointCount_ = 0;
    if (HasSecondGraph()) {
        const int columnWidth = secondGraph_.Width() / tableColumns_;
        const int rowHeight = secondGraph_.Height() / kTableRows;
        secondGridPointCount_ =
            BuildGridLines(secondGraph_.left, secondGraph_.right, secondGraph_.top, secondGraph_.bottom,
                           secondGrid_.data(), tableColumns_, kTableRows, columnWidth, rowHeight);
        for (int c = 0; c < tableColumns_; ++c)
            for (int r = 0; r < kTableRows; ++r) {
                const int left = secondGraph_.left + c * columnWidth;
                // The last column and the last row extend to the graph's edge to absorb the
                // division remainder. With a width of 605 and 6 columns, the columns are 100 wide
                // and the last runs from 500 to 605.
                const int right = c + 1 == tableColumns_ ? secondGraph_.right : left + columnWidth;
                const int top = secondGraph_.top + r * rowHeight;
                const int bottom = r + 1 == kTableRows ? secondGraph_.bottom : top + rowHeight;
                // Indexed column-major, c x rows + r, which matches cells_: the header column
                // comes first, then an offset and a level for each column.
                cellRects_[size_t(c) * kTableRows + size_t(r)] = CRect(left, top, right, bottom);
            }
    }

    // A new geometry moves the trace's points with the grid.
    if (points_ > 0 && !tracePoints_.empty()) {
        // The trace x positions are recomputed from the new offset table so the points follow the
        // grid.
        FillTraceX(kMaxTraces, points_, x0_, pointOffset_);
        traceExtentX_ = std::max(1, mainGraph_.Width() - 1);
    }
}

int PHNS_test::AllocTraceBuffers(int points, int traces, int x0, int offset)
{
    const int extent = TestBase::AllocTraceBuffers(points, traces, x0, offset);
    if (extent < 0 || offsetX_.empty())
        return extent;
    // Points stand at the pixels of their offsets, so the plot maps one to one.
    traceExtentX_ = std::max(1, mainGraph_.Width() - 1);
    return traceExtentX_;
}

void PHNS_test::FillTraceX(int traces, int points, int x0, int offset)
{
    if (offsetX_.empty()) {
        TestBase::FillTraceX(traces, points, x0, offset);
        return;
    }
    traces = std::min(traces, kMaxTraces);
    if (points < 1 || tracePoints_.size() < size_t(traces) * size_t(points))
        return;
    // Points past the offset table (a DSP that sends more than the decades hold) stay on
    // the last offset instead of running back to the graph's left edge.
    const size_t last = offsetX_.size() - 1;
    for (int t = 0; t < traces; ++t)
        for (int j = 0; j < points; ++j) {
            const int32_t x = offsetX_[std::min(size_t(j), last)];
            // Positions are measured from the first offset, so point 0 lands at x0 + offset and
            // the others keep the grid's logarithmic spacing.
            tracePoints_[size_t(t) * size_t(points) + size_t(j)].x = x - offsetX_[0] + x0 + offset;
        }
}

void PHNS_test::ResetDisplayState()
{
    TestBase::ResetDisplayState();
    std::lock_guard lock(tableMutex_);
    // Clears every cell to empty and keeps only the two header texts in column 0.
    cells_.assign(size_t(tableColumns_) * kTableRows, std::string());
    cells_[0] = "F_offset";
    cells_[1] = "dBc/Hz";
}

std::vector<std::string> PHNS_test::Cells() const
{
    std::lock_guard lock(tableMutex_);
    // Returns a copy made under the lock, so the caller never reads cells the work thread is
    // rewriting.
    return cells_;
}

void PHNS_test::DrawGridTexts(CDC* dc)
{
    std::lock_guard lock(tableMutex_);
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    for (size_t c = 0; c < cells_.size() && c < cellRects_.size(); ++c) {
        if (cells_[c].empty())
            continue;
        CRect box = cellRects_[c];
        dc->DrawText(cells_[c], &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetBkMode(previousMode);
}

std::vector<PHNS_test::AxisLabel> PHNS_test::OffsetAxisLabels() const
{
    std::vector<AxisLabel> labels;
    const size_t decades = size_t(decades_);
    if (offsetX_.size() < decades * kPointsPerDecade + 1)
        return labels;
    // Labels 1, 2, 3 and 4 times each decade, and only the first carries the unit. Starting at 10
    // Hz this gives "10 Hz", 20, 30, 40, then "100 Hz", ..., and at 1000 it switches to "1 kHz".
    uint64_t value = PowerOfTen(startDecade_);
    OffsetUnit unit = UnitFor(value);
    for (size_t d = 0; d < decades; ++d) {
        for (unsigned k = 0; k < 4; ++k) {
            std::string text = FormatText("%llu", static_cast<unsigned long long>(value * (k + 1) / unit.hz));
            if (k == 0)
                text += unit.suffix;
            labels.push_back({offsetX_[d * kPointsPerDecade + k], std::move(text)});
        }
        value *= 10;
        if (value == 1000)
            unit = {1000, " kHz"};
        else if (value == 1000000)
            unit = {1000000, " MHz"};
    }
    // The end of the last decade, in the unit reached there.
    labels.push_back({offsetX_[decades * kPointsPerDecade],
                      FormatText("%llu", static_cast<unsigned long long>(value / unit.hz))});
    return labels;
}

void PHNS_test::DrawFrequencyAxis(CDC* dc, int)
{
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->SetTextColor(g_drawColors.labelText);
    // The labels sit in a row 3 pixels below the graph, one text line tall plus 2 pixels of
    // margin.
    const int top = mainGraph_.bottom + 3;
    const int bottom = mainGraph_.bottom + dc->GetTextExtent("0").cy + 5;
    for (const AxisLabel& label : OffsetAxisLabels()) {
        // Each label box is 40 pixels wide and centred on its offset's x position.
        CRect box(label.x - kLabelHalfWidth, top, label.x + kLabelHalfWidth, bottom);
        dc->DrawText(label.text, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

std::string PHNS_test::FormatOffsetHz(uint64_t hz)
{
    // Larger values are truncated to whole units: 1500 gives "1 kHz", and 2500000 gives "2 MHz".
    if (hz < 1000)
        return FormatText("%llu Hz", static_cast<unsigned long long>(hz));
    if (hz <= 999999)
        return FormatText("%llu kHz", static_cast<unsigned long long>(hz / 1000));
    return FormatText("%llu MHz", static_cast<unsigned long long>(hz / 1000000));
}

std::string PHNS_test::FormatOffsetText(unsigned exponent)
{
    // 10^19 is the last power of ten a 64-bit count holds.
    return FormatOffsetHz(PowerOfTen(std::min(exponent, 19u)));
}

std::string PHNS_test::GetSoftKey1Text()
{
    return LoadUiString(Text::kReferenceLevel) + FormatText("%d dBc/Hz", int(g_referenceLevel.load()));
}

std::string PHNS_test::GetSoftKey8Text()
{
    // The centre frequency is stored in kHz: 1000000 kHz shows as 1000.000 MHz.
    return LoadUiString(Text::kPrincipalTone) +
           FormatText("%.3f MHz", OwnSettings().Get(Settings::kCenterFrequencyKhz) * 0.001);
}

std::string PHNS_test::GetSoftKey9Text()
{
    return LoadUiString(Text::kSpan) + FormatOffsetText(packet_->Byte(kStartDecadeOffset)) + " - " +
           FormatOffsetText(packet_->Byte(kStopDecadeOffset));
}

std::string PHNS_test::GetSoftKey10Text() { return LoadUiString(Text::kRbw) + FormatText("%u Hz", rbwHz_); }

int PHNS_test::OnSoftKey9(std::string& caption)
{
    // XOR 1 toggles the start decade within a pair (1 and 0, 2 and 3), and the stop is always
    // placed 4 decades higher. Start 1 becomes 0, with a stop of 4.
    const uint8_t start = packet_->Byte(kStartDecadeOffset) ^ 1;
    packet_->SetByte(kStartDecadeOffset, start);
    packet_->SetByte(kStopDecadeOffset, uint8_t(start + kSpanDecades));
    caption = GetSoftKey9Text();
    return 3;
}

void PHNS_test::OnGraphClick(int, int)
{
    // A command still on its way keeps the packet: then nothing was reset.
    if (!packet_->QueueCommand(CommandCode::kAveraging, OwnSettings().Get(Settings::kAveragingCount)))
        return;
    // The message shows the count before it is incremented, so the first reset reads 0.
    if (mainWindow_)
        mainWindow_->SetStatusText(FormatText(UiText("Averaging Reset count=%u").c_str(), averagingResets_));
    ++averagingResets_;
}

TestBase* CreatePhnsTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new PHNS_test(mainWindow, packet, variant, debugLog);
}
