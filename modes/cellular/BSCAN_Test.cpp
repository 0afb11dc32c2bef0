/*
 * Runs an LTE blind scan on top of LTE4G_Test. It loads its stored range from the settings image
 * and lets the operator set a frequency range or a set of bands, which are encoded into the
 * packet's range list before each setup command. CheckResult takes each result record, tracks the
 * scan's idle flag and its found-cell counter, and keeps found cells in a ring under scanMutex_.
 * It then copies the newest cells into the text table under tableMutex_, taking the two locks one
 * after the other and never both at once. SaveResults writes the stored cells to a CSV file and,
 * only when that file is committed, copies the first of them into the channel presets.
 */
#include "modes/cellular/BSCAN_Test.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/OutputFolder.h"
#include "app/TimeTexts.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/EutraBandLists.h"
#include "core/EutraBandTable.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"
#include "resources/StringTable.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/ShowMessage.h"

static_assert(std::endian::native == std::endian::little, "results are read in place as little-endian bytes");

namespace {
namespace Text {
constexpr int kFreqRange = 1342;     // "Freq range\n"
constexpr int kBandSelection = 1346; // "Band selection"
constexpr int kFStart = 1362;        // "F_start"
constexpr int kFEnd = 1366;          // "F_end"
constexpr int kRestart = 1490;       // "Restart"
constexpr int kStop = 1494;          // "Stop"
constexpr int kSaveResults = 1762;   // "Save Results"
constexpr int kStatus = 2300;        // "4G-LTE Blind Scanner"
} // namespace Text

// The mode's store in the settings image: area bytes 0..11.
constexpr size_t kScanStoreOffset = 380;
constexpr size_t kScanStoreSize = 12;
// Ranges closer than this are one range, so that no gap entry is 0 (the list's end).
constexpr uint32_t kMinimumGapKhz = 200;

// Little-endian reads byte by byte at any offset, needing no alignment: bytes 0x34, 0x12 give
// 0x1234.
uint16_t U16(const uint8_t* p, size_t offset) { return uint16_t(p[offset] | p[offset + 1] << 8); }
uint32_t U32(const uint8_t* p, size_t offset)
{
    return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 |
           uint32_t(p[offset + 3]) << 24;
}
} // namespace

// The constructor copies the mode's stored bytes into the setup area before anything reads
// StartMhz or EndMhz, then swaps an inverted range, so 2700..700 becomes 700..2700.
BSCAN_Test::BSCAN_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : LTE4G_Test(mainWindow, packet, variant, debugLog)
{
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kScanStoreOffset,
                        kScanStoreSize);
    packet_->SetModeId(kModeId);
    // The stored range may come from a damaged settings file: ascending, and F_end inside
    // what the instrument tunes to.
    if (StartMhz() > EndMhz()) {
        const uint16_t start = StartMhz();
        packet_->SetU16(kStartMhzOffset, EndMhz());
        packet_->SetU16(kEndMhzOffset, start);
    }
    SetTableSize(kRows, kColumns);
    g_graticule.secondGraphDivisions = kRows;
    // Zeroing the first two entries leaves an empty range list, since a 0 entry ends the list.
    for (size_t b = 0; b < 4; ++b)
        packet_->SetByte(kRangeListOffset + b, 0);
    packet_->SetByte(kDisplayModeByte, 0);
    displayMode_ = kSssCorr;
    ApplyDisplayModeSettings(); // linear, scale 0, 9 divisions, odd grid
    ClearScan();
}

BSCAN_Test::~BSCAN_Test() = default;

uint16_t BSCAN_Test::StartMhz() const { return packet_->U16(kStartMhzOffset); }
uint16_t BSCAN_Test::EndMhz() const { return packet_->U16(kEndMhzOffset); }

// Only the found-cell state is reset; scanIdle_ and ranges_ stay. The scan lock is released before
// WriteTableHeader takes the table lock.
void BSCAN_Test::ClearScan()
{
    {
        std::lock_guard lock(scanMutex_);
        cellCount_ = 0;
        saveState_ = 0;
        lastFoundCount_ = 0;
        stored_ = 0;
        ring_ = {};
    }
    WriteTableHeader();
}

// Every cell is blanked and the four column names fill the first row, so cell data always starts
// at index kColumns. The size check keeps a table smaller than one row from being overrun.
void BSCAN_Test::WriteTableHeader()
{
    static constexpr const char* kHeader[kColumns] = {"PID", "Level", "SNR", "Freq"};
    std::lock_guard lock(tableMutex_);
    std::fill(table_.begin(), table_.end(), std::string());
    for (int c = 0; c < kColumns && size_t(c) < table_.size(); ++c)
        table_[size_t(c)] = kHeader[c];
    firstDataIndex_ = kColumns;
}

void BSCAN_Test::ResetDisplayState()
{
    TestBase::ResetDisplayState();
    WriteTableHeader();
}

void BSCAN_Test::OnMeasurementStart()
{
    SetLevelScale(g_levelScale.load());
    RefreshCaptions({115, 116, 117, 118});
}

std::string BSCAN_Test::GetModeName() { return "BSCAN"; }

bool BSCAN_Test::UsesBitmapDisplay() { return false; }

void BSCAN_Test::UpdateControlStates()
{
    LTE4G_Test::UpdateControlStates();
    if (!mainWindow_)
        return;
    mainWindow_->EnableKey(114, false);
    mainWindow_->SetKeyText(111, LoadUiString(StringId::NotAvailable));
    mainWindow_->EnableKey(111, false);
    // Saving needs a finished scan with cells.
    mainWindow_->EnableKey(119, ScanIdle() && CellCount() != 0);
}

int BSCAN_Test::GetSecondGraphShare() { return kSecondGraphShare; }

// The texts fit one row: with a 300-pixel second graph and 20 rows, rowHeight is 15 and the font
// 12, always within 8..32. The max guards against zero rows.
void BSCAN_Test::BuildGraticule()
{
    LTE4G_Test::BuildGraticule();
    if (secondGraph_.IsRectEmpty())
        return;
    // Four short columns leave room across: the texts take the height of a row, less a
    // pixel above and below for the lines.
    const int rowHeight = secondGraph_.Height() / std::max(1, tableRows_);
    tableFontHeight_ = std::clamp(rowHeight - 3, 8, 32);
}

ResultUse BSCAN_Test::ProcessTrace(ResultWords result) { return TestBase::ProcessTrace(result); }

// Stop or restart returns the display to the SSS correlation mode with a single trace, as the
// constructor sets it.
void BSCAN_Test::OnStopRestart()
{
    packet_->SetByte(kDisplayModeByte, 0);
    displayMode_ = kSssCorr;
    ApplyDisplayModeSettings();
    traceMode_ = kSingleTrace;
}

std::string BSCAN_Test::GetResultText() { return std::string(); }

int BSCAN_Test::OnSoftKey5(std::string&) { return 0; }
std::string BSCAN_Test::GetSoftKey5Text() { return LoadUiString(StringId::NotAvailable); }
int BSCAN_Test::OnSoftKey8(std::string&) { return 0; }

// For example "Freq range\n" followed by "700 -- 2700\nMHz".
std::string BSCAN_Test::GetSoftKey9Text()
{
    return LoadUiString(Text::kFreqRange) + FormatText("%u -- %u\nMHz", unsigned(StartMhz()), unsigned(EndMhz()));
}

std::string BSCAN_Test::GetSoftKey10Text() { return LoadUiString(Text::kBandSelection); }

// The caption follows the idle flag that the last result record reported.
std::string BSCAN_Test::GetSoftKey11Text() { return LoadUiString(ScanIdle() ? Text::kRestart : Text::kStop); }

std::string BSCAN_Test::GetSoftKey13Text() { return LoadUiString(Text::kSaveResults); }

std::string BSCAN_Test::GetStatusText() { return LoadUiString(Text::kStatus); }

unsigned BSCAN_Test::CellCount() const
{
    std::lock_guard lock(scanMutex_);
    return cellCount_;
}

bool BSCAN_Test::ScanIdle() const
{
    std::lock_guard lock(scanMutex_);
    return scanIdle_ != 0;
}

std::vector<ScanRange> BSCAN_Test::Ranges() const
{
    std::lock_guard lock(scanMutex_);
    return ranges_;
}

std::string BSCAN_Test::LastSavedFile() const
{
    std::lock_guard lock(scanMutex_);
    return lastSavedFile_;
}

// cellCount_ is the next write slot, and adding kRingSize*4 keeps the unsigned subtraction from
// going below zero, because stored_ never exceeds kRingSize. For a ring of 8 with cellCount_ 10
// and stored_ 8, first is 34, so the oldest cell sits in slot 2 and the newest in slot 1.
std::vector<BSCAN_Test::FoundCell> BSCAN_Test::StoredCells() const
{
    std::lock_guard lock(scanMutex_);
    std::vector<FoundCell> cells;
    cells.reserve(stored_);
    // The oldest cell still in the ring first.
    const unsigned first = unsigned(cellCount_) + kRingSize * 4 - stored_;
    for (unsigned i = 0; i < stored_; ++i)
        cells.push_back(ring_[(first + i) % kRingSize]);
    return cells;
}

// The record's found counter only grows during one scan. An unchanged counter adds nothing, so a
// repeated record never duplicates a cell; a rise brings the record's cell; a drop means a new
// scan and empties the ring.
bool BSCAN_Test::CheckResult(ResultWords result)
{
    using namespace BlindScanRecord;
    if (result.size() < kWords)
        return false; // shorter than the record: nothing to show
    const auto* r = reinterpret_cast<const uint8_t*>(result.data());
    bool idleChanged = false;
    std::vector<FoundCell> shown;
    bool newScan = false;
    {
        std::lock_guard lock(scanMutex_);
        if (r[kIdle] != scanIdle_) {
            scanIdle_ = r[kIdle];
            idleChanged = true;
        }
        const uint8_t found = r[kFoundCount];
        if (found != lastFoundCount_) {
            if (found < lastFoundCount_) {
                newScan = true;
                cellCount_ = 0;
                stored_ = 0;
            }
            lastFoundCount_ = found;
            if (found != 0) {
                const FoundCell cell{U16(r, kPid), int8_t(r[kLevel]), int8_t(r[kSinr]), U32(r, kFrequency)};
                // previous is the newest cell stored, the slot just below the next write slot.
                FoundCell* previous = stored_ > 0 ? &ring_[(unsigned(cellCount_) + kRingSize - 1) % kRingSize] : nullptr;
                // The same cell heard again on a raster point just above: the better SINR stays.
                if (previous && cell.frequency >= previous->frequency &&
                    cell.frequency - previous->frequency < kSameCellSteps) {
                    if (cell.sinr >= previous->sinr)
                        *previous = cell;
                } else {
                    ring_[cellCount_ % kRingSize] = cell;
                    ++cellCount_;
                    stored_ = std::min<unsigned>(stored_ + 1, kRingSize);
                }
            }
        }
        // At most kShownCells of the newest cells are copied out, oldest first, so the table work
        // below runs outside the scan lock.
        const unsigned count = std::min<unsigned>(stored_, kShownCells);
        const unsigned first = unsigned(cellCount_) + kRingSize * 4 - count;
        for (unsigned i = 0; i < count; ++i)
            shown.push_back(ring_[(first + i) % kRingSize]);
    }
    if (newScan)
        WriteTableHeader();
    if (idleChanged && mainWindow_) {
        ApplyKeyRulesAgain(); // the save key by the rules: offered once the scan is over
        RefreshKey(117);
    }
    std::lock_guard lock(tableMutex_);
    size_t index = size_t(firstDataIndex_);
    for (const FoundCell& c : shown) {
        const std::string texts[kColumns] = {FormatText("%d", int(c.pid)), FormatText("%d", int(c.level)),
                                             FormatText("%d", int(c.sinr)), FormatText("%.1f", c.frequency * 0.1)};
        for (const std::string& t : texts)
            if (index < table_.size())
                table_[index++] = t;
    }
    // Rows past the shown cells are emptied, so a shorter list after a new scan leaves no stale
    // rows behind.
    for (; index < table_.size(); ++index)
        table_[index].clear();
    return true;
}

// Writes 0 to the request byte while the scan is idle and 1 while it runs. The range list is
// rewritten before the setup command is sent.
int BSCAN_Test::OnSoftKey11(std::string& caption)
{
    packet_->SetByte(kScanRequestByte, ScanIdle() ? 0 : 1);
    WriteRangesToPacket();
    Command(CommandCode::kApplySetup);
    std::lock_guard lock(scanMutex_);
    saveState_ = 0;
    (void)caption;
    return 0;
}

int BSCAN_Test::OnSoftKey9(std::string&)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // The lowest start is raised by half the span, rounded up to whole MHz: a 5000 kHz span gives
    // (5000+1999)/2000 = 3 MHz.
    int32_t lowest = int32_t(info.LowestFrequencyMhz()) + (spanKhz_ + 1999) / 2000;
    int32_t highest = info.HighestFrequencyMhz();
    // std::clamp needs the lower bound not above the upper one, so highest is raised to lowest
    // first.
    if (highest < lowest)
        highest = lowest;
    int32_t values[2] = {std::clamp<int32_t>(StartMhz(), lowest, highest),
                         std::clamp<int32_t>(EndMhz(), lowest, highest)};
    int32_t minima[2] = {lowest, lowest};
    int32_t maxima[2] = {highest, highest};
    const std::string labels[2] = {LoadUiString(Text::kFStart), LoadUiString(Text::kFEnd)};
    const std::string units[2] = {"MHz", "MHz"};
    Multi_Entry_Dlg dialog(nullptr);
    dialog.m_count = 2;
    dialog.m_values = values;
    dialog.m_minima = minima;
    dialog.m_maxima = maxima;
    dialog.m_labels = labels;
    dialog.m_units = units;
    if (dialog.DoModal() != IDOK)
        return 0;
    // An inverted range is the same range.
    const int32_t start = std::clamp(std::min(values[0], values[1]), lowest, highest);
    const int32_t end = std::clamp(std::max(values[0], values[1]), lowest, highest);
    packet_->SetU16(kStartMhzOffset, uint16_t(start));
    packet_->SetU16(kEndMhzOffset, uint16_t(end));
    {
        // A plain range replaces the bands: the instrument scans F_start .. F_end.
        std::lock_guard lock(scanMutex_);
        ranges_.clear();
    }
    RefreshCaptions({115, 116});
    packet_->SetByte(kScanRequestByte, 0);
    WriteRangesToPacket();
    Command(CommandCode::kApplySetup);
    // The found cells of the old range are cleared only after the new setup has been sent.
    ClearScan();
    return 0;
}

// Works on a copy: the bands are sorted by low edge and merged when one starts less than 200 kHz
// above the previous high. If more than kMaxRanges remain, ranges is left unchanged and false is
// returned. A band starting at 1880100 merges into one ending at 1880000, while one starting at
// 1930000 stays separate.
bool BSCAN_Test::AddBandRange(std::vector<ScanRange>& ranges, ScanRange band)
{
    if (band.highKhz < band.lowKhz)
        std::swap(band.lowKhz, band.highKhz);
    std::vector<ScanRange> merged = ranges;
    merged.push_back(band);
    std::sort(merged.begin(), merged.end(), [](const ScanRange& a, const ScanRange& b) { return a.lowKhz < b.lowKhz; });
    std::vector<ScanRange> out;
    for (const ScanRange& r : merged) {
        if (!out.empty() && uint64_t(r.lowKhz) < uint64_t(out.back().highKhz) + kMinimumGapKhz)
            out.back().highKhz = std::max(out.back().highKhz, r.highKhz);
        else
            out.push_back(r);
    }
    if (out.size() > kMaxRanges)
        return false;
    ranges = std::move(out);
    return true;
}

// The first range gives a width, (high-low)/100+1 in 100 kHz steps. Each later range gives a gap,
// (low-previousHigh)/100-1, then its width. Ranges 1805000..1880000 and 1930000..1990000 give
// {751, 499, 601}. The first low is pulled down to startKhz when that is lower, and any entry that
// breaks the rules gives an empty list.
std::vector<uint16_t> BSCAN_Test::EncodeBandRanges(const std::vector<ScanRange>& ranges, uint32_t startKhz)
{
    std::vector<uint16_t> entries;
    uint32_t previousHigh = 0;
    for (size_t j = 0; j < ranges.size() && j < kMaxRanges; ++j) {
        const uint32_t low = j == 0 ? std::min(startKhz, ranges[0].lowKhz) : ranges[j].lowKhz;
        const uint32_t high = ranges[j].highKhz;
        if (high < low || (j > 0 && low < previousHigh + kMinimumGapKhz))
            return {}; // not ascending and apart: no plan to send
        if (j > 0) {
            const uint32_t gap = (low - previousHigh) / 100 - 1;
            // The 200 kHz minimum gap makes the smallest gap entry 200/100-1 = 1, never the 0 that
            // ends the list.
            if (gap == 0 || gap > 0xFFFE)
                return {};
            entries.push_back(uint16_t(gap));
        }
        const uint32_t width = (high - low) / 100 + 1;
        if (width > 0xFFFF)
            return {};
        entries.push_back(uint16_t(width));
        previousHigh = high;
    }
    return entries;
}

void BSCAN_Test::WriteRangesToPacket()
{
    // The list is written before each scan command: a command argument shares the
    // packet's bytes beyond the list and may have overwritten them since.
    const std::vector<uint16_t> entries = EncodeBandRanges(Ranges(), uint32_t(StartMhz()) * 1000u);
    // All kMaxRanges*2 slots are written, and those past the entries are set to 0, so an empty or
    // failed encoding sends an empty list.
    for (size_t i = 0; i < kMaxRanges * 2; ++i)
        packet_->SetU16(kRangeListOffset + 2 * i, i < entries.size() ? entries[i] : 0);
}

// The first dialog picks FDD or TDD and the second the bands, capped at kSelectionMaskBits
// entries. Rows outside the band table are skipped. Each band spans from its downlink low edge up
// by 100 kHz per channel.
int BSCAN_Test::OnSoftKey10(std::string&)
{
    std::string kinds[2] = {"4G-FD downlink bands", "4G-TD bands"};
    int duplex = -1;
    Multi_SelectionDlg first(2, kinds, &duplex, KeyEntry::MakeASelectionTitle(), nullptr, nullptr, kSelection10Keys, 0, 0);
    if (first.DoModal() != IDOK || duplex < 0 || duplex > 1)
        return 0;
    std::vector<std::string> texts;
    std::vector<int> rows;
    if (duplex == 0)
        ListFddBands(texts, rows);
    else
        ListTddBands(texts, rows);
    const int count = std::min<int>(int(std::min(texts.size(), rows.size())), kSelectionMaskBits);
    int unused = -1;
    Multi_SelectionDlg list(count, texts.data(), &unused, KeyEntry::MakeASelectionTitle(), nullptr, nullptr, kSelection50Keys, 1, 0);
    if (list.DoModal() != IDOK)
        return 0;
    std::vector<ScanRange> ranges;
    uint32_t lowest = UINT32_MAX, highest = 0;
    for (int i = 0; i < count; ++i) {
        if (!list.IsSelected(i) || rows[size_t(i)] < 0 || rows[size_t(i)] >= kEutraBandRowCount)
            continue;
        const EutraBandRow& row = EutraBandTable[size_t(rows[size_t(i)])];
        const ScanRange band{row.dlLowKhz, row.dlLowKhz + 100 * row.channels};
        // A band that needs a range beyond the list's room is left out whole: the range
        // sent stays the one scanned.
        if (!AddBandRange(ranges, band))
            continue;
        lowest = std::min(lowest, band.lowKhz);
        highest = std::max(highest, band.highKhz);
    }
    if (ranges.empty())
        return 0; // nothing selected: nothing changes
    {
        std::lock_guard lock(scanMutex_);
        ranges_ = ranges;
    }
    // Start and end are truncated to whole MHz. Because WriteRangesToPacket passes StartMhz*1000
    // as startKhz, a lowest edge of 1930500 kHz makes the first range begin at 1930000.
    packet_->SetU16(kStartMhzOffset, uint16_t(std::min<uint32_t>(lowest / 1000, 0xFFFF)));
    packet_->SetU16(kEndMhzOffset, uint16_t(std::min<uint32_t>(highest / 1000, 0xFFFF)));
    RefreshKey(115);
    packet_->SetByte(kScanRequestByte, 0);
    // The chosen duplex is stored too; SaveResults later reads the TDD setting to choose the
    // preset block.
    packet_->SetByte(kBandDuplexByte, uint8_t(duplex));
    WriteRangesToPacket();
    Command(CommandCode::kApplySetup);
    ClearScan();
    return 0;
}

int BSCAN_Test::OnSoftKey13(std::string&)
{
    SaveResults();
    return 0;
}

// A negative drive cancels, and 0 means the results folder. The name is BSCAN followed by the year
// and two-digit month, day, hour, minute and second, with a .csv extension.
void BSCAN_Test::SaveResults()
{
    const char drive = SelectDrive();
    if (drive < 0)
        return; // cancelled
    SYSTEMTIME t{};
    GetLocalTime(&t);
    const std::string folder = drive == 0 ? std::string("results\\") : std::string(1, drive) + ":\\";
    const std::string name = folder + FormatText("BSCAN%u%02u%02u%02u%02u%02u", unsigned(t.wYear), unsigned(t.wMonth),
                                                 unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute),
                                                 unsigned(t.wSecond)) +
                             ".csv";
    // The file appears whole or not at all: a drive that fills leaves no cut list behind.
    WholeFileWriter file(name);
    if (!file.Open()) {
        ShowMessage("File not open.");
        return;
    }
    // One copy of the ring is taken under the lock, so the file and the presets list the same
    // cells.
    const std::vector<FoundCell> cells = StoredCells();
    const bool tdd = packet_->Setting(kTdd) != 0;
    const size_t first = tdd ? kTddPresetFirst : kFddPresetFirst;
    const uint8_t tag = tdd ? kTddPresetTag : kFddPresetTag;
    std::string text = "\nPID, dBm/RE, SINR-dB, Freq_MHz\n";
    for (const FoundCell& c : cells)
        text += FormatText("%u, %i, %i, %.1f\n", unsigned(c.pid), int(c.level), int(c.sinr), c.frequency * 0.1);
    if (!file.Write(text.data(), text.size()) || !file.Finish() || !file.Commit()) {
        file.Discard();
        ShowMessage("File not open.");
        return; // nothing saved: the presets stay as they were
    }
    // The cells go into the presets only with the file: the operator reads one outcome.
    // The duplex's block of presets holds the first twenty; the file has them all.
    FrequencyChannelTable& table = ChannelTable();
    // Three limits apply: the cells there are, kPresetsPerDuplex, and the table's size. Entries
    // are in kHz: frequency 18050 (1805.0 MHz) becomes 1805000.
    for (size_t k = 0; k < cells.size() && k < kPresetsPerDuplex && first + k < FrequencyChannelTable::kEntries; ++k)
        table.entries[first + k] = FrequencyChannelTable::Entry(tag, cells[k].frequency * 100u);
    // The table is marked dirty only when at least one entry was written.
    if (!cells.empty())
        MarkChannelTableDirty();
    {
        std::lock_guard lock(scanMutex_);
        lastSavedFile_ = name;
        saveState_ = 1;
    }
    // The operator reads where the file lies on this machine, not the name as written.
    ShowMessage("BSCAN channel frequencies saved internally and \n also saved to file: " + MapPath(name));
}

TestBase* CreateBscanTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new BSCAN_Test(mainWindow, packet, variant, debugLog);
}
