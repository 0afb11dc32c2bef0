/*
 * Runs the LTE cell measurement. Each result starts with a cell record, which CheckResult decodes
 * into a text table drawn over the second graph; the main graph shows the trace or the
 * constellation bitmap of the chosen display mode. ProcessTrace refuses records measured for
 * another display mode and sends constellation results through DrawConstellation. Results and keys
 * may be handled on different threads, so table texts and the first cell's MIB are shared under
 * tableMutex_, the bitmap under bitmapMutex_ and the log name under logMutex_, while searchState_
 * and loggingInterval_ are atomics. Interval logging appends CSV rows, and a reported channel list
 * hands over to the channel scan mode.
 */
#include "modes/cellular/LTE4G_Test.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "app/OutputFolder.h"
#include "app/StoredFiles.h"
#include "app/TimeTexts.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/DspLinkWindow.h"
#include "core/GridLines.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "modes/cellular/TdPowerMask.h"
#include "platform/AppendRows.h"
#include "platform/Paths.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"
#include "ui/ShowMessage.h"

static_assert(std::endian::native == std::endian::little, "results are read in place as little-endian bytes");

namespace {
namespace Text {
constexpr int kHoldover = 1174;          // "Holdover: "
constexpr int kHoldoverTitle = 1182;     // "Set holdover number"
constexpr int kSnrThreshold = 1322;      // "SNR Threshold \n"
constexpr int kLoggingOff = 1402;        // "Logging: OFF"
constexpr int kLoggingInterval = 1406;   // "Logging Interval\n"
constexpr int kLoggingTitle = 1410;      // "Set logging interval in seconds (0 means "OFF")"
constexpr int kLoggingWriteError = 3576; // "Logging stopped: file write error"
constexpr int kCenterSearch = 1502;      // "Center Freq\nSearch"
constexpr int kSearchBandwidth = 1518;   // "Enter Search band width in MHz"
constexpr int kFdd = 1603;
constexpr int kTdd = 1605;
constexpr int kDisplayModeName = 1834;   // + 4 x display mode
constexpr int kDisplayModeKey = 1850;    // "Display mode\n"
constexpr int kStatusLog = 2335;         // + 8 x display mode
constexpr int kStatusLinear = 2339;      // + 8 x display mode
} // namespace Text

constexpr int kDefaultDivisions = 10;
constexpr int kTdDivisions = 20;
constexpr int kCellDivisions = 9;
constexpr uint32_t kTdScale = 20;
constexpr int kLabelHalfWidth = 40;
constexpr int kLabelGap = 4;
// The constellation bitmap: persistence exponent and colour scale of its creation.
constexpr int kConstellationPersistence = 2;
constexpr int kConstellationColourScale = 5;
constexpr const char* kConstellationLabels[4] = {"PSS", "SSS", "RS", "PBCH"};
// The graph's 3D time-domain view has no status string of its own in the table.
constexpr const char* kTdSa3dStatus = "Top: RP(dBm/RE) and SNR. Lower: 3D TD-SA.";
constexpr const char* kMaskInvalid = "Inalid data in mask file!";

// Little-endian readers that take the bytes one at a time, so any offset works whatever its
// alignment.
int16_t I16(const uint8_t* p, size_t offset) { return int16_t(uint16_t(p[offset] | p[offset + 1] << 8)); }
uint16_t U16(const uint8_t* p, size_t offset) { return uint16_t(p[offset] | p[offset + 1] << 8); }
uint32_t U32(const uint8_t* p, size_t offset)
{
    return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 |
           uint32_t(p[offset + 3]) << 24;
}
uint32_t Bits(uint32_t w, int low, int count) { return (w >> low) & ((1u << count) - 1u); }
} // namespace

LTE4G_Test::LTE4G_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : TestBase(mainWindow, packet, variant, debugLog)
{
    SetTableSize(kTableRows, kTableColumns);
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kSetupStoreOffset,
                        kSetupStoreSize);
    packet_->SetModeId(kModeId);
    packet_->SetSetting(kHoldover, 3);
    packet_->SetSetting(kSnrThreshold, 26);
    spanKhz_ = 5000;
    traceMode_ = kSingleTrace;
    // A stored display mode the mode does not have starts the first one.
    displayMode_ = packet_->Byte(kDisplayModeByte);
    if (displayMode_ > kTdSa3d) {
        displayMode_ = kSssCorr;
        packet_->SetByte(kDisplayModeByte, displayMode_);
    }
    // Takes the low bit of the stored duplex byte: 0 gives state 1, 1 gives state 2.
    duplexState_ = uint8_t((packet_->Byte(kDuplexByte) & 1) + 1);
    g_graticule.secondGraphDivisions = kTableRows;
    g_graticule.labelsPerDivision = 1; // the table's texts are drawn
    // The display settings come before the header, because the header wording depends on
    // displayMode_.
    ApplyDisplayModeSettings();
    UpdateStartFrequency(GetCenterFrequency());
    WriteTableHeader();
}

LTE4G_Test::~LTE4G_Test()
{
    // The graticule globals are shared by every mode, so they go back to their defaults when this
    // one ends.
    g_graticule.horizontalDivisions = kDefaultDivisions;
    g_graticule.secondGraphDivisions = kDefaultDivisions;
    g_graticule.labelsPerDivision = 0;
}

void LTE4G_Test::Destroy()
{
    {
        // The bitmap is dropped under its lock, so a concurrent DrawBitmap sees either the whole
        // bitmap or none.
        std::lock_guard lock(bitmapMutex_);
        constellation_.reset();
    }
    signalTypeText_.clear();
    TestBase::Destroy();
}

void LTE4G_Test::ApplyDisplayModeSettings()
{
    int divisions;
    if (displayMode_ == kTdPower) {
        packet_->SetSetting(Settings::kDisplayMode, 0);
        packet_->SetSetting(kScale, kTdScale);
        divisions = kTdDivisions;
    } else {
        packet_->SetSetting(Settings::kDisplayMode, 1);
        // Cell modes use display code 1, which the marker texts treat as linear, and scale 0.
        packet_->SetSetting(kScale, 0);
        divisions = kCellDivisions;
    }
    g_graticule.horizontalDivisions = divisions;
    // tdGridOdd_ is 1 only for the odd 9 divisions. DrawFrequencyAxis subtracts it from the last
    // label, so with a step of 112 the last label reads 9 × 112 − 1 = 1007.
    tdGridOdd_ = uint8_t(divisions & 1);
    SetLevelScale(g_levelScale.load());
}

void LTE4G_Test::SetTableSize(int rows, int columns)
{
    std::lock_guard lock(tableMutex_);
    // At least one row and one column. The first row holds the headers, so data starts at index
    // tableColumns_.
    tableRows_ = std::max(1, rows);
    tableColumns_ = std::max(1, columns);
    firstDataIndex_ = tableColumns_;
    table_.assign(size_t(tableRows_) * size_t(tableColumns_), std::string());
}

void LTE4G_Test::SetTableText(int index, std::string text)
{
    std::lock_guard lock(tableMutex_);
    // Out-of-range indexes are ignored.
    if (index >= 0 && size_t(index) < table_.size())
        table_[size_t(index)] = std::move(text);
}

std::vector<std::string> LTE4G_Test::TableTexts() const
{
    std::lock_guard lock(tableMutex_);
    // Returns a copy, so callers read the texts without holding the lock.
    return table_;
}

std::optional<uint32_t> LTE4G_Test::FirstCellMib() const
{
    std::lock_guard lock(tableMutex_);
    return mibOfFirstCell_;
}

float LTE4G_Test::Rssi6RbDbm() const
{
    std::lock_guard lock(tableMutex_);
    return rssi6RbDbm_;
}

std::string LTE4G_Test::LogFileName() const
{
    std::lock_guard lock(logMutex_);
    return logFileName_;
}

void LTE4G_Test::RefreshCaptions(std::initializer_list<int> keys)
{
    for (int key : keys)
        RefreshKey(key);
}

void LTE4G_Test::OnMeasurementStart() { RefreshCaptions({117, 118}); }

int LTE4G_Test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    const uint32_t tdd = echo.Get(kTdd);
    // The echoed TDD flag is adopted into both the setting and the duplex byte. duplexState_
    // follows only in this class's own mode, so the NR mode keeps its case-based state.
    if (tdd != packet_->Setting(kTdd)) {
        packet_->SetSetting(kTdd, tdd);
        packet_->SetByte(kDuplexByte, uint8_t(tdd));
        RefreshKey(118);
        if (packet_->ModeId() == kModeId)
            duplexState_ = uint8_t(tdd + 1);
    }
    if (echo.Get(kSnrThreshold) != packet_->Setting(kSnrThreshold)) {
        packet_->SetSetting(kSnrThreshold, echo.Get(kSnrThreshold));
        RefreshKey(115);
    }
    // The instrument's display code rests key 107; its return to 0 gives the key back by
    // the window's rules, not past a rest the window holds.
    const uint32_t code = echo.Get(Settings::kDisplayMode);
    if (code != packet_->Setting(Settings::kDisplayMode) && mainWindow_) {
        if (code != 0)
            mainWindow_->EnableKey(107, false);
        else
            ApplyKeyRulesAgain();
    }
    // The base's answer tells a frequency change (1) from others (2), so that the axis
    // labels follow the centre frequency.
    return TestBase::ApplySettingsEcho(echo);
}

std::string LTE4G_Test::GetMarkerText(int marker, int point)
{
    const bool linear = packet_->Setting(Settings::kDisplayMode) != 0;
    // The shown trace is clamped into 0..traces_−1. Each trace holds points_ entries of decoded_,
    // stored as hundredths.
    const int trace = std::clamp(shownTrace_, 0, std::max(0, traces_ - 1));
    const size_t at = size_t(trace) * size_t(points_) + size_t(std::max(0, point - pointOffset_));
    const double level = at < decoded_.size() && point >= pointOffset_ ? decoded_[at] * 0.01 : 0.0;
    if (displayMode_ == kTdPower) {
        const int total = std::max(1, points_ + pointOffset_);
        // The TD axis spans 10 ms across points_ + pointOffset_ points: with 2000 points, point
        // 500 is 2.5 ms.
        const double ms = double(point) * 10.0 / total;
        return FormatText(linear ? "M%d: %.1f @ %.3f ms" : "M%d: %.1fdB @ %.3f ms", marker + 1, level, ms);
    }
    return FormatText(linear ? "M%d: %.1f @ %d" : "M%d: %.1fdB @ %d", marker + 1, level, point);
}

std::string LTE4G_Test::GetDeltaMarkerText(int first, int second)
{
    const bool linear = packet_->Setting(Settings::kDisplayMode) != 0;
    auto value = [&](int point) {
        const size_t at = size_t(std::max(0, point - pointOffset_));
        return at < decoded_.size() ? decoded_[at] * 0.01 : 0.0;
    };
    const double dy = value(second) - value(first);
    std::string text;
    if (displayMode_ == kTdPower) {
        const int total = std::max(1, points_ + pointOffset_);
        text = FormatText("dt: %.3f ms; dy: %.1f", double(second - first) * 10.0 / total, dy);
    } else {
        // Both indexes on the cell identity axis, which repeats every identity count.
        const int identities = CellIdentityCount();
        // Example with 504 identities: points 10 and 1018 give 10 − 10 = 0.
        text = FormatText("dx: %d; dy: %.1f", (second % identities) - (first % identities), dy);
    }
    if (!linear)
        text += " dB";
    return text;
}

std::string LTE4G_Test::GetModeName() { return "LTE"; }

bool LTE4G_Test::UsesBitmapDisplay() { return displayMode_ == kConstellation; }

void LTE4G_Test::DrawBitmap(CDC* dc)
{
    std::lock_guard lock(bitmapMutex_);
    if (!constellation_)
        return;
    constellation_->WithPixelsTakingMark([&](const uint16_t* pixels, const BITMAPINFOHEADER& header) {
        dc->SetDIBitsToDevice(mainGraph_.left, mainGraph_.top, int(header.biWidth), int(header.biHeight), pixels,
                              header, DIB_RGB_COLORS);
    });
}

void LTE4G_Test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (!mainWindow_)
        return;
    // Keys are enabled first and then turned off rule by rule, so a later rule wins over an
    // earlier one; the search rest comes last.
    for (int key : {107, 108, 109, 121, 122})
        mainWindow_->EnableKey(key, true);
    if (displayMode_ == kConstellation) {
        for (int key : {107, 108, 121, 122, 117})
            mainWindow_->EnableKey(key, false);
    } else {
        if (displayMode_ == kSssCorr && packet_->Setting(Settings::kDisplayMode) == 1)
            mainWindow_->EnableKey(107, false);
        mainWindow_->EnableKey(117, true);
    }
    const uint8_t mode = packet_->ModeId();
    // Key 119 is enabled only in modes 8 and 9.
    mainWindow_->EnableKey(119, mode == 8 || mode == 9);
    // The cell mode's display code other than 0 keeps key 107 off.
    if (mode == kModeId && packet_->Setting(Settings::kDisplayMode) != 0)
        mainWindow_->EnableKey(107, false);
    // The log's file name carries the centre frequency: it stays while logging runs.
    if (loggingInterval_.load() != 0)
        mainWindow_->EnableKey(114, false);
    // While the instrument searches for cells the keys rest, as the search's report
    // rested them, whatever sets the keys again meanwhile.
    if (searchState_.load() != 0)
        for (int key = 107; key <= 119; ++key)
            if (key != 112)
                mainWindow_->EnableKey(key, false);
}

int LTE4G_Test::GetSecondGraphShare() { return kSecondGraphShare; }

void LTE4G_Test::SetGraphArea(const CRect& main, const CRect& second, int divisionPixelsX, int divisionPixelsY,
                              int levelOffset1, int levelOffset2, int levelDivisor)
{
    TestBase::SetGraphArea(main, second, divisionPixelsX, divisionPixelsY, levelOffset1, levelOffset2, levelDivisor);
    // The bitmap's size follows the main graph, so every new area rebuilds it.
    RebuildConstellation();
}

void LTE4G_Test::RebuildConstellation()
{
    std::unique_ptr<DensityBitmap> bitmap;
    // Only the constellation mode with a main graph larger than 1 px each way gets a bitmap.
    // Otherwise constellation_ becomes null and DrawBitmap draws nothing.
    if (displayMode_ == kConstellation && mainGraph_.Width() > 1 && mainGraph_.Height() > 1) {
        constellationInputs_.background = g_pixelBackground.load();
        constellationInputs_.trace = g_pixelTrace.load();
        // The bitmap is built outside the lock, so drawing waits only for the pointer swap.
        bitmap = std::make_unique<DensityBitmap>(constellationInputs_);
        if (!bitmap->Init(mainGraph_.Width(), mainGraph_.Height(), kConstellationPersistence,
                          kConstellationColourScale, int(packet_->Setting(Settings::kDisplayMode)),
                          kDensityConstellation, 0))
            bitmap.reset();
        else
            bitmap->DrawMarks(nullptr, 0); // the empty axes until the first result
    }
    std::lock_guard lock(bitmapMutex_);
    constellation_ = std::move(bitmap);
}

void LTE4G_Test::OnKeepAlive()
{
    // Clears the one-shot new-search flag that OnSoftKey11 sets, and only in this class's own
    // mode.
    if (packet_->ModeId() == kModeId)
        packet_->SetByte(kNewSearchByte, 0);
}

const uint8_t* LTE4G_Test::RecordBytes(ResultWords result)
{
    if (result.size() < CellRecord::kWords)
        return nullptr;
    // Results shorter than CellRecord::kWords give null, and callers must check for it.
    return reinterpret_cast<const uint8_t*>(result.data());
}

ResultUse LTE4G_Test::ProcessTrace(ResultWords result)
{
    const uint8_t* record = RecordBytes(result);
    if (!record || record[CellRecord::kDisplayMode] != displayMode_)
        return ResultUse::kRefused; // measured for another display: neither drawn nor tabulated
    // Cleared before each result; CheckResult sets it when it hands a channel list over.
    channelListTaken_ = false;
    const ResultUse use = displayMode_ != kConstellation ? TestBase::ProcessTrace(result) : DrawConstellation(result);
    // A channel list the instrument reports is kept for the channel scan: taken, with
    // nothing to draw.
    return use == ResultUse::kRefused && channelListTaken_ ? ResultUse::kTaken : use;
}

ResultUse LTE4G_Test::DrawConstellation(ResultWords result)
{
    if (!CheckResult(result))
        return ResultUse::kRefused;
    // The trace area holds the four constellation groups: four u16 point counts, then
    // the points as (x, y) signed-byte pairs.
    const size_t first = std::max<size_t>(extraWords_, CellRecord::kWords);
    if (result.size() <= first)
        return ResultUse::kDrawn;
    const auto* groups = reinterpret_cast<const uint8_t*>(result.data() + first);
    // length counts bytes, four per 32-bit word after the start.
    const size_t length = (result.size() - first) * 4;
    std::lock_guard lock(bitmapMutex_);
    // Marks are drawn only while a bitmap exists; a rebuilt bitmap starts with empty axes.
    if (constellation_) {
        constellationInputs_.background = g_pixelBackground.load();
        constellation_->DrawMarks(groups, length);
    }
    return ResultUse::kDrawn;
}

void LTE4G_Test::OnStopRestart()
{
    displayMode_ = packet_->Byte(kDisplayModeByte);
    if (displayMode_ > kTdSa3d) {
        displayMode_ = kSssCorr;
        packet_->SetByte(kDisplayModeByte, displayMode_);
    }
    ApplyDisplayModeSettings();
    traceMode_ = kSingleTrace; // the mask is off
    {
        // The result the MIB came with is gone.
        std::lock_guard lock(tableMutex_);
        mibOfFirstCell_.reset();
    }
}

void LTE4G_Test::AllocGraticuleBuffers()
{
    TestBase::AllocGraticuleBuffers();
    // Sized for the table's grid of columns × rows, with one rectangle per cell.
    secondGrid_.assign(GridLinePointCount(tableColumns_, tableRows_), POINT{});
    secondGridPointCount_ = 0;
    cellRects_.assign(size_t(tableRows_) * size_t(tableColumns_), CRect());
}

void LTE4G_Test::BuildGraticule()
{
    const int divisions = std::max(1, g_graticule.horizontalDivisions);
    const int vertical = std::max(1, g_graticule.verticalDivisions);
    // The buffers only grow here; a smaller layout reuses them.
    if (grid_.size() < GridLinePointCount(divisions, vertical))
        grid_.assign(GridLinePointCount(divisions, vertical), POINT{});
    gridPointCount_ = BuildGridLines(mainGraph_.left, mainGraph_.right, mainGraph_.top, mainGraph_.bottom,
                                     grid_.data(), divisions, vertical, mainGraph_.Width() / divisions,
                                     divisionPixelsY_);
    secondGridPointCount_ = 0;
    if (secondGrid_.size() < GridLinePointCount(tableColumns_, tableRows_))
        secondGrid_.assign(GridLinePointCount(tableColumns_, tableRows_), POINT{});
    if (cellRects_.size() != size_t(tableRows_) * size_t(tableColumns_))
        cellRects_.assign(size_t(tableRows_) * size_t(tableColumns_), CRect());
    if (secondGraph_.IsRectEmpty())
        return;
    // Integer division. The last column takes the leftover width, while leftover height stays
    // below the table.
    const int columnWidth = secondGraph_.Width() / tableColumns_;
    const int rowHeight = secondGraph_.Height() / tableRows_;
    // Eleven characters ("SFN (df_Hz)") across a cell (a character about 0.45 of the
    // height wide), at most half the cell's height.
    tableFontHeight_ = std::clamp((columnWidth - 4) * 20 / (11 * 9), 8, std::max(8, rowHeight / 2));
    // The table is a whole number of rows high, so that its lines (which the grid lays
    // from whichever edge its pen reaches last) and its cells (laid from the top) are the
    // same: the few pixels left over stay below the table.
    const int tableBottom = secondGraph_.top + tableRows_ * rowHeight;
    secondGridPointCount_ = BuildGridLines(secondGraph_.left, secondGraph_.right, secondGraph_.top, tableBottom,
                                           secondGrid_.data(), tableColumns_, tableRows_, columnWidth, rowHeight);
    for (int r = 0; r < tableRows_; ++r)
        for (int c = 0; c < tableColumns_; ++c) {
            const int left = secondGraph_.left + c * columnWidth;
            // The last column reaches the graph's right edge, absorbing the width remainder.
            const int right = c + 1 == tableColumns_ ? secondGraph_.right : left + columnWidth;
            const int top = secondGraph_.top + r * rowHeight;
            const int bottom = top + rowHeight;
            cellRects_[size_t(r) * size_t(tableColumns_) + size_t(c)] = CRect(left, top, right, bottom);
        }
}

void LTE4G_Test::DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen)
{
    CPen* previous = dc->SelectObject(pen);
    // The constellation bitmap fills the main graph, so no grid is drawn over it.
    if (displayMode_ != kConstellation && gridPointCount_ > 1)
        dc->Polyline(grid_.data(), gridPointCount_);
    if (secondGridPointCount_ > 1) {
        dc->SelectObject(secondPen);
        dc->Polyline(secondGrid_.data(), secondGridPointCount_);
    }
    dc->SelectObject(previous);
}

CFont* LTE4G_Test::TableFont()
{
    // The font is recreated only when BuildGraticule has chosen a new height. Until a font exists,
    // the DC's own font is used.
    if (tableFontHeight_ > 0 && tableFontMade_ != tableFontHeight_) {
        tableFont_.DeleteObject();
        tableFont_.CreateFont(tableFontHeight_, 0, 700, "Times New Roman");
        tableFontMade_ = tableFontHeight_;
    }
    return tableFont_.IsCreated() ? &tableFont_ : nullptr;
}

void LTE4G_Test::DrawGridTexts(CDC* dc)
{
    std::lock_guard lock(tableMutex_);
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    CFont* font = TableFont();
    CFont* previousFont = font ? dc->SelectObject(font) : nullptr;
    // Cells match table entries row by row; empty entries are skipped.
    for (size_t i = 0; i < table_.size() && i < cellRects_.size(); ++i) {
        if (table_[i].empty())
            continue;
        CRect box = cellRects_[i];
        dc->DrawText(table_[i], &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    if (previousFont)
        dc->SelectObject(previousFont);
    dc->SetBkMode(previousMode);
}

float LTE4G_Test::RssiOffsetForBandwidth(uint32_t code)
{
    // Indexed by the MIB bandwidth code masked to 0..7; codes 0, 6 and 7 add nothing.
    static constexpr float kOffsets[8] = {0.0f, 3.9794f, 6.1979f, 9.2082f, 10.9691f, 12.2185f, 0.0f, 0.0f};
    return kOffsets[code & 7];
}

std::string LTE4G_Test::LteMibText(uint32_t w)
{
    static constexpr const char* kBandwidths[6] = {"BW=1.4 MHz; ", "BW=3 MHz; ",  "BW=5 MHz; ",
                                                   "BW=10 MHz; ",  "BW=15 MHz; ", "BW= 20 MHz; "};
    // Bits 21..23 give the bandwidth code; codes 6 and 7 read as invalid.
    const uint32_t code = Bits(w, 21, 3);
    std::string text = "MIB Decode: ";
    text += code < 6 ? kBandwidths[code] : "BW=invalid; ";
    text += FormatText("PHICH_cfg=%u; Ng=%u; SIB1_BR=%u; Ant_Ports=%u;", Bits(w, 20, 1), Bits(w, 18, 2),
                       Bits(w, 5, 5), Bits(w, 24, 8));
    return text;
}

std::string LTE4G_Test::GetResultText()
{
    std::lock_guard lock(tableMutex_);
    std::string mib;
    if (mibOfFirstCell_) {
        // The offset is recomputed only when a MIB exists; without one, the previous offset stays.
        rssiOffsetDb_ = RssiOffsetForBandwidth(Bits(*mibOfFirstCell_, 21, 3));
        mib = LteMibText(*mibOfFirstCell_);
    }
    const double rssi = double(rssi6RbDbm_) + double(rssiOffsetDb_);
    // The label depends on whether any offset is being added.
    std::string text = FormatText(rssiOffsetDb_ != 0.0f ? "RSSI=%.1f dBm. " : "RSSI_6RBs=%.1f dBm. ", rssi);
    return text + mib;
}

void LTE4G_Test::DrawFrequencyAxis(CDC* dc, int colourIndex)
{
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int top = mainGraph_.bottom + kLabelGap;
    const int height = dc->GetTextExtent("0").cy;
    const int divisions = std::max(1, g_graticule.horizontalDivisions);
    const int width = mainGraph_.Width();
    if (displayMode_ == kConstellation) {
        // One label under each of the four groups of the picture.
        const int boxWidth = width / 4;
        for (int k = 0; k < 4; ++k) {
            // Group centres sit at 1/8, 3/8, 5/8 and 7/8 of the width, each box a quarter of the
            // width wide.
            const int centre = mainGraph_.left + width / 8 + k * width / 4;
            CRect box(centre - boxWidth / 2, top, centre + boxWidth / 2, top + height);
            dc->DrawText(kConstellationLabels[k], &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
        }
    } else {
        // TD labels count divisions; cell labels count identities in steps of decimationStep_.
        const int step = displayMode_ == kTdPower ? 1 : std::max(1, decimationStep_);
        // Every label at a multiple of divisions/2 is coloured, and in TD power it gets " ts".
        // With 20 divisions these are 0, 10 and 20.
        const int half = std::max(1, divisions / 2);
        for (int i = 0; i <= divisions; ++i) {
            int value = i * step;
            int x = mainGraph_.left + int(int64_t(width) * i / divisions);
            if (i == 0)
                x += 3;
            if (i == divisions) {
                value -= tdGridOdd_;
                // The last label moves left by an amount that grows with its digit count, keeping
                // it inside the graph.
                x -= value < 10 ? 0 : value < 100 ? 5 : value < 1000 ? 7 : 10;
            }
            const bool marked = i % half == 0;
            std::string text = FormatText("%d", value);
            if (marked && displayMode_ == kTdPower)
                text += " ts";
            dc->SetTextColor(marked ? g_drawColors.trace[((colourIndex % 3) + 3) % 3] : g_drawColors.labelText);
            CRect box(x - kLabelHalfWidth, top, x + kLabelHalfWidth, top + height);
            dc->DrawText(text, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
        }
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

void LTE4G_Test::DrawLevelAxis(CDC* dc, bool secondGraph, int colourIndex)
{
    // The table takes the second graph; the constellation has no level axis.
    if (secondGraph || displayMode_ == kConstellation)
        return;
    TestBase::DrawLevelAxis(dc, false, colourIndex);
}

uint8_t LTE4G_Test::QuantiseSearchBandwidth(uint32_t v)
{
    // Small entries snap to 1 or 3. From 5 up, entries round to a multiple of five, capped at 20:
    // 6 → 5, 7 → 10, 22 → 20.
    if (v <= 2)
        return 1;
    if (v <= 4)
        return 3;
    return uint8_t(std::min<uint32_t>((v + 3) / 5 * 5, 20));
}

int LTE4G_Test::OnSoftKey5(std::string&)
{
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, LoadUiString(Text::kHoldoverTitle), 0, 0, nullptr, 1, 500,
                         packet_->Setting(kHoldover));
    if (keypad.DoModal() != IDOK)
        return 0;
    // The holdover goes out as an averaging command, clamped to 1..500.
    Command(CommandCode::kAveraging, std::clamp<uint32_t>(keypad.m_value, 1, 500));
    return 0;
}

int LTE4G_Test::OnSoftKey9(std::string&)
{
    // The threshold is stored offset by 32, so the constructor's 26 reads as −6 dB. Entries are
    // limited to −15..3.
    const int current = int(packet_->Setting(kSnrThreshold)) - 32;
    NumKeyPad_Dlg keypad(NumKeyPadKind::SignedInteger, "Enter SNR threshold: ", 0, 0, nullptr, -15, 3, current);
    if (keypad.DoModal() != IDOK)
        return 0;
    const int value = std::clamp(int(keypad.m_signedValue), -15, 3);
    if (value != current)
        Command(CommandCode::kModeParameter, uint32_t(value + 32));
    return 0;
}

int LTE4G_Test::OnSoftKey11(std::string& caption)
{
    if (displayMode_ == kTdPower) {
        if (traceMode_ == kMaskTraceMode)
            traceMode_ = kSingleTrace;
        else if (LoadMaskFile())
            traceMode_ = kMaskTraceMode;
        caption = GetSoftKey11Text();
        // Returning 1 means the caption was updated in place.
        return 1;
    }
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, LoadUiString(Text::kSearchBandwidth), 0, 0, nullptr, 1, 20,
                         packet_->Byte(kSearchBandwidthByte));
    if (keypad.DoModal() != IDOK)
        return 0;
    packet_->SetByte(kSearchBandwidthByte, QuantiseSearchBandwidth(std::clamp<uint32_t>(keypad.m_value, 1, 20)));
    // The one-shot new-search flag goes out with this setup and is cleared at the next keep-alive.
    packet_->SetByte(kNewSearchByte, 1);
    Command(CommandCode::kApplySetup);
    return 0;
}

int LTE4G_Test::OnSoftKey12(std::string&)
{
    // Asks for the other duplex. The setting changes only when the echo reports it.
    Command(CommandCode::kDuplexSwitch, packet_->Setting(kTdd) == 0 ? 1 : 0);
    return 0;
}

int LTE4G_Test::OnSoftKey13(std::string& caption)
{
    std::string items[4];
    for (int k = 0; k < 4; ++k)
        items[k] = LoadUiString(Text::kDisplayModeName + 4 * k);
    int choice = -1;
    Multi_SelectionDlg dialog(4, items, &choice, "Make a selection: ", nullptr, nullptr, kSelection10Keys, 0,
                              -(int(displayMode_) + 1));
    if (dialog.DoModal() != IDOK || choice < 0 || choice > 3 || choice == displayMode_)
        return 0;
    // Only the stored byte changes here. Returning 3 asks for a restart, and OnStopRestart takes
    // the new mode from this byte.
    packet_->SetByte(kDisplayModeByte, uint8_t(choice));
    caption.clear();
    return 3;
}

std::string LTE4G_Test::GetSoftKey5Text()
{
    return LoadUiString(Text::kHoldover) + FormatText("%u", unsigned(packet_->Setting(kHoldover)));
}

std::string LTE4G_Test::GetSoftKey9Text()
{
    return LoadUiString(Text::kSnrThreshold) + FormatText("%i dB", int(packet_->Setting(kSnrThreshold)) - 32);
}

std::string LTE4G_Test::GetSoftKey10Text()
{
    const uint8_t interval = loggingInterval_.load();
    if (interval == 0)
        return LoadUiString(Text::kLoggingOff);
    return LoadUiString(Text::kLoggingInterval) + FormatText("%u sec", unsigned(interval));
}

std::string LTE4G_Test::GetSoftKey11Text()
{
    switch (displayMode_) {
    case kSssCorr: return LoadUiString(Text::kCenterSearch);
    case kTdPower: return traceMode_ == kMaskTraceMode ? "Mask: ON" : "Mask: OFF";
    default: return LoadUiString(StringId::NotAvailable);
    }
}

std::string LTE4G_Test::GetSoftKey12Text()
{
    return LoadUiString(packet_->Setting(kTdd) ? Text::kTdd : Text::kFdd);
}

std::string LTE4G_Test::GetSoftKey13Text()
{
    // Display modes above 3 show the name of mode 3.
    return LoadUiString(Text::kDisplayModeKey) + LoadUiString(Text::kDisplayModeName + 4 * std::min<int>(displayMode_, 3));
}

std::string LTE4G_Test::GetStatusText()
{
    std::string text = "4GLTE, ";
    if (displayMode_ == kTdSa3d)
        return text + kTdSa3dStatus;
    const int base = packet_->Setting(Settings::kDisplayMode) != 0 ? Text::kStatusLinear : Text::kStatusLog;
    // The 3D view returned above; the other modes use string id base + 8 × mode, where the display
    // code picks the log or linear base.
    return text + LoadUiString(base + 8 * std::min<int>(displayMode_, 2));
}

uint32_t LTE4G_Test::GetCenterFrequency() { return packet_->Setting(Settings::kCenterFrequencyKhz); }

bool LTE4G_Test::UpdateStartFrequency(uint32_t centreKhz)
{
    // Example: a centre of 1842500 kHz with the 5000 kHz span gives a start of 1840000. The result
    // tells whether the start moved.
    const int32_t start = int32_t(centreKhz) - spanKhz_ / 2;
    const bool changed = start != startFrequencyKhz_;
    startFrequencyKhz_ = start;
    return changed;
}

void LTE4G_Test::WriteTableHeader()
{
    const uint8_t mode = packet_->ModeId();
    const uint8_t technology = ChannelScanTechnology();
    // NR headings apply in mode 9 and also when the channel scan technology is 2.
    const bool nr = mode == 9 || technology == 2;
    const bool evm = displayMode_ == kConstellation;
    const char* headers[kTableColumns] = {
        nr ? "PCI (Bix)" : "Cell-ID",
        "PS-RP",
        evm ? "PS-EVM" : "PS-SNR",
        "SS-RP",
        evm ? "SS-EVM" : "SS-SNR",
        nr ? "SS-RSRQ" : "RS-RSRQ",
        "RS-RP",
        evm ? "RS-EVM" : "RS-SNR",
        "PBCH-RP",
        evm ? "PBCH-EVM" : "PBCH-SNR",
        technology != 0 ? "Fc_MHz" : mode == 10 ? "df_Hz" : "SFN (df_Hz)",
        "MIB in hex",
        "Delay(us)",
    };
    std::lock_guard lock(tableMutex_);
    // Every cell is cleared, so old results vanish when the header is rewritten.
    std::fill(table_.begin(), table_.end(), std::string());
    for (int c = 0; c < kTableColumns && size_t(c) < table_.size(); ++c)
        table_[size_t(c)] = headers[c];
    firstDataIndex_ = tableColumns_;
}

void LTE4G_Test::ResetDisplayState()
{
    TestBase::ResetDisplayState();
    WriteTableHeader();
}

std::string LTE4G_Test::QualityText(uint16_t quality, bool evm)
{
    // The 16-bit quality becomes a fraction q in 1e-5..1. EVM is 100·√((1−q)/q) and SNR is
    // 10·log10(q/(1−q)). Example: 32768 gives q ≈ 0.5, which shows as 0.0 dB or 100%.
    const float q = std::clamp(float(quality) / 65535.0f, 1e-5f, 1.0f);
    if (evm)
        return FormatText("%.1f%%", 100.0 * std::sqrt(double((1.0f - q) / q)));
    if (q >= 1.0f)
        return FormatText("%.1f dB", 90.0);
    return FormatText("%.1f dB", 10.0 * std::log10(double(q / (1.0f - q))));
}

std::array<std::string, LTE4G_Test::kTableColumns> LTE4G_Test::CellTexts(const uint8_t* r, int i, uint8_t modeNumber,
                                                                          uint8_t displayMode)
{
    using namespace CellRecord;
    std::array<std::string, kTableColumns> t;
    const size_t k = size_t(i);
    const uint16_t identity = U16(r, kIdentity + 2 * k);
    // In mode 9 the identity splits into identity / 8 and the remainder: 2413 shows as 301(5).
    t[0] = modeNumber == 9 ? FormatText("%d(%d)", identity / 8, identity % 8) : FormatText("%d", identity);
    const bool evm = displayMode == kConstellation;
    // Per-cell fields are arrays with two bytes per cell for powers and qualities, four for the
    // MIB and one for RSRQ and the delay's low byte. Powers are in hundredths.
    auto power = [&](size_t offset) { return FormatText("%.1f", I16(r, offset + 2 * k) * 0.01); };
    auto quality = [&](size_t offset) { return QualityText(U16(r, offset + 2 * k), evm); };
    t[1] = power(kPsPower);
    t[2] = quality(kPsQuality);
    t[3] = power(kSsPower);
    t[4] = quality(kSsQuality);
    const int8_t rsrq = int8_t(r[kRsrq + k]);
    // A value of 127 marks no RSRQ.
    t[5] = rsrq == 127 ? "-" : FormatText("%d dB", rsrq);
    t[6] = power(kRsPower);
    t[7] = quality(kRsQuality);
    t[8] = power(kPbchPower);
    t[9] = quality(kPbchQuality);
    const uint32_t mib = U32(r, kMib + 4 * k);
    const int df = I16(r, kFrequencyOffset + 2 * k);
    if (mib == kNoMib)
        t[10] = "-";
    else if (modeNumber == 9)
        t[10] = FormatText("%u(%d)", Bits(mib, 25, 6) * 16 + Bits(mib, 4, 4), df);
    else if (modeNumber == 8)
        t[10] = FormatText("%u(%d)", Bits(mib, 10, 8) * 4, df);
    else
        t[10] = FormatText("%d", df);
    t[11] = mib == kNoMib ? "-" : FormatText("%x", mib);
    // The delay is a signed 16-bit high part plus an unsigned low byte, in 1/256 units: high 3 and
    // low 128 give 896 → 3.500.
    const int32_t delay = int32_t(I16(r, kDelayHigh + 2 * k)) * 256 + r[kDelayLow + k];
    t[12] = FormatText("%.3f", delay / 256.0);
    return t;
}

bool LTE4G_Test::CheckResult(ResultWords result)
{
    using namespace CellRecord;
    const uint8_t* r = RecordBytes(result);
    if (!r)
        return false; // shorter than a cell record: nothing to show
    {
        std::lock_guard lock(tableMutex_);
        // The record gives RSSI in hundredths of a dBm.
        rssi6RbDbm_ = float(I16(r, kRssi6Rb) * 0.01);
    }
    const uint8_t state = r[kSearchState];
    // Key rests and channel lists are handled only when the search state changes, not on every
    // result.
    if (state != searchState_.load()) {
        searchState_ = state;
        if (mainWindow_) {
            // A search rests the keys at once; its end gives them back by the window's
            // rules, so that a rest the window holds meanwhile (a calibration, the
            // instrument's own task, a recording, a capture) stays.
            if (state != 0) {
                for (int key = 107; key <= 119; ++key)
                    if (key != 112)
                        mainWindow_->EnableKey(key, false);
            } else {
                ApplyKeyRulesAgain();
            }
        }
        // Bit 0x10 of the channel-list byte marks the record as a list rather than cells.
        // Returning false keeps it out of the table, and channelListTaken_ lets ProcessTrace
        // report the result as taken.
        if (r[kChannelList] & 0x10) {
            OnChannelListReported(r);
            channelListTaken_ = true;
            return false;
        }
    }

    const uint8_t mode = packet_->ModeId();
    // The rows shown are limited by the record's cell count, by kMaxCells and by the rows below
    // the header.
    const size_t cells = std::min<size_t>({r[kCellCount], size_t(kMaxCells), size_t(std::max(0, tableRows_ - 1))});
    std::vector<std::string> texts;
    texts.reserve(cells * kTableColumns);
    for (size_t i = 0; i < cells; ++i) {
        const auto row = CellTexts(r, int(i), mode, r[kDisplayMode]);
        for (size_t c = 0; c < row.size(); ++c) {
            auto& slot = cellTexts_[i * kTableColumns + c];
            // Each text is also copied into its fixed cellTexts_ slot, truncated to leave room for
            // the terminating NUL.
            const size_t n = std::min(row[c].size(), slot.size() - 1);
            std::memcpy(slot.data(), row[c].data(), n);
            slot[n] = '\0';
            texts.push_back(row[c]);
        }
    }
    {
        std::lock_guard lock(tableMutex_);
        // The first cell's MIB word feeds GetResultText; there is none when there are no cells or
        // the word is kNoMib.
        const uint32_t firstMib = U32(r, kMib);
        if (cells == 0 || firstMib == kNoMib)
            mibOfFirstCell_.reset();
        else
            mibOfFirstCell_ = firstMib;
        size_t index = size_t(firstDataIndex_);
        for (const std::string& text : texts)
            if (index < table_.size())
                table_[index++] = text;
        // Rows past the reported cells are cleared, so a smaller count leaves no stale rows.
        for (; index < table_.size(); ++index)
            table_[index].clear();
    }
    // The log gets the same texts as the table, along with the record's measurement duration.
    LogResult(texts, cells, U16(r, kDurationMs));
    return true;
}

void LTE4G_Test::OnChannelListReported(const uint8_t* r)
{
    using namespace CellRecord;
    const uint8_t technology = r[kChannelList] & 0x0F;
    // Technologies above 1 use list slot 3 and the others slot 2 in the default settings image.
    const uint8_t kind = technology > 1 ? 3 : 2;
    const size_t count = std::min<size_t>(r[kCellCount], kMaxCells);
    DefaultSettingsImage& image = g_defaultSettings;
    const size_t list = DefaultSettingsImage::kLatestChannelListsOffset + DefaultSettingsImage::kChannelListSize * kind;
    uint8_t* bytes = image.bytes.data() + list;
    // The list: its frequencies in kHz from byte 24 on, as the channel scan reads them.
    for (size_t i = 0; i < size_t(kMaxCells); ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[24 + 4 * i + b] = i < count ? r[kMib + 4 * i + b] : 0;
    bytes[1] = technology;
    bytes[20] = kind;
    bytes[22] = uint8_t(count);
    image.bytes[DefaultSettingsImage::kTechnologyOffset] = kind;
    if (auto* window = dynamic_cast<DspLinkWindow*>(mainWindow_)) {
        // The list is handed to mode 12, and the measurement stops to switch to it.
        window->SetPendingMode(12, bytes);
        window->StopMeasurement(StopReason::kSwitchMode);
    }
}

std::string LTE4G_Test::LogHeader() const
{
    return "Record_count,PCI_count,longitude,latitude,UTC_time_s,PCI,PS-RP(dBm/RE),PS-SNR(dB),SS-RP(dBm/RE),"
           "SS-SNR(dB),RSRQ(dB),RS-RP(dBm/RE),RS-SNR(dB),PBCH-RP(dBm/RE),PB-SNR(dB),SFN(df_Hz),MIB(hex),Delay(us)";
}

int LTE4G_Test::OnSoftKey10(std::string& caption)
{
    const uint8_t current = loggingInterval_.load();
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, LoadUiString(Text::kLoggingTitle), 0, 0, nullptr, 0,
                         kMaxLoggingInterval, current);
    if (keypad.DoModal() != IDOK)
        return 0;
    const uint8_t interval = uint8_t(std::min<uint32_t>(keypad.m_value, kMaxLoggingInterval));
    // Re-entering the running interval changes nothing.
    if (interval == current)
        return 0;
    // The work thread sees no interval while the log is being set up.
    loggingInterval_ = 0;
    recordCounter_ = 0;
    if (interval != 0) {
        // OpenLogFile returns true on failure, so this branch is the failed open.
        if (OpenLogFile()) {
            intervalFlag_ = 0; // logging stays off
        } else {
            elapsedMs_ = lastLogMs_ = 0;
            intervalFlag_ = 1;
            loggingInterval_ = interval;
        }
    } else {
        intervalFlag_ = 0;
    }
    // The frequency key rests while a log runs, and otherwise is as the mode's rules give
    // it (the channel scans keep it at rest).
    ApplyKeyRulesAgain();
    // The caption tells what came of it: a log that could not be opened leaves it off.
    caption = GetSoftKey10Text();
    return 1;
}

bool LTE4G_Test::OpenLogFile()
{
    const char drive = SelectDrive();
    if (drive < 0) {
        ShowMessage(UiText("Cancelled"));
        // Returns true when no log was opened, after telling the operator why.
        return true;
    }
    // Drive 0 means the results folder; any other value is a drive letter.
    const std::string folder = drive == 0 ? std::string("results\\") : std::string(1, drive) + ":\\";
    if (!CreateLogFile(NewLogFileName(folder))) {
        ShowMessage("Can not create logging file");
        return true;
    }
    return false;
}

std::string LTE4G_Test::NewLogFileName(const std::string& folder)
{
    // Example: "results\" + prefix + "@1842500" + the timestamp suffix + ".csv".
    return folder + LogFilePrefix() + FormatText("@%u", unsigned(GetCenterFrequency())) + GetTimestampSuffix() +
           ".csv";
}

bool LTE4G_Test::CreateLogFile(const std::string& name)
{
    // The header line is written first, and the name is published only if that succeeds.
    if (!AppendWholeRows(name, LogHeader() + "\n"))
        return false;
    std::lock_guard lock(logMutex_);
    logFileName_ = name;
    return true;
}

bool LTE4G_Test::ContinueLogInFreshFile()
{
    // With no log running there is nothing to continue, which counts as success.
    if (loggingInterval_.load() == 0)
        return true;
    std::string previous;
    {
        std::lock_guard lock(logMutex_);
        previous = logFileName_;
    }
    // The fresh file goes where the operator chose for the log: the folder of the last one.
    const size_t slash = previous.find_last_of("\\/");
    // Example: a previous name "E:\x.csv" gives the folder "E:\"; a name with no separator falls
    // back to the results folder.
    const std::string folder = slash == std::string::npos ? std::string("results\\") : previous.substr(0, slash + 1);
    // The new file counts its records from the first, as a log the operator opens: the
    // count is cleared before the new name is given out, so that nobody reads the old
    // file's count beside the new file's name.
    recordCounter_ = 0;
    if (CreateLogFile(NewLogFileName(folder))) {
        elapsedMs_ = lastLogMs_ = 0;
        return true;
    }
    // If a fresh file cannot be created, logging ends.
    StopLogging();
    return false;
}

void LTE4G_Test::StopLogging()
{
    loggingInterval_ = 0;
    intervalFlag_ = 0;
    recordCounter_ = 0;
    ApplyKeyRulesAgain(); // the frequency key as the rules give it now
    RefreshKey(116);
}

bool LTE4G_Test::AppendLogRows(const std::string& rows)
{
    std::string name;
    {
        std::lock_guard lock(logMutex_);
        name = logFileName_;
    }
    // Rows go through AppendWholeRows, so the log only ever gains whole rows.
    if (AppendWholeRows(name, rows))
        return true;
    // A drive that is full or gone takes no more of the log: it ends with the rows it
    // holds whole, and the operator reads why it stopped until the next action.
    StopLogging();
    if (mainWindow_)
        mainWindow_->ShowOutcome(LoadUiString(Text::kLoggingWriteError), Outcome::kFailed);
    return false;
}

void LTE4G_Test::LogResult(const std::vector<std::string>& texts, size_t cells, uint16_t durationMs)
{
    const uint8_t interval = loggingInterval_.load();
    if (interval == 0)
        return;
    elapsedMs_ += durationMs;
    // Durations add up until one interval has passed: with a 2 s interval and 700 ms results, the
    // third result (2100 ms) is logged.
    if (elapsedMs_ - lastLogMs_ < uint32_t(interval) * 1000u)
        return;
    // The next interval counts from the logged result, not from a fixed grid.
    lastLogMs_ = elapsedMs_;
    // The record number is the counter + 1, and it is stored only after its rows are written.
    const uint32_t record = recordCounter_.load() + 1;
    const std::string gnss = FormatGpsColumns();
    std::string rows;
    // Each cell gives one row: the record number, the cell number from 1, the position columns,
    // then its 13 texts.
    for (size_t i = 0; i < cells && (i + 1) * kTableColumns <= texts.size(); ++i) {
        rows += FormatText("%u,%u,", unsigned(record), unsigned(i + 1)) + gnss;
        for (size_t c = 0; c < size_t(kTableColumns); ++c)
            rows += "," + texts[i * kTableColumns + c];
        rows += "\n";
    }
    // The interval's rows go out whole or not at all; the counter tells the records the
    // file holds.
    if (AppendLogRows(rows))
        recordCounter_ = record;
}

bool LTE4G_Test::LoadMaskFile()
{
    const std::string path = PickStoredFile(FolderFlag::kUsbDrive | FolderFlag::kResults | FolderFlag::kConfig, "*.tdm");
    if (path.empty())
        return false;
    const int points = points_;
    std::FILE* file = OpenFile(path, "r");
    const std::optional<TdPowerMask> read = file ? ReadTdPowerMask(file, points) : std::nullopt;
    if (file)
        std::fclose(file);
    // Mask points go into the second half of tracePoints_, after the trace's points_ entries. A
    // bad file or a short buffer rejects the mask.
    if (!read || tracePoints_.size() < size_t(2) * size_t(points)) {
        ShowMessage(UiText(kMaskInvalid));
        return false;
    }
    const int high = levelLow_ + 1000;
    const int low = levelHigh_ - 1000;
    bool atHigh = read->startsHigh;
    POINT* mask = tracePoints_.data() + points;
    int j = 0;
    // The y value alternates at each boundary index, starting as the file says, and the last value
    // runs to the end.
    for (int boundary : read->boundaries) {
        for (; j < boundary; ++j)
            mask[j].y = atHigh ? high : low;
        atHigh = !atHigh;
    }
    for (; j < points; ++j)
        mask[j].y = atHigh ? high : low;
    return true;
}

TestBase* CreateLte4gTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new LTE4G_Test(mainWindow, packet, variant, debugLog);
}
