/*
 * Measures power per channel with the spectrum analyser. The user picks 1, 3, 5 or 7 channels with
 * a spacing and a bandwidth. ApplyChannelSettings normalises these values and chooses a span and
 * RBW that cover every channel. The instrument returns each channel's power and occupied width in
 * the result's extra words. CheckResult unpacks them into block_ under blockMutex_; ShownChannels
 * turns the block into point ranges and read-outs, DrawOverlay paints bars, texts and an optional
 * step mask, and OnGraphClick edits a side channel's mask level. Creating the mode swaps to the
 * bright colour scheme, and Destroy swaps it back through a global flag.
 */
#include "modes/spectrum/ACP_Test.h"

#include <algorithm>
#include <cstring>

#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "ui/NumKeyPad_Dlg.h"
#include "ui/ShowMessage.h"

namespace {
namespace Text {
constexpr int kSpectralMask = 1075;  // "Spectral\nmask"
constexpr int kChannelSpace = 1510;  // "Channel Space\n"
constexpr int kChannelBw = 1615;     // "Channel BW\n"
constexpr int kChannelCounts = 1770; // "Channel Counts\n"
constexpr int kSelectCounts = 1774;
constexpr int kNotApplicable = 3536;
} // namespace Text

constexpr size_t kOwnSlotOffset = 240; // this mode's last setup in the settings image
constexpr size_t kSetupBytes = 20;
constexpr uint32_t kMinKhz = 10;               // 0.01 MHz, the keypads' least value
constexpr uint32_t kOneChannelLimitKhz = 100000; // 100 MHz
constexpr uint32_t kManyChannelLimitKhz = 400000;
constexpr uint32_t kWideSpanRbwBase = 5;         // the wide spans' RBW codes count from 5
constexpr uint32_t kRealTimeRbwCode = 4;
constexpr uint32_t kDefaultCount = 3, kDefaultBandwidthKhz = 4000, kDefaultSpacingKhz = 5000;
constexpr int kTextHeight = 17; // a 12.5-point face on the graph

// The bars' colours by distance from the main channel, light enough for the trace to show
// over them on either background.
constexpr COLORREF kBarColours[4] = {RGB(255, 214, 120), RGB(150, 205, 255), RGB(170, 235, 170), RGB(225, 185, 255)};

// Rounds kHz up to whole MHz: 4001 kHz gives 5, and 4000 kHz gives 4.
uint32_t CeilMhz(uint32_t khz) { return (khz + 999) / 1000; }
} // namespace

// A null pointer or fewer than kWords words gives a default block, the same one OnMeasurementStart
// stores before a run's first result. The words are copied through a byte buffer so that layout,
// start and the two-byte-per-channel power and occupied arrays are read with memcpy at their byte
// offsets.
ACP_Test::ChannelBlock ACP_Test::ChannelBlock::FromWords(const uint32_t* words, size_t count)
{
    ChannelBlock b;
    if (words == nullptr || count < size_t(kWords))
        return b;
    uint8_t bytes[kWords * 4];
    std::memcpy(bytes, words, sizeof bytes);
    std::memcpy(&b.layout, bytes, 4);
    std::memcpy(&b.start, bytes + 4, 4);
    std::memcpy(b.power.data(), bytes + 8, 2 * kMaxChannels);
    std::memcpy(b.occupied.data(), bytes + 8 + 2 * kMaxChannels, 2 * kMaxChannels);
    return b;
}

// Only the low four bits hold the count, and only an odd count up to kMaxChannels is accepted. A
// layout ending in 5 gives 5 channels; one ending in 4 gives 0, so nothing is shown.
int ACP_Test::ChannelBlock::Count() const
{
    const int n = int(layout & 0xF);
    return (n & 1) && n <= kMaxChannels ? n : 0;
}

ACP_Test::ACP_Test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : WSPANA_Test(mainWindow, packet, variant, debugLog)
{
    packet_->SetModeId(kModeId);
    // The mode resumes with its own last setup once it has one; the first time with three
    // channels of 4 MHz, 5 MHz apart.
    const auto own = g_defaultSettings.bytes.begin() + kOwnSlotOffset;
    if (std::any_of(own, own + kSetupBytes, [](uint8_t b) { return b != 0; })) {
        packet_->WriteBytes(DspCommandPacket::kSetupOffset, &*own, kSetupBytes);
    } else {
        const uint8_t zeros[kSetupBytes] = {};
        packet_->WriteBytes(DspCommandPacket::kSetupOffset, zeros, kSetupBytes);
        packet_->SetSetupSetting(kChannelCount, kDefaultCount);
        packet_->SetSetupSetting(kBandwidthKhz, kDefaultBandwidthKhz);
        packet_->SetSetupSetting(kSpacingKhz, kDefaultSpacingKhz);
    }
    maskPen_.CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    textFont_.CreateFont(kTextHeight, 0, 400, "Times New Roman");
}

// exchange clears the flag as it reads it, so the scheme is toggled back at most once.
void ACP_Test::Destroy()
{
    // The bright scheme was this mode's: the window gets its dark one back.
    if (g_colorSchemeSwapped.exchange(0) != 0 && mainWindow_)
        mainWindow_->ToggleColorScheme();
    WSPANA_Test::Destroy();
}

std::string ACP_Test::GetModeName() { return "ACP"; }

std::string ACP_Test::GetStatusText() { return "P: Power in dBm. A: ACLR in dB. O: OCBW in MHz"; }

// A stored count that is even or above kMaxChannels is read as one channel, so 4 gives 1.
// ApplyChannelSettings writes this value back.
uint32_t ACP_Test::ChannelCountSetting() const
{
    const uint32_t n = packet_->SetupSetting(kChannelCount);
    return (n & 1) && n <= uint32_t(kMaxChannels) ? n : 1;
}

bool ACP_Test::RssiMode() const { return OwnSettings().Get(Settings::kAcpMeasureMode) != 0; }

// The wide-span flag chooses between the wide-span computation and SPANA_Test's computation for
// the ordinary span table.
void ACP_Test::UpdateSpanParameters()
{
    if (packet_->SetupSetting(kWideSpanMode))
        WSPANA_Test::UpdateSpanParameters();
    else
        SPANA_Test::UpdateSpanParameters();
}

void ACP_Test::OnMeasurementStart()
{
    SetLevelScale(g_levelScale.load());
    RefreshKey(117);
    UpdateSpanParameters();
    UpdateStartFrequency(GetCenterFrequency());
    for (int key : {119, 116, 115, 109})
        RefreshKey(key);
    // main is the middle channel's index. With 5 channels it is 2, so channels 0..4 get 40, 30,
    // 20, 30 and 40. The rest of the array is filled the same way.
    const int main = int(ChannelCountSetting() >> 1);
    std::lock_guard lock(blockMutex_);
    // Masks 20 dB below the main channel and 10 dB more per channel further out.
    for (int i = 0; i < kMaxChannels; ++i)
        maskLevel_[size_t(i)] = 20 + 10 * std::abs(i - main);
    block_ = ChannelBlock{}; // no result of this run yet
}

int ACP_Test::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    // Only a change in the echoed measurement kind is copied into the setup and refreshes key 117.
    // OnSoftKey11 depends on this echo, since it changes nothing locally.
    const uint32_t kind = echo.Get(Settings::kAcpMeasureMode);
    if (kind != OwnSettings().Get(Settings::kAcpMeasureMode)) {
        packet_->SetSetting(Settings::kAcpMeasureMode, kind);
        RefreshKey(117);
    }
    return SPANA_Test::ApplySettingsEcho(echo);
}

void ACP_Test::UpdateControlStates()
{
    // The analyser's rules; not the wide-span one that rests key 119 on instruments with a
    // fixed sweep step, since 119 is the channel count here.
    SPANA_Test::UpdateControlStates();
    if (!mainWindow_)
        return;
    // Key 117, refreshed when the measurement kind changes, is offered only with one channel.
    // Spacing key 115 is offered only with several, because a single channel's spacing is forced
    // to its bandwidth.
    const uint32_t n = ChannelCountSetting();
    mainWindow_->EnableKey(118, false);
    mainWindow_->EnableKey(117, n == 1);
    mainWindow_->EnableKey(115, n > 1);
    for (int key = 121; key <= 129; ++key)
        mainWindow_->EnableKey(key, false);
}

// Normalises count, spacing and bandwidth by the rule of the key that changed, then picks a span.
// Both values are at least 10 kHz. The count rule caps them at 100 MHz for one channel and 400 MHz
// for several. The other rules keep spacing at or above bandwidth by moving the value that was not
// edited. With bandwidth 6000 and spacing 5000, the bandwidth rule makes spacing 6000, and the
// spacing rule makes bandwidth 5000.
void ACP_Test::ApplyChannelSettings(int rule)
{
    DspCommandPacket& p = *packet_;
    const uint32_t n = ChannelCountSetting();
    uint32_t spacing = std::max(p.SetupSetting(kSpacingKhz), kMinKhz);
    uint32_t bandwidth = std::max(p.SetupSetting(kBandwidthKhz), kMinKhz);
    if (rule == kCountRule) {
        const uint32_t limit = n == 1 ? kOneChannelLimitKhz : kManyChannelLimitKhz;
        spacing = std::min(spacing, limit);
        bandwidth = std::min(bandwidth, limit);
    } else if (spacing < bandwidth) {
        if (rule == kBandwidthRule)
            spacing = bandwidth;
        else
            bandwidth = spacing;
    }
    if (n == 1)
        spacing = bandwidth;
    p.SetSetupSetting(kChannelCount, n);
    p.SetSetupSetting(kSpacingKhz, spacing);
    p.SetSetupSetting(kBandwidthKhz, bandwidth);
    RefreshKey(115);
    RefreshKey(116);

    const DeviceInfoBlock info = g_deviceInfo.Get();
    // Needed width in whole MHz, each value rounded up. The defaults give 4 + 5 × 2 = 14 MHz. This
    // is compared with the first span-table entry, read as MHz.
    const uint32_t neededMhz = CeilMhz(bandwidth) + CeilMhz(spacing) * (n - 1);
    if (neededMhz > info.bytes[DeviceInfoBlock::kSpanTableOffset]) {
        for (uint32_t i = 0; i < DeviceInfoBlock::kWideSpanEntries; ++i) {
            // Wide-span entries count in 100 MHz, and the first one that covers the width is
            // taken. Its RBW code is (5 − index) >> 1, so index 2 gives 1.
            if (uint32_t(info.bytes[DeviceInfoBlock::kWideSpanTableOffset + i]) * 100 >= neededMhz) {
                p.SetSetupSetting(kWideSpanMode, 1);
                p.SetSetupSetting(SpectrumSetup::kSpanIndex, i);
                p.SetSetupSetting(SpectrumSetup::kRbwCode, (kWideSpanRbwBase - i) >> 1);
                return;
            }
        }
    }
    p.SetSetupSetting(kWideSpanMode, 0);
    p.SetSetupSetting(SpectrumSetup::kRbwCode, kRealTimeRbwCode);
    // The ordinary span uses the exact width: 2 × 5000 + 4000 = 14000 kHz for the defaults.
    // Entries below index 10 are MHz and later ones 10 kHz steps, so 20 at index 3 is 20000 kHz
    // and 150 at index 12 is 1500 kHz. The search runs from the last entry down to 1 and stops at
    // the first that covers the width. It sets averaging 10 from index 10 up and 100 below. If no
    // entry fits, it sets index 0.
    const uint64_t neededKhz = uint64_t(n - 1) * spacing + bandwidth;
    for (uint32_t k = DeviceInfoBlock::kSpanTableEntries - 1; k >= 1; --k) {
        const uint32_t entry = info.bytes[DeviceInfoBlock::kSpanTableOffset + k];
        const uint64_t spanKhz = k < 10 ? entry * 1000ull : entry * 10ull;
        if (spanKhz >= neededKhz) {
            p.SetSetupSetting(SpectrumSetup::kSpanIndex, k);
            p.SetSetting(Settings::kAveragingCount, k >= 10 ? 10 : 100);
            return;
        }
    }
    p.SetSetupSetting(SpectrumSetup::kSpanIndex, 0);
}

bool ACP_Test::CheckResult(ResultWords result)
{
    // The block is the result's extra words; more than a block's worth are not ours.
    const size_t words = std::min({size_t(extraWords_), size_t(ChannelBlock::kWords), result.size()});
    // A short result gives the default block, so the previous channels are cleared instead of
    // kept, and the result is accepted either way.
    const ChannelBlock b = ChannelBlock::FromWords(result.data(), words);
    std::lock_guard lock(blockMutex_);
    block_ = b;
    return true;
}

// Copies the block and masks under the lock, then builds without it. Channel i starts i ×
// spacingPoints after b.start and spans WidthPoints, with both ends held inside the trace. Powers
// are hundredths of dBm: with main −1000 and a neighbour −3550, the neighbour shows P=-35.5 and A=
// -25.5.
std::vector<ACP_Test::ShownChannel> ACP_Test::ShownChannels() const
{
    ChannelBlock b;
    std::array<int, kMaxChannels> masks;
    {
        std::lock_guard lock(blockMutex_);
        b = block_;
        masks = maskLevel_;
    }
    std::vector<ShownChannel> shown;
    const int n = b.Count();
    const int lastPoint = points_ - 1;
    if (n == 0 || lastPoint < 1)
        return shown;
    const int main = n >> 1;
    const bool rssi = RssiMode();
    const int spacingPoints = b.SpacingPoints();
    const double spacingKhz = double(packet_->SetupSetting(kSpacingKhz));
    for (int i = 0; i < n; ++i) {
        ShownChannel c;
        const int64_t first = int64_t(b.start) + int64_t(i) * spacingPoints;
        c.first = int(std::clamp<int64_t>(first, 0, lastPoint));
        c.last = int(std::clamp<int64_t>(first + b.WidthPoints(), 0, lastPoint));
        c.distance = std::abs(i - main);
        c.power = b.power[size_t(i)];
        c.texts.push_back(FormatText(rssi ? "RSSI=%.1f" : "P=%.1f", c.power * 0.01));
        if (!rssi) {
            c.texts.push_back(FormatText("A= %.1f", (c.power - b.power[size_t(main)]) * 0.01));
            // Without a spacing in points there is no scale for the occupied bandwidth.
            if (spacingPoints > 0)
                c.texts.push_back(
                    FormatText("O=%.2f", b.occupied[size_t(i)] * spacingKhz / (spacingPoints * 1000.0)));
        }
        if (maskShown_ && i != main)
            c.texts.push_back(FormatText("m=%d dB", masks[size_t(i)]));
        shown.push_back(std::move(c));
    }
    return shown;
}

void ACP_Test::DrawOverlay(CDC* dc)
{
    const std::vector<ShownChannel> shown = ShownChannels();
    // OnGraphClick reads this count together with the ranges stored below.
    clickChannels_ = int(shown.size());
    if (shown.empty() || tracePoints_.size() < size_t(points_))
        return;
    const int main = int(shown.size()) >> 1;
    // Everything is placed in the plot's coordinates (x the trace point, y 0.01 dB) and
    // drawn in device pixels, so that the texts keep their shape. The powers are dBm on
    // either display: on the linear one bars, read-outs and masks stand as on the dB one.
    struct Placed {
        CPoint topLeft, bottomRight;
    };
    std::vector<Placed> placed;
    for (size_t i = 0; i < shown.size(); ++i) {
        const ShownChannel& c = shown[i];
        clickFirst_[i] = c.first;
        clickLast_[i] = c.last;
        // Each bar is converted to device pixels now, before the mapping mode changes. It runs
        // from the channel's power at its first point to levelHigh_ at its last point.
        const CPoint a = dc->LogicalToDevice(CPoint(tracePoints_[size_t(c.first)].x, PowerCoordinate(c.power)));
        const CPoint b = dc->LogicalToDevice(CPoint(tracePoints_[size_t(c.last)].x, levelHigh_));
        placed.push_back({a, b});
    }
    std::array<int, kMaxChannels> masks;
    {
        std::lock_guard lock(blockMutex_);
        masks = maskLevel_;
    }
    const int mainY = PowerCoordinate(shown[size_t(main)].power);
    std::vector<POINT> mask;
    for (size_t i = 0; i < shown.size(); ++i) {
        // The main channel's step sits at its power, and each other step lies mask × 100 plot
        // units from there, so 30 dB is 3000 units, held inside levelLow_..levelHigh_. Two points
        // per channel make the polyline a row of joined steps.
        const int y = int(i) == main ? mainY : std::clamp(mainY + masks[i] * 100, levelLow_, levelHigh_);
        mask.push_back(dc->LogicalToDevice(CPoint(tracePoints_[size_t(shown[i].first)].x, y)));
        mask.push_back(dc->LogicalToDevice(CPoint(tracePoints_[size_t(shown[i].last)].x, y)));
    }
    // Text rows are 4 dB of plot height apart but never closer than the text height. The first row
    // starts 1 dB from the bar's power edge.
    const int rowStep = std::max(kTextHeight, dc->LogicalToDevice(CPoint(0, 400)).y - dc->LogicalToDevice(CPoint(0, 0)).y);
    const int firstRow = dc->LogicalToDevice(CPoint(0, 100)).y - dc->LogicalToDevice(CPoint(0, 0)).y;

    // Drawing in device pixels needs MM_TEXT with zero origins. Every setting changed here is
    // restored in reverse order at the end.
    const int mapMode = dc->SetMapMode(MM_TEXT);
    const CPoint windowOrg = dc->SetWindowOrg(0, 0);
    const CPoint viewportOrg = dc->SetViewportOrg(0, 0);
    CFont* previousFont = dc->SelectObject(&textFont_);
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    // The texts stand on the light bars: dark in either scheme.
    const COLORREF previousColour = dc->SetTextColor(RGB(0, 0, 0));
    for (size_t i = 0; i < shown.size(); ++i) {
        const Placed& p = placed[i];
        // Each bar is at least one pixel wide. Its colour follows its distance from the main
        // channel, and every channel three or more away shares the fourth colour.
        dc->FillSolidRect(CRect(p.topLeft.x, p.topLeft.y, std::max(p.bottomRight.x, p.topLeft.x + 1), p.bottomRight.y),
                          kBarColours[std::min(shown[i].distance, 3)]);
        int y = p.topLeft.y + firstRow;
        for (const std::string& text : shown[i].texts) {
            // Boxes reach 60 pixels past both bar edges and draw unclipped, so read-outs wider
            // than a narrow bar stay centred on it.
            CRect box(p.topLeft.x - 60, y, std::max(p.bottomRight.x, p.topLeft.x) + 60, y + kTextHeight);
            dc->DrawText(text, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
            y += rowStep;
        }
    }
    if (maskShown_) {
        CPen* previousPen = dc->SelectObject(&maskPen_);
        dc->Polyline(mask.data(), int(mask.size()));
        dc->SelectObject(previousPen);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
    dc->SelectObject(previousFont);
    dc->SetViewportOrg(viewportOrg.x, viewportOrg.y);
    dc->SetWindowOrg(windowOrg.x, windowOrg.y);
    dc->SetMapMode(mapMode);
}

// x is a trace point, matched against the ranges of the last drawn overlay. Where ranges overlap,
// the lowest-index channel wins. Taps act only while the mask is shown.
void ACP_Test::OnGraphClick(int x, int)
{
    if (!maskShown_)
        return;
    const int main = clickChannels_ >> 1;
    for (int i = 0; i < clickChannels_; ++i) {
        if (x < clickFirst_[size_t(i)] || x > clickLast_[size_t(i)])
            continue;
        if (i == main) {
            ShowMessage("", Text::kNotApplicable);
            return;
        }
        // Accepts 1 to 100 dB, offered from the current level. The lock is taken only to store the
        // result, not while the dialog is open.
        if (const auto level = KeyEntry::EnterUnsigned("Enter Positive mask value in dB", 1, 100, uint32_t(MaskLevel(i)))) {
            std::lock_guard lock(blockMutex_);
            maskLevel_[size_t(i)] = int(*level);
        }
        return;
    }
}

int ACP_Test::MaskLevel(int channel) const
{
    std::lock_guard lock(blockMutex_);
    return channel >= 0 && channel < kMaxChannels ? maskLevel_[size_t(channel)] : 0;
}

int ACP_Test::OnSoftKey3(std::string& caption)
{
    maskShown_ = !maskShown_;
    caption = GetSoftKey3Text();
    return 1;
}

std::string ACP_Test::GetSoftKey3Text() { return LoadUiString(Text::kSpectralMask) + (maskShown_ ? "\nOn" : "\nOff"); }

int ACP_Test::OnSoftKey11(std::string&)
{
    QueueSettingCommand(kMeasureKindCommand); // the instrument switches and echoes the kind
    return 0;
}

std::string ACP_Test::GetSoftKey11Text()
{
    return std::string("Meas mode:\n") + (RssiMode() ? "RSSI mode" : "Spectral mode");
}

int ACP_Test::OnSoftKey13(std::string& caption)
{
    const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectCounts), {"1", "3", "5", "7"});
    if (!choice || *choice < 0 || *choice > 3)
        return 0;
    // Choice index 0..3 maps to 1, 3, 5 or 7 channels, and picking the current count changes
    // nothing.
    const uint32_t code = 2 * uint32_t(*choice) + 1;
    if (code == packet_->SetupSetting(kChannelCount))
        return 0;
    packet_->SetSetupSetting(kChannelCount, code);
    // The count rule caps spacing and bandwidth for the new count and picks a new span.
    ApplyChannelSettings(kCountRule);
    caption = GetSoftKey13Text();
    return 3;
}

std::string ACP_Test::GetSoftKey13Text()
{
    return LoadUiString(Text::kChannelCounts) + FormatText("%u", unsigned(packet_->SetupSetting(kChannelCount)));
}

int ACP_Test::OnSoftKey9(std::string& caption)
{
    const uint32_t limit = ChannelCountSetting() == 1 ? kOneChannelLimitKhz : kManyChannelLimitKhz;
    const uint32_t spacing = packet_->SetupSetting(kSpacingKhz);
    NumKeyPad_Dlg keypad(NumKeyPadKind::Decimal, LoadUiString(Text::kChannelSpace) + " (MHz)", 0, 0, nullptr,
                         kMinKhz * 0.001, limit * 0.001, spacing * 0.001);
    if (keypad.DoModal() != IDOK)
        return 0;
    // The whole typed value is held to the limits, one below 1 MHz included.
    const uint64_t typed = uint64_t(keypad.m_integerPart) * 1000 + keypad.m_thousandths % 1000;
    // Typing 2.5 MHz gives 2 × 1000 + 500 = 2500 kHz. Typing 0.005 MHz gives 5, which is raised to
    // 10.
    const uint32_t khz = uint32_t(std::clamp<uint64_t>(typed, kMinKhz, limit));
    // Only a changed value re-applies the spacing rule, but the caption is refreshed either way.
    if (khz != spacing) {
        packet_->SetSetupSetting(kSpacingKhz, khz);
        ApplyChannelSettings(kSpacingRule);
    }
    caption = GetSoftKey9Text();
    return 3;
}

int ACP_Test::OnSoftKey10(std::string& caption)
{
    const uint32_t bandwidth = packet_->SetupSetting(kBandwidthKhz);
    NumKeyPad_Dlg keypad(NumKeyPadKind::Decimal, LoadUiString(Text::kChannelBw) + " (MHz)", 0, 0, nullptr,
                         kMinKhz * 0.001, kOneChannelLimitKhz * 0.001, bandwidth * 0.001);
    if (keypad.DoModal() != IDOK)
        return 0;
    const uint64_t typed = uint64_t(keypad.m_integerPart) * 1000 + keypad.m_thousandths % 1000;
    // Bandwidth is capped at 100 MHz whatever the channel count.
    const uint32_t khz = uint32_t(std::clamp<uint64_t>(typed, kMinKhz, kOneChannelLimitKhz));
    if (khz != bandwidth) {
        packet_->SetSetupSetting(kBandwidthKhz, khz);
        ApplyChannelSettings(kBandwidthRule);
    }
    caption = GetSoftKey10Text();
    return 3;
}

std::string ACP_Test::GetSoftKey9Text()
{
    // Shows kHz as MHz with three decimals, so 5000 gives 5.000 MHz.
    return LoadUiString(Text::kChannelSpace) + FormatText("%.3f MHz", packet_->SetupSetting(kSpacingKhz) / 1000.0);
}

std::string ACP_Test::GetSoftKey10Text()
{
    return LoadUiString(Text::kChannelBw) + FormatText("%.3f MHz", packet_->SetupSetting(kBandwidthKhz) / 1000.0);
}

TestBase* CreateAcpTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    auto* mode = new ACP_Test(mainWindow, packet, variant, debugLog);
    // The channel bars are drawn for the bright background.
    bool swapped = false;
    if (mainWindow && mainWindow->ColorScheme() == 0) {
        mainWindow->ToggleColorScheme();
        swapped = mainWindow->ColorScheme() == 1; // a window without schemes stays as it is
    }
    // Destroy reads this flag to toggle back, so it stays 0 when this call changed nothing.
    g_colorSchemeSwapped = swapped ? 1 : 0;
    // Normalises the stored setup, including a count read as 1, and chooses the span and RBW.
    mode->ApplyChannelSettings(ACP_Test::kCountRule);
    return mode;
}
