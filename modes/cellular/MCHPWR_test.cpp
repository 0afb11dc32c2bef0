/*
 * Runs a multichannel power measurement on top of the channel scan. Each result's channel record
 * fills one table row (channel power, peak power, channel frequency, trigger count) under the
 * header row, and the trigger level is drawn as a flat second trace over the trace in the main
 * graph. The span index and RBW fields of the setup area, read through the instrument's span and
 * RBW tables, give the span and the kHz-per-point ratio that the markers, frequency axis and key
 * captions use. A replay key loads a stored spectrum record file. Its first record is checked
 * against the live span and RBW and shown in the first two data rows, and each later result only
 * paces reading the next record into the trace.
 */
#include "modes/cellular/MCHPWR_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/AppGlobals.h"
#include "app/L3BootStatus.h"
#include "app/StoredFiles.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "core/ToolKeyHooks.h"
#include "modes/spectrum/PointRatio.h"
#include "modes/spectrum/SpanSelection.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"
#include "ui/ShowMessage.h"

namespace {
namespace Text {
constexpr int kAveraging = 1170;      // "Averaging: "
constexpr int kFrequency = 1270;      // "Frequency\n"
constexpr int kSpan = 1314;           // "Span\n"
constexpr int kRbw = 1394;            // "RBW\n"
constexpr int kSelectRbw = 1414;
constexpr int kThreshold = 1526;      // "Threshold\n"
constexpr int kRecordInterval = 1683; // "Record Interval\n"
constexpr int kRecordingMenu = 1826;
constexpr int kStartAutoRecording = 1854;
constexpr int kBurnIn = 1858;
constexpr int kStatus = 2379;
constexpr int kTapRowHint = 2391;     // "Tap any row to reconfig frequency."
constexpr int kConfirmRecording = 3050;
} // namespace Text

using namespace MultiChannelSetup;

constexpr int kLabelHalfWidth = 60;
constexpr int kLabelGap = 4;
// Ten RBW choices, two per row of the instrument's RBW table: item 2k is row k through the table,
// and item 2k+1 is row k through the fast-rate terms.
constexpr int kRbwItems = 10;
constexpr int kRbwRows = 5;
// Device-info byte where the five RBW table entries start, one per row.
constexpr size_t kRbwTableOffset = 73;
// Span table entries up to this index count whole MHz and are scaled by 1000 into kHz; later
// entries count 10 kHz.
constexpr uint32_t kLastMhzSpanIndex = 9;
constexpr uint32_t kFastRbwSpanIndex = 10; // spans past this one take the fast RBW
// After a span change at or below the fast-RBW index, the averaging exponent is raised to at least
// 3, which is 16 averages.
constexpr uint32_t kMinAveragingExponent = 3;
constexpr uint8_t kMaxThresholdDb = 100;
constexpr uint32_t kMaxRecordIntervalMs = 10000;
// A nonzero device-info byte here sends the recording key straight to the confirmation; a version
// byte below kFullMenuVersion leaves only the menu's first item enabled.
constexpr size_t kFreezeFlagOffset = 0x13;
constexpr size_t kVersionOffset = 3;
constexpr uint8_t kFullMenuVersion = 55;
// Set while a recording is replayed, cleared when live results are shown.
constexpr SettingsField kReplayFlag{4, 16, 1};
constexpr const char* kPickPattern = "*.spr";
constexpr uint8_t kPickFolders = 3;
// GUI types below this value enable key 119.
constexpr int kDesktopLimit = 400;

// Packet offset of a ModeSetupArea byte: Area(8) is kSetupOffset + 8.
size_t Area(size_t byte) { return DspCommandPacket::kSetupOffset + byte; }

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t U16(const uint8_t* p, size_t offset) { return uint16_t(p[offset] | p[offset + 1] << 8); }

// Gregorian rule: 2000 is a leap year, 2100 is not.
bool LeapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 counts 31 days, so LocalDateTime then only steps the day.
    if (month < 1 || month > 12)
        return 31;
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Without the hook the type is 300, which is below kDesktopLimit, so key 119 stays usable.
int GuiType() { return g_toolKeyHooks.guiType ? g_toolKeyHooks.guiType() : 300; }
} // namespace

MCHPWR_test::MCHPWR_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : ChScan_Test(mainWindow, packet, variant, debugLog)
{
    packet_->SetModeId(kModeId);
    // The stored channel list from the default settings image becomes the setup area,
    // ChannelList::kSize bytes of it.
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kSetupImageOffset,
                        ChannelList::kSize);
    packet_->SetSetupSetting(kSpanExtra, 0);
    // A stored count outside 1..8 is held inside the list.
    SetChannelCount(ChannelCount());
    replayCounter_ = 0;
    replaying_ = false;
    replayPath_.clear();
    verticalDragEnabled_ = true;
    // Two traces: the second carries the trigger level that OnTraceDecoded lays out.
    traceMode_ = kTwoTraces;
    // A provisional 50 kHz per point, replaced once UpdateSpanParameters finds usable terms.
    ratioNumerator_ = 50;
    ratioDenominator_ = 1;
    displayMode_ = 0;
    packet_->SetSetting(Settings::kDisplayMode, 0);
    // Markers and results start from the first channel's frequency until a result names another
    // channel.
    channelKhz_ = ChannelKhz(0);
    // Fast RBW is switched on before UpdateSpanParameters runs, because that method picks its
    // formula by this field.
    if (packet_->SetupSetting(kSpanIndex) > kFastRbwSpanIndex)
        packet_->SetSetupSetting(kFastRbw, 1);
    // Averaging starts at exponent 0, which is two averages.
    packet_->SetSetupSetting(kAveragingExponent, 0);
    levelUnitState_ = 0;
    g_graticule.horizontalDivisions = kDivisions;
    g_graticule.secondGraphDivisions = kRows;
    tdGridOdd_ = 0;
    // A header row plus one row per channel. The table is sized first because WriteTableHeader
    // only writes into slots that already exist.
    SetTableSize(kRows, kColumns);
    WriteTableHeader();
    RecomputeLevelScale();
    UpdateSpanParameters();
}

void MCHPWR_test::Destroy() { ChScan_Test::Destroy(); }

uint32_t MCHPWR_test::SetupWord(int word) const { return packet_->U32(Area(4 * size_t(word))); }

uint32_t MCHPWR_test::AveragingExponent() const { return packet_->SetupSetting(kAveragingExponent); }

uint8_t MCHPWR_test::ThresholdDb() const { return packet_->Byte(Area(kThresholdByte)); }

// Returned as a copy under pathMutex_, because DecodeTrace reads the path on the work thread while
// StartReplay sets it from the keys.
std::string MCHPWR_test::ReplayPath() const
{
    std::lock_guard lock(pathMutex_);
    return replayPath_;
}

// Always returns tableColumns_ texts; a negative row, or a row past the table, gives empty
// strings.
std::vector<std::string> MCHPWR_test::Row(int row) const
{
    std::vector<std::string> texts;
    std::lock_guard lock(tableMutex_);
    for (int c = 0; c < tableColumns_; ++c) {
        const size_t index = size_t(row) * size_t(tableColumns_) + size_t(c);
        texts.push_back(row >= 0 && index < table_.size() ? table_[index] : std::string());
    }
    return texts;
}

void MCHPWR_test::OnMeasurementStart()
{
    // A recording asked for in an earlier run is over; a stop now is none the operator asked for.
    g_recordingAskedByOperator = 0;
    // The level scale is taken back from the shared value.
    SetLevelScale(g_levelScale.load());
    RefreshKey(117);
    UpdateSpanParameters();
    // Keys 115 and 116 are refreshed only after the span and ratio have been recomputed.
    RefreshKey(115);
    RefreshKey(116);
}

void MCHPWR_test::UpdateSpanParameters()
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // An index past the span table keeps the previous span. Example: index 3 with entry 20 gives
    // 20000 kHz, and index 12 with entry 50 gives 500 kHz.
    const uint32_t index = packet_->SetupSetting(kSpanIndex);
    if (index < DeviceInfoBlock::kSpanTableEntries) {
        const uint32_t entry = info.bytes[DeviceInfoBlock::kSpanTableOffset + index];
        spanKhz_ = int32_t(entry * (index > kLastMhzSpanIndex ? 10u : 1000u));
    }
    // The axis starts half a span below the channel, so a 20000 kHz span starts at -10000.
    startOffsetKhz_ = -spanKhz_ / 2;

    // The terms come from packed fields and the instrument's table: formed in 64 bits, and
    // a zero term or a shift the instrument cannot make keeps the ratio there was.
    const uint32_t row = packet_->SetupSetting(kRbwRow);
    uint64_t numerator = 0, denominator = 0;
    if (packet_->SetupSetting(kFastRbw)) {
        // Fast case: (rateA × 125) / (rateB × 2^(row + shift − 3)). For example, rateA 8, rateB 1,
        // row 2 and shift 1 give exponent 0 and 1000/1 kHz per point. A negative exponent shifts
        // the numerator up instead, and an exponent above 31 zeroes the denominator.
        const int exponent = int(row) + int(packet_->SetupSetting(kShift)) - 3;
        numerator = uint64_t(packet_->SetupSetting(kRateA)) * 125;
        denominator = packet_->SetupSetting(kRateB);
        if (exponent > 31)
            denominator = 0;
        else if (exponent >= 0)
            denominator <<= exponent;
        else
            numerator <<= -exponent;
    } else if (row < uint32_t(kRbwRows)) {
        // Otherwise the span is divided by entry × 100: 20000 kHz with entry 50 is 20000/5000,
        // reduced to 4/1. A row past the table leaves both terms zero, so the ratio is kept.
        numerator = uint64_t(std::max(spanKhz_, 0));
        denominator = uint64_t(info.bytes[kRbwTableOffset + row]) * 100;
    }
    if (const auto ratio = PointRatio::Reduced(numerator, denominator)) {
        ratioNumerator_ = ratio->numerator;
        ratioDenominator_ = ratio->denominator;
    }
}

int MCHPWR_test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    // Recentred before the base class applies the echo.
    startOffsetKhz_ = -spanKhz_ / 2;
    return ChScan_Test::ApplySettingsEcho(echo); // the channel's frequency in place of the echo's
}

std::string MCHPWR_test::GetMarkerText(int marker, int point)
{
    // A nonzero display-mode setting shows linear levels, so the text carries no dBm unit.
    const bool linear = packet_->Setting(Settings::kDisplayMode) != 0;
    // The centre point is the stored half-point count, or half of points_ plus pointOffset_ when
    // that count is zero. Example: centre 500, point 600, 4/1 kHz per point and a channel of
    // 900000 kHz give 900400 kHz, shown as 900.400000MHz.
    int64_t half = packet_->SetupSetting(kHalfPoints);
    if (half == 0)
        half = (points_ + pointOffset_) / 2;
    const size_t at = size_t(std::max(0, point - pointOffset_));
    // decoded_ holds hundredths and is indexed from pointOffset_; points before it or past the
    // data read 0.
    const double level = point >= pointOffset_ && at < decoded_.size() ? decoded_[at] * 0.01 : 0.0;
    const double khz = double(point - half) * ratioNumerator_.load() / ratioDenominator_.load() + channelKhz_.load();
    return FormatText(linear ? "M%d: %.1f @ %.6fMHz" : "M%d: %.1fdBm @ %.6fMHz", marker + 1, level,
                      khz * 0.001);
}

std::string MCHPWR_test::GetDeltaMarkerText(int first, int second)
{
    const bool linear = packet_->Setting(Settings::kDisplayMode) != 0;
    auto value = [&](int point) {
        const size_t at = size_t(std::max(0, point - pointOffset_));
        return point >= pointOffset_ && at < decoded_.size() ? decoded_[at] * 0.01 : 0.0;
    };
    const double dy = value(second) - value(first);
    // Example: 300 points at 4 kHz apart make 1200 kHz, shown as df: 1.200 MHz; anything under
    // 1000 kHz stays in kHz.
    const double df = double(ratioNumerator_.load()) / ratioDenominator_.load() * (second - first);
    std::string text = std::fabs(df) >= 1000 ? FormatText("df: %.3f MHz; dy: %.1f", df / 1000, dy)
                                             : FormatText("df: %.3f kHz; dy: %.1f", df, dy);
    if (!linear)
        text += " dB";
    return text;
}

std::string MCHPWR_test::GetModeName() { return "MChSA"; }

void MCHPWR_test::UpdateControlStates()
{
    // The base rules run first, and the keys set below override them.
    LTE4G_Test::UpdateControlStates();
    if (!mainWindow_)
        return;
    mainWindow_->EnableKey(121, false);
    mainWindow_->EnableKey(122, false);
    mainWindow_->EnableKey(114, false);
    mainWindow_->EnableKey(107, true);
    mainWindow_->SetKeyText(119, GetSoftKey13Text());
    mainWindow_->EnableKey(119, GuiType() < kDesktopLimit);
    mainWindow_->SetKeyText(117, GetSoftKey11Text());
    mainWindow_->EnableKey(117, true);
    // The setup keys stay at rest for as long as a recording is replayed.
    if (replaying_.load())
        EnableSetupKeys();
}

void MCHPWR_test::EnableSetupKeys()
{
    if (!mainWindow_)
        return;
    // Every setup key follows !replaying_, so it is off during a replay and back on after it. Key
    // 119 also needs a GUI type below kDesktopLimit.
    const bool live = !replaying_.load();
    for (int key : {110, 111, 115, 116, 117, 118})
        mainWindow_->EnableKey(key, live);
    mainWindow_->EnableKey(119, live && GuiType() < kDesktopLimit);
}

int MCHPWR_test::GetSecondGraphShare() { return kSecondGraphShare; }

std::string MCHPWR_test::TapHint() const { return LoadUiString(Text::kTapRowHint); }

void MCHPWR_test::BuildGraticule()
{
    ChScan_Test::BuildGraticule();
    if (secondGraph_.IsRectEmpty())
        return;
    // Short figures in four wide columns: the texts take the height of a row less a
    // pixel above and below for the lines, and no more of its width than eleven
    // characters need.
    const int rowHeight = secondGraph_.Height() / std::max(1, tableRows_);
    const int columnWidth = secondGraph_.Width() / std::max(1, tableColumns_);
    // Example: a second graph 270 pixels high and 400 wide, with 9 rows and 4 columns, gives rows
    // of 30 and columns of 100 pixels. The result is min(27, 96 × 20 / 99 = 19), which is 19 and
    // lies inside the 8..32 clamp.
    tableFontHeight_ = std::clamp(std::min(rowHeight - 3, (columnWidth - 4) * 20 / (11 * 9)), 8, 32);
}

void MCHPWR_test::OnGraphClick(int, int y)
{
    // While a recording is replayed the rows hold the record, not the channels.
    if (replaying_.load())
        return;
    // The table's own rows as they are drawn: the header row, then one row per channel.
    // Its columns are the channel's readings, so only the row counts.
    int row = -1;
    // The last row whose first cell spans y wins; a y that is on no row leaves -1.
    for (int r = 0; r < tableRows_; ++r) {
        const size_t first = size_t(r) * size_t(tableColumns_);
        if (first < cellRects_.size() && y >= cellRects_[first].top && y < cellRects_[first].bottom)
            row = r;
    }
    if (row < 1)
        return; // the header, or not on the table
    // Row r holds channel r − 1, because CheckResult writes channel c into row c + 1.
    EditTappedChannel(row - 1);
}

void MCHPWR_test::OnStopRestart()
{
    // The display-mode field of the channel scan, not the setup's first byte: that is this
    // mode's span index.
    displayMode_ = 0;
    packet_->SetSetting(Settings::kDisplayMode, 0);
    g_graticule.horizontalDivisions = kDivisions;
    g_graticule.secondGraphDivisions = kRows;
    // The channel frequency goes back to the first channel's.
    channelKhz_ = ChannelKhz(0);
    RecomputeLevelScale();
}

void MCHPWR_test::WriteTableHeader()
{
    // During a replay the fourth column holds the record's longitude and latitude instead of the
    // trigger count.
    const char* headers[kColumns] = {"ChPwr_dBm", "PkPwr_dBm", "Fc_MHz", replaying_.load() ? "lon,lat_deg" : "TrigCnt"};
    std::lock_guard lock(tableMutex_);
    // Every data row is blanked as well, so rows from an earlier run or replay stay empty until
    // new results fill them.
    std::fill(table_.begin(), table_.end(), std::string());
    for (int c = 0; c < kColumns && size_t(c) < table_.size(); ++c)
        table_[size_t(c)] = headers[c];
    firstDataIndex_ = tableColumns_;
}

void MCHPWR_test::DrawFrequencyAxis(CDC* dc, int colourIndex)
{
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int top = mainGraph_.bottom + kLabelGap;
    const int height = dc->GetTextExtent("0").cy;
    // Labels sit on every division line from 0 to divisions. Example: a 20000 kHz span over 10
    // divisions starts at -10 MHz with 2 MHz steps, giving Fc-10.000 at the left, Fc in the middle
    // and Fc+10.000 at the right.
    const int divisions = std::max(1, g_graticule.horizontalDivisions);
    const int middle = divisions / 2;
    const int width = mainGraph_.Width();
    const double start = startOffsetKhz_.load() * 0.001;
    const double step = spanKhz_ * 0.001 / divisions;
    for (int i = 0; i <= divisions; ++i) {
        const double h = start + step * i;
        int x = mainGraph_.left + int(int64_t(width) * i / divisions);
        // The first label is moved 3 pixels to the right.
        if (i == 0)
            x += 3;
        // The last label is pulled left by 0, 5, 7 or 10 pixels as its rounded value reaches 10,
        // 100 or 1000.
        if (i == divisions) {
            const double t = std::trunc(h + 0.5);
            x -= t >= 1000 ? 10 : t >= 100 ? 7 : t >= 10 ? 5 : 0;
        }
        std::string text;
        if (i == middle)
            text = "Fc";
        else if (i < middle)
            text = FormatText("Fc%.3f", h);
        else
            text = FormatText("Fc+%.3f", h);
        // Only the centre label takes a trace colour, and its index is wrapped into 0..2 even when
        // colourIndex is negative.
        dc->SetTextColor(i == middle ? g_drawColors.trace[((colourIndex % 3) + 3) % 3] : g_drawColors.labelText);
        CRect box(x - kLabelHalfWidth, top, x + kLabelHalfWidth, top + height);
        dc->DrawText(text, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    // The device context's text colour and background mode are restored for later drawing.
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

int MCHPWR_test::OnSoftKey3(std::string& caption)
{
    // Ending a replay returns to two traces and to the live span and RBW; starting one needs a
    // picked file whose first record matches them.
    if (replaying_.load()) {
        traceMode_ = kTwoTraces;
        replaying_ = false;
        UpdateSpanParameters(); // the live span and RBW again
    } else {
        const std::string error = StartReplay(PickStoredFile(kPickFolders, kPickPattern));
        if (!error.empty())
            ShowMessage(error);
    }
    ResetDisplayState(); // the fourth header follows the replay
    RefreshKey(115);
    RefreshKey(116);
    // The flag and the key states are set from replaying_ after either branch, so a failed start
    // leaves the live state in place.
    packet_->SetSetting(kReplayFlag, replaying_.load() ? 1 : 0);
    EnableSetupKeys();
    UpdateControlStates(); // and the mode's own rules over whatever enabled the keys last
    caption = GetSoftKey3Text();
    return 1;
}

std::string MCHPWR_test::StartReplay(const std::string& path)
{
    traceMode_ = kTwoTraces;
    // An empty path is reported as a missing file.
    std::FILE* file = path.empty() ? nullptr : OpenFile(path, "rb");
    if (!file) {
        replaying_ = false;
        return "File does not exist";
    }
    {
        std::lock_guard lock(pathMutex_);
        replayPath_ = path;
    }
    // Record 0 is only checked and shown in the table here; its samples reach the trace when
    // results arrive.
    const std::string error = ApplyRecordFrom(file, 0, true);
    std::fclose(file);
    if (!error.empty()) {
        replaying_ = false;
        return error;
    }
    // The counter is reset before replaying_ is set, so DecodeTrace on the work thread starts at
    // record 0.
    replayCounter_ = 0; // a file is played from its first record
    replaying_ = true;
    return {};
}

std::string MCHPWR_test::GetSoftKey3Text() { return replaying_.load() ? "Replay\nEnabled" : "Replay\nDisabled"; }

int MCHPWR_test::OnSoftKey5(std::string& caption)
{
    // Item i means 2 << i averages, so the choice is stored as the exponent itself.
    static const std::string kItems[6] = {"2", "4", "8", "16", "32", "64"};
    const uint32_t current = AveragingExponent();
    int choice = -1;
    Multi_SelectionDlg dialog(6, kItems, &choice, "Select a number", nullptr, nullptr, kSelection10Keys, 0,
                              -(int(current) + 1));
    // Cancel, an out-of-range choice or the current value changes nothing.
    if (dialog.DoModal() != IDOK || choice < 0 || choice > 5 || uint32_t(choice) == current)
        return 0;
    packet_->SetSetupSetting(kAveragingExponent, uint32_t(choice));
    caption = GetSoftKey5Text();
    return 3;
}

std::string MCHPWR_test::GetSoftKey5Text()
{
    // Exponent 3 reads as 16.
    return LoadUiString(Text::kAveraging) + FormatText("%u", 2u << AveragingExponent());
}

int MCHPWR_test::OnSoftKey11(std::string& caption)
{
    const uint8_t current = ThresholdDb();
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, "Enter trigger threshold in dB above noise floor", 0, 0,
                         nullptr, 1, kMaxThresholdDb, current);
    if (keypad.DoModal() != IDOK)
        return 0;
    // The value is clamped again to 1..100 whatever the keypad returns, and an unchanged value
    // queues no command.
    const uint8_t value = uint8_t(std::clamp<uint32_t>(keypad.m_value, 1, kMaxThresholdDb));
    if (value == current)
        return 0;
    // The new threshold is written to the setup area and sent with an apply-setup command.
    packet_->SetByte(Area(kThresholdByte), value);
    caption = GetSoftKey11Text();
    Command(CommandCode::kApplySetup);
    return 1;
}

std::string MCHPWR_test::GetSoftKey11Text()
{
    return LoadUiString(Text::kThreshold) + FormatText("%d dB", int(ThresholdDb()));
}

std::string MCHPWR_test::GetSoftKey12Text()
{
    return LoadUiString(Text::kRecordInterval) + FormatText("%u ms", packet_->SetupSetting(kRecordIntervalMs));
}

int MCHPWR_test::OnSoftKey12(std::string& caption)
{
    const uint32_t current = packet_->SetupSetting(kRecordIntervalMs);
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, "Enter minimum recording interval in ms", 0, 0, nullptr, 1,
                         kMaxRecordIntervalMs, current);
    if (keypad.DoModal() != IDOK)
        return 0;
    // The same clamp, here to 1..10000 ms; an unchanged interval sends nothing.
    const uint32_t value = std::clamp<uint32_t>(keypad.m_value, 1, kMaxRecordIntervalMs);
    if (value == current)
        return 0;
    packet_->SetSetupSetting(kRecordIntervalMs, value);
    caption = GetSoftKey12Text();
    Command(CommandCode::kApplySetup);
    return 1;
}

std::string MCHPWR_test::GetSoftKey13Text() { return LoadUiString(Text::kRecordingMenu); }

void MCHPWR_test::ConfirmAutoRecording()
{
    if (AskYesNo(LoadUiString(Text::kConfirmRecording))) {
        // Marks the recording as asked for by the operator; OnMeasurementStart clears the mark on
        // the next run.
        g_recordingAskedByOperator = 1;
        Command(CommandCode::kRedirectResults);
    }
}

int MCHPWR_test::OnSoftKey13(std::string&)
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    // With the freeze byte set, the menu is skipped and only auto recording can be asked for.
    if (info.bytes[kFreezeFlagOffset] != 0) {
        ConfirmAutoRecording();
        return 0;
    }
    std::string l3Text;
    const int l3State = GetL3BootStatusText(l3Text);
    const std::string items[4] = {LoadUiString(Text::kStartAutoRecording), LoadUiString(Text::kBurnIn),
                                  "Server IP config", l3Text};
    // Bit i enables item i. A version below 55 gives 0x1, only auto recording. Otherwise the mask
    // is 0xF when the L3 status is nonzero, or 0x7 without the L3 item.
    uint16_t enabled[1] = {uint16_t(info.bytes[kVersionOffset] < kFullMenuVersion ? 0x1 : l3State != 0 ? 0xF : 0x7)};
    int choice = -1;
    Multi_SelectionDlg dialog(4, items, &choice, KeyEntry::MakeASelectionTitle(), nullptr, enabled, kSelection10Keys, 0, 0);
    // A disabled item is refused even if the dialog returns it.
    if (dialog.DoModal() != IDOK || choice < 0 || choice > 3 || !(enabled[0] & (1u << choice)))
        return 0;
    switch (choice) {
    case 0: ConfirmAutoRecording(); break;
    case 1: Command(CommandCode::kBurnIn); break;
    case 2:
        if (g_toolKeyHooks.editDspAddress)
            g_toolKeyHooks.editDspAddress(*packet_);
        break;
    default:
        // The L3 item toggles: enabled turns off, disabled turns on, and any other state sends
        // nothing.
        if (l3State == L3BootState::kEnabled)
            Command(CommandCode::kL3BootOff);
        else if (l3State == L3BootState::kDisabled)
            Command(CommandCode::kL3BootOn);
        break;
    }
    // Always returns 0; every branch acts through commands and dialogs, never through the caption.
    return 0;
}

bool MCHPWR_test::CheckResult(ResultWords result)
{
    using namespace ChannelPowerRecord;
    if (result.size() < kWords)
        return false; // shorter than a channel record
    const uint8_t* r = reinterpret_cast<const uint8_t*>(result.data());
    // The trigger code maps to hundredths of a dBm: code 100 gives 10000 − 18000 = −8000, which is
    // −80.00 dBm. The level is stored even when the channel is rejected below.
    triggerLevel_ = int32_t(r[kTriggerCode]) * 100 - 18000;
    const int channel = U16(r, kChannelIndex);
    // A channel at or past the list's count is refused and leaves the table as it was.
    if (channel >= ChannelCount())
        return false;
    const uint32_t khz = ChannelKhz(channel);
    channelKhz_ = khz;
    // Powers are signed hundredths, so -4512 shows as -45.12.
    const std::string texts[kColumns] = {
        FormatText("%.2f", int16_t(U16(r, kChannelPower)) * 0.01),
        FormatText("%.2f", int16_t(U16(r, kPeakPower)) * 0.01),
        FormatText("%.3f", khz * 0.001),
        FormatText("%u", unsigned(ReadU32(r + kTriggerCount))),
    };
    std::lock_guard lock(tableMutex_);
    for (int c = 0; c < kColumns; ++c) {
        // Channel c fills row c + 1, under the header row.
        const size_t index = size_t(channel + 1) * size_t(tableColumns_) + size_t(c);
        if (index < table_.size())
            table_[index] = texts[c];
    }
    return true;
}

const int16_t* MCHPWR_test::DecodeTrace(ResultWords result)
{
    // While replaying, each result reads the next record from the file instead of being decoded.
    // The counter advances even when that record cannot be read, and a file that no longer opens
    // falls back to decoding the result.
    if (replaying_.load()) {
        if (std::FILE* file = OpenFile(ReplayPath(), "rb")) {
            // The result only paces the replay; a record that cannot be read leaves the
            // trace as it was.
            ApplyRecordFrom(file, replayCounter_.fetch_add(1), false);
            std::fclose(file);
            // The trace is whatever decoded_ holds, or null when decoded_ is empty.
            return decoded_.empty() ? nullptr : decoded_.data();
        }
    }
    return TestBase::DecodeTrace(result);
}

std::string MCHPWR_test::ApplyRecordFrom(std::FILE* file, uint32_t index, bool check)
{
    SpectrumRecord record;
    std::string error = SpectrumRecordFile::ReadRecord(file, index, record);
    if (!error.empty())
        return error;
    if (check) {
        // With a negative span code the record's RBW terms count Hz, so the current kHz ratio is
        // scaled by 1000 before the comparison.
        const bool hz = record.spanCode < 0;
        const uint32_t span = record.SpanKhz();
        const uint64_t current = uint64_t(ratioNumerator_.load()) * (hz ? 1000 : 1) / std::max(1u, ratioDenominator_.load());
        // The span must match exactly, and the RBWs must agree after integer division: a ratio of
        // 9/2 kHz and a record RBW of 4 both come to 4.
        const bool same = int64_t(span) == spanKhz_ && record.rbwDenominator != 0 &&
                          current == uint64_t(record.rbwNumerator / record.rbwDenominator);
        if (!same)
            return hz ? FormatText("Change span to %d kHz and RBW to %.1f Hz first and then try replay again", int(span),
                                   record.Rbw())
                      : FormatText("Change span to %d MHz and RBW to %.3f kHz first and then try replay again",
                                   int(span / 1000), record.Rbw());
        // On a match the record's terms, converted to kHz, replace the ratio: Hz terms of 500/1
        // become 500/1000, reduced to 1/2.
        if (const auto ratio = PointRatio::Reduced(record.rbwNumerator, uint64_t(record.rbwDenominator) * (hz ? 1000 : 1))) {
            ratioNumerator_ = ratio->numerator;
            ratioDenominator_ = ratio->denominator;
        }
        spanKhz_ = int32_t(span);
        startOffsetKhz_ = -int32_t(span) / 2;
    }
    // With check set, the record only reaches the table and the captions; without it, its samples
    // go into the trace too.
    ApplyRecord(record, check);
    return {};
}

std::pair<std::string, std::string> MCHPWR_test::LocalDateTime(const SpectrumRecord& record)
{
    // Eight hours ahead of UTC; a time of day past midnight belongs to the next day.
    const uint64_t seconds = ((uint64_t(record.timeOfDayMs) + 500) / 1000) % 86400;
    unsigned hour = unsigned(seconds / 3600) + 8;
    unsigned year = 2024u + record.yearSince2024, month = record.month, day = record.day;
    // Example: 20:30:00 on 2024-2-28 becomes hour 28, so the result is 4-30-0 on 2024-2-29, a leap
    // day; 17:00:00 on 2025-12-31 gives 1-0-0 on 2026-1-1.
    if (hour >= 24) {
        hour -= 24;
        if (day >= DaysInMonth(year, month) && month >= 1 && month <= 12) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        } else {
            ++day;
        }
    }
    return {FormatText("%u-%u-%u", year, month, day),
            FormatText("%u-%u-%u", hour, unsigned(seconds % 3600 / 60), unsigned(seconds % 60))};
}

void MCHPWR_test::ApplyRecord(const SpectrumRecord& record, bool check)
{
    // A record without a trigger level drops the second trace.
    if (record.hasTriggerLevel) {
        triggerLevel_ = record.TriggerLevel();
        traceMode_ = kTwoTraces;
    } else {
        traceMode_ = kSingleTrace;
    }
    channelKhz_ = record.channelKhz;
    // Key 114 shows the record's frequency.
    if (mainWindow_)
        mainWindow_->SetKeyText(114, LoadUiString(Text::kFrequency) + FormatText("%.3f MHz", record.channelKhz * 0.001));
    const auto [date, time] = LocalDateTime(record);
    // Row 1 takes the powers, the frequency and whole degrees of longitude and latitude (the E6
    // values divided, truncating toward zero). Row 2 takes the date, time, satellites and
    // elevation.
    const std::string texts[2][kColumns] = {
        {FormatText("%.2f", record.channelPower * 0.01), FormatText("%.2f", record.peakPower * 0.01),
         FormatText("%.3f", record.channelKhz * 0.001),
         FormatText("%d, %d", int(record.longitudeE6 / 1000000), int(record.latitudeE6 / 1000000))},
        {date, time, FormatText("sats=%d", int(record.satellites)), FormatText("elev=%d m", int(record.elevationM))},
    };
    {
        std::lock_guard lock(tableMutex_);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const size_t index = size_t(r + 1) * size_t(tableColumns_) + size_t(c);
                if (index < table_.size())
                    table_[index] = texts[r][c];
            }
    }
    if (check)
        return; // the replay key only tries the record; the results bring its trace
    // Within the run's points and the record's own samples.
    const size_t count = std::min({size_t(record.pointCount), record.samples.size(), size_t(std::max(0, points_)),
                                   decoded_.size()});
    // Points beyond count keep their previous levels.
    for (size_t i = 0; i < count; ++i)
        decoded_[i] = record.Level(i);
}

std::string MCHPWR_test::GetStatusText() { return LoadUiString(Text::kStatus); }

int MCHPWR_test::OnSoftKey9(std::string&)
{
    const int result = SelectSpan(*packet_, mainWindow_, 1, 0);
    if (result == 0)
        return 0; // nothing chosen: the averaging stays as it was
    // Example: exponent 1 becomes 3 at span index 5; at span index 12 it becomes 0 and fast RBW is
    // switched on.
    if (packet_->SetupSetting(kSpanIndex) <= kFastRbwSpanIndex) {
        packet_->SetSetupSetting(kAveragingExponent, std::max(AveragingExponent(), kMinAveragingExponent));
    } else {
        packet_->SetSetupSetting(kAveragingExponent, 0);
        packet_->SetSetupSetting(kFastRbw, 1);
    }
    return result;
}

std::vector<std::string> MCHPWR_test::RbwItems(uint16_t& enabled) const
{
    const DeviceInfoBlock info = g_deviceInfo.Get();
    const uint32_t span = uint32_t(std::max(spanKhz_, 0));
    const uint32_t a = packet_->SetupSetting(kRateA), b = packet_->SetupSetting(kRateB);
    const uint32_t n = packet_->SetupSetting(kShift);
    std::vector<std::string> items;
    enabled = 0;
    for (int item = 0; item < kRbwItems; ++item) {
        // Items 2k and 2k+1 both use row k.
        const uint32_t k = uint32_t(item / 2);
        std::string text = LoadUiString(StringId::NotAvailable);
        if (item % 2 == 0) {
            const uint32_t entry = info.bytes[kRbwTableOffset + k];
            if (entry != 0) {
                // The ratio UpdateSpanParameters forms for row k, in Hz. A span of 20000 kHz with
                // entry 50 gives 4000 Hz, shown as 4 kHz; entry 3 gives 66666 Hz, shown as 66.666
                // kHz.
                const uint32_t hz = uint32_t(uint64_t(span) * 10 / entry);
                text = hz < 1000 ? FormatText("%u Hz", hz)
                       : hz % 1000 == 0 ? FormatText("%u kHz", hz / 1000)
                                        : FormatText("%.3f kHz", hz / 1000.0);
            }
        } else if (b != 0 && n + k < 32) {
            // The fast ratio for row k, a × 1000 / (2^(n+k) × b) kHz, as UpdateSpanParameters
            // forms it. With a 1, b 1, n 2 and k 1 it is 125, shown as 125.000 kHz; values below 1
            // kHz are shown in Hz.
            const double x = a * 1000.0 / (std::ldexp(1.0, int(n + k)) * b);
            text = x >= 1.0 ? FormatText("%.3f kHz", x) : FormatText("%.2f Hz", x * 1000.0);
        }
        // An item is enabled only when a figure replaced the not-available text; a zero table
        // entry, a zero b, or a shift of 32 or more leaves it disabled.
        if (text != LoadUiString(StringId::NotAvailable))
            enabled = uint16_t(enabled | (1u << item));
        items.push_back(text);
    }
    return items;
}

int MCHPWR_test::OnSoftKey10(std::string& caption)
{
    uint16_t enabled[1] = {0};
    const std::vector<std::string> items = RbwItems(enabled[0]);
    const int current = int(packet_->SetupSetting(kRbwCode));
    int choice = -1;
    Multi_SelectionDlg dialog(kRbwItems, items.data(), &choice, LoadUiString(Text::kSelectRbw), nullptr, enabled,
                              kSelection10Keys, 0, -(current + 1));
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= kRbwItems || choice == current ||
        !(enabled[0] & (1u << choice)))
        return 0;
    // The choice is stored as the RBW code; cancel, an out-of-range choice, the current one or a
    // disabled item changes nothing.
    packet_->SetSetupSetting(kRbwCode, uint32_t(choice));
    caption.clear();
    return 3;
}

std::string MCHPWR_test::GetSoftKey9Text()
{
    // A negative span is shown as 0.
    return LoadUiString(Text::kSpan) + FormatSpanKhz(uint32_t(std::max(spanKhz_, 0)));
}

std::string MCHPWR_test::GetSoftKey10Text()
{
    return LoadUiString(Text::kRbw) + FormatRbwKhz(ratioNumerator_.load(), ratioDenominator_.load());
}

void MCHPWR_test::OnTraceDecoded(int16_t*)
{
    // The trigger level as a flat second trace, inside the main graph.
    const int y = LevelCoordinate(triggerLevel_.load());
    const size_t n = size_t(std::max(0, points_));
    if (tracePoints_.size() < 2 * n)
        return;
    for (size_t j = 0; j < n; ++j)
        tracePoints_[n + j].y = y;
}

TestBase* CreateMchpwrTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new MCHPWR_test(mainWindow, packet, variant, debugLog);
}
