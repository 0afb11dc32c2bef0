/*
 * Shows GSM/EDGE burst results by reusing the LTE mode's table, graph and marker machinery, with a
 * 9 x 10 table and a fixed TD-power graph of eight divisions. The constructor and OnStopRestart
 * both force TD power and this table size, replacing the 13-column table the LTE constructor lays
 * out. ProcessTrace hands results straight to TestBase, skipping the LTE display-mode check and
 * the constellation path. CheckResult decodes the eight-burst record into the table under
 * tableMutex_. lastFrameNumber_ carries the latest frame number from one result to the next.
 */
#include "modes/cellular/GSMEDGE_Test.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/GridLines.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"

namespace {
constexpr uint32_t kTdScale = 20;
// Half the width of each axis label's box, which is centred on its division line.
constexpr int kLabelHalfWidth = 40;
constexpr int kLabelGap = 4;
constexpr const char* kStatus = "GSM/EDGE test. Top: tabulated results; Bottom: burst pwr vs time";
constexpr const char* kTypeNames[7] = {"Invalid", "Frequency", "Dummy", "Normal", "Sync", "Access", "EDGE"};
constexpr const char* kHeader[GSMEDGE_Test::kColumns] = {"Burst Type", "BSIC",   "TSC",      "SBC",
                                                         "Fn",         "Pwr_dBm", "df_Hz",   "EVM(%)",
                                                         "Pherr_deg",  "Last BSIC"};
// A value no measurement gives is shown as not measured rather than as a row-wide number.
constexpr double kLargestShown = 1e7;

// Reads a float at any byte offset in native byte order, with no alignment needed.
float F32(const uint8_t* p, size_t offset)
{
    float v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
int32_t I32(const uint8_t* p, size_t offset)
{
    int32_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
// Non-finite values, and values of magnitude 1e7 or more, show as "---" instead of a number.
std::string Measured(const char* format, double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= kLargestShown)
        return "---";
    return FormatText(format, v);
}
} // namespace

GSMEDGE_Test::GSMEDGE_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant,
                           std::FILE* debugLog)
    : LTE4G_Test(mainWindow, packet, variant, debugLog)
{
    // Replaces the LTE constructor's table with 9 rows of 10 columns.
    SetTableSize(kRows, kColumns);
    packet_->SetModeId(kModeId);
    spanKhz_ = 5000;
    // Start is centre − 2500 kHz. This must follow the span set above, because
    // UpdateStartFrequency reads spanKhz_.
    UpdateStartFrequency(GetCenterFrequency());
    // Set directly, because this class never reads the stored display mode byte.
    displayMode_ = kTdPower;
    ApplyDisplayModeSettings();
    WriteTableHeader();
}

void GSMEDGE_Test::ApplyDisplayModeSettings()
{
    // Always the log display code and the TD scale. Eight divisions are even, so tdGridOdd_ is 0.
    packet_->SetSetting(Settings::kDisplayMode, 0);
    packet_->SetSetting(kScale, kTdScale);
    g_graticule.horizontalDivisions = kDivisions;
    tdGridOdd_ = 0;
    SetLevelScale(g_levelScale.load());
}

void GSMEDGE_Test::WriteTableHeader()
{
    std::lock_guard lock(tableMutex_);
    for (size_t i = 0; i < table_.size(); ++i)
        table_[i] = i < size_t(kColumns) ? kHeader[i] : "--";
    // Burst texts start at index 10, the first cell of row 1.
    firstDataIndex_ = tableColumns_;
}

std::string GSMEDGE_Test::GetMarkerText(int marker, int point)
{
    const bool linear = packet_->Setting(Settings::kDisplayMode) != 0;
    // Single trace: the index has no trace offset, and points before pointOffset_ read 0.
    const size_t at = size_t(std::max(0, point - pointOffset_));
    const double level = at < decoded_.size() && point >= pointOffset_ ? decoded_[at] * 0.01 : 0.0;
    return FormatText(linear ? "M%d: %.1f @ %.3f ms" : "M%d: %.1fdB @ %.3f ms", marker + 1, level,
                      point * kMsPerPoint);
}

std::string GSMEDGE_Test::GetDeltaMarkerText(int first, int second)
{
    const bool linear = packet_->Setting(Settings::kDisplayMode) != 0;
    auto value = [&](int point) {
        const size_t at = size_t(std::max(0, point - pointOffset_));
        return at < decoded_.size() && point >= pointOffset_ ? decoded_[at] * 0.01 : 0.0;
    };
    std::string text =
        FormatText("dt: %.3f ms; dy: %.1f", (second - first) * kMsPerPoint, value(second) - value(first));
    if (!linear)
        text += " dB";
    return text;
}

std::string GSMEDGE_Test::GetModeName() { return "GSM"; }

void GSMEDGE_Test::UpdateControlStates()
{
    LTE4G_Test::UpdateControlStates();
    if (!mainWindow_)
        return;
    // Runs after the base's rules, turning off keys the base may have enabled but this mode does
    // not serve.
    for (int key : {111, 115, 116, 117, 118, 119})
        mainWindow_->EnableKey(key, false);
}

int GSMEDGE_Test::GetSecondGraphShare() { return kSecondGraphShare; }

// Skips the LTE override, so this mode gets no record display-mode check, no constellation drawing
// and no channel-list handover.
ResultUse GSMEDGE_Test::ProcessTrace(ResultWords result) { return TestBase::ProcessTrace(result); }

void GSMEDGE_Test::OnStopRestart()
{
    displayMode_ = kTdPower;
    // Resizes and rewrites the header only when the table was left at another size; otherwise the
    // last burst texts stay.
    if (TableColumns() != kColumns || TableRows() != kRows) {
        SetTableSize(kRows, kColumns);
        WriteTableHeader();
    }
    ApplyDisplayModeSettings();
    traceMode_ = kSingleTrace;
}

// This mode shows no RSSI or MIB line.
std::string GSMEDGE_Test::GetResultText() { return std::string(); }

void GSMEDGE_Test::DrawFrequencyAxis(CDC* dc, int colourIndex)
{
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    const int top = mainGraph_.bottom + kLabelGap;
    const int height = dc->GetTextExtent("0").cy;
    const int divisions = std::max(1, g_graticule.horizontalDivisions);
    const int width = mainGraph_.Width();
    for (int i = 0; i <= divisions; ++i) {
        // The position is computed in 64 bits: with a width of 803 and 8 divisions, label 3 sits
        // at left + 301. The first and last labels then move 3 px inward.
        int x = mainGraph_.left + int(int64_t(width) * i / divisions);
        if (i == 0)
            x += 3;
        if (i == divisions)
            x -= 3;
        const bool middle = i == divisions / 2;
        // The middle label (4 of 8) takes a trace colour. The colour index is wrapped into 0..2
        // even when negative (−1 → 2).
        dc->SetTextColor(middle ? g_drawColors.trace[((colourIndex % 3) + 3) % 3] : g_drawColors.labelText);
        CRect box(x - kLabelHalfWidth, top, x + kLabelHalfWidth, top + height);
        dc->DrawText(FormatText("%d", i), &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

// The keys this mode shows as "N/A" do nothing should one be reached.
int GSMEDGE_Test::OnSoftKey5(std::string&) { return 0; }
int GSMEDGE_Test::OnSoftKey9(std::string&) { return 0; }
int GSMEDGE_Test::OnSoftKey10(std::string&) { return 0; }
int GSMEDGE_Test::OnSoftKey11(std::string&) { return 0; }
int GSMEDGE_Test::OnSoftKey12(std::string&) { return 0; }
int GSMEDGE_Test::OnSoftKey13(std::string&) { return 0; }
std::string GSMEDGE_Test::GetSoftKey5Text() { return LoadUiString(StringId::NotAvailable); }
std::string GSMEDGE_Test::GetSoftKey9Text() { return LoadUiString(StringId::NotAvailable); }
std::string GSMEDGE_Test::GetSoftKey11Text() { return LoadUiString(StringId::NotAvailable); }
std::string GSMEDGE_Test::GetSoftKey12Text() { return LoadUiString(StringId::NotAvailable); }
std::string GSMEDGE_Test::GetSoftKey13Text() { return LoadUiString(StringId::NotAvailable); }

std::string GSMEDGE_Test::GetStatusText() { return kStatus; }

std::string GSMEDGE_Test::BurstTypeName(int type)
{
    // Codes 0..6 have names; any other code, such as 9, shows as "Type 9".
    if (type >= 0 && type < int(std::size(kTypeNames)))
        return kTypeNames[type];
    return FormatText("Type %d", type);
}

std::array<std::string, GSMEDGE_Test::kColumns> GSMEDGE_Test::BurstTexts(const uint8_t* record, int burst,
                                                                          int32_t& lastFrameNumber)
{
    using namespace BurstRecord;
    std::array<std::string, kColumns> t;
    // A field the instrument marks absent stays a single space.
    t.fill(" ");
    // Burst i starts at i × 32 bytes.
    const uint8_t* b = record + kBurstBytes * size_t(burst);
    // The type byte is signed. A negative value means no burst in this timeslot, and the whole row
    // stays blank.
    const int type = int8_t(b[kType]);
    if (type < 0)
        return t;
    t[0] = BurstTypeName(type);
    const int bsic = int8_t(b[kBsic]), tsc = int8_t(b[kTsc]), sbc = int8_t(b[kSbc]);
    if (bsic >= 0)
        t[1] = FormatText("%d", bsic);
    if (tsc >= 0)
        t[2] = FormatText("%d", tsc);
    if (sbc >= 0)
        t[3] = FormatText("%d", sbc);
    // Only a non-negative frame number updates lastFrameNumber, so the caller ends with the latest
    // one seen.
    const int32_t frame = I32(b, kFrameNumber);
    if (frame >= 0) {
        t[4] = FormatText("%d", frame);
        lastFrameNumber = frame;
    }
    const float power = F32(b, kPower);
    // A NaN power is not below 300 either: nothing was measured.
    if (power < kNotMeasured) {
        t[5] = Measured("%.1f", power);
        t[6] = Measured("%.1f", F32(b, kFrequencyError));
        // EVM arrives as a fraction: 0.023 shows as 2.3.
        t[7] = Measured("%.1f", double(F32(b, kEvm)) * 100.0);
        t[8] = Measured("%.4f", F32(b, kPhaseError));
    }
    return t;
}

bool GSMEDGE_Test::CheckResult(ResultWords result)
{
    using namespace BurstRecord;
    // 65 words are 260 bytes, enough for the 257-byte record, including the last-BSIC byte at
    // offset 256.
    if (result.size() < kWords)
        return false; // shorter than a burst record: nothing to show
    const auto* r = reinterpret_cast<const uint8_t*>(result.data());
    // Works on a local copy and stores it back once, after all eight bursts.
    int32_t last = lastFrameNumber_.load();
    std::vector<std::string> texts;
    texts.reserve(size_t(kBursts) * kColumns);
    for (int i = 0; i < kBursts; ++i) {
        std::array<std::string, kColumns> row = BurstTexts(r, i, last);
        // Column 9 of the first three rows shows the last BSIC, then a label, then the last frame
        // number seen up to burst 2. Bursts 3..7 update the stored value only for the next result.
        if (i == 0)
            row[9] = FormatText("%d", int(int8_t(r[kLastBsic])));
        else if (i == 1)
            row[9] = "Last Fn";
        else if (i == 2)
            row[9] = FormatText("%d", last);
        // Column 9 of rows 3..7 keeps the space BurstTexts put there.
        texts.insert(texts.end(), row.begin(), row.end());
    }
    lastFrameNumber_ = last;
    std::lock_guard lock(tableMutex_);
    size_t index = size_t(firstDataIndex_);
    // Eighty texts from index 10 exactly fill the 90-cell table. The index check stops writing if
    // the table is smaller.
    for (const std::string& text : texts)
        if (index < table_.size())
            table_[index++] = text;
    return true;
}

TestBase* CreateGsmEdgeTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new GSMEDGE_Test(mainWindow, packet, variant, debugLog);
}
