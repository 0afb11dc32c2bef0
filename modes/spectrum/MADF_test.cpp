#include "modes/spectrum/MADF_test.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "modes/spectrum/SpanSelection.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kBandPercent = 1558;  // "BW percent"
constexpr int kDetectorMode = 1719; // "Det Mode\n"
constexpr int kIntegrated = 1723;   // "Integrated pwr"
constexpr int kPeak = 1727;         // "Peak pwr"
constexpr int kAntennas = 1878;     // "Antennas:"
constexpr int kStatus = 2387;
} // namespace Text

// The mode's slot of the settings image.
constexpr size_t kSetupStoreOffset = 392;
constexpr size_t kSetupStoreSize = 20;
constexpr int kSecondGraphShare = 50;
constexpr int kAntennasKey = 119;
// Choosing the current span again toggles the half-band mode for every span index but 0.
constexpr uint32_t kSpanToggleMask = 15;
// Spoke i lies i x pi/8 clockwise from north.
constexpr float kSpokeStep = 0.3926991f;
constexpr COLORREF kBandBarColour = 0xFF0000; // blue
// Room between a spoke's end and its label.
constexpr int kLabelGap = 2;

uint16_t Low16(uint32_t w) { return uint16_t(w & 0xFFFFu); }
uint16_t High16(uint32_t w) { return uint16_t(w >> 16); }

// A box of the given size, moved as little as needed to lie inside `area`.
CRect BoxInside(int centreX, int centreY, int width, int height, const CRect& area)
{
    int left = centreX - width / 2, top = centreY - height / 2;
    left = std::max(int(area.left), std::min(left, int(area.right) - width));
    top = std::max(int(area.top), std::min(top, int(area.bottom) - height));
    return CRect(left, top, left + width, top + height);
}
} // namespace

MADF_test::MADF_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : SPANA_Test(mainWindow, packet, variant, debugLog)
{
    spokes_ = {};
    packet_->SetModeId(kModeId);
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kSetupStoreOffset,
                        kSetupStoreSize);
    // The instrument says how many antennas it switches; a count outside what the field
    // means (none, or more than 16) is taken as the nearest it can be.
    const uint32_t reported =
        (uint32_t(g_deviceInfo.Get().bytes[DeviceInfoBlock::kDirectionAntennasOffset]) << 24 &
         DirectionSetup::kAntennas.Mask()) >> DirectionSetup::kAntennas.shift;
    packet_->SetSetupSetting(DirectionSetup::kAntennas, std::clamp(reported, kMinAntennas, kMaxAntennas));
    packet_->SetSetupSetting(SpectrumSetup::kModDetOn, 0);
    // A stored band the key could not have entered is taken as the nearest it could.
    packet_->SetSetupSetting(DirectionSetup::kBandPercent,
                             std::clamp(packet_->SetupSetting(DirectionSetup::kBandPercent), kMinBandPercent,
                                        kMaxBandPercent));
    directionCount_ = kDirections;
    cosine_.assign(directionCount_, 0.0f);
    sine_.assign(directionCount_, 0.0f);
    const float step = float(2.0 * std::numbers::pi / kDirections);
    float angle = 0.0f;
    for (size_t j = 0; j < directionCount_; ++j, angle += step) {
        cosine_[j] = float(std::cos(double(angle)) * (1.0 / kDirections));
        sine_[j] = float(std::sin(double(angle)) * (1.0 / kDirections));
    }
    polar_.assign(kPolygonPoints, POINT{});
    verticalDragEnabled_ = true;
    levelUnitState_ = 0; // dBm only
    RecomputeLevelScale();
}

std::string MADF_test::GetModeName() { return "MADF"; }

int MADF_test::GetSecondGraphShare() { return kSecondGraphShare; }

std::string MADF_test::GetStatusText() { return LoadUiString(Text::kStatus); }

void MADF_test::UpdateControlStates()
{
    TestBase::UpdateControlStates();
    if (mainWindow_)
        mainWindow_->EnableKey(kAntennasKey, false);
}

void MADF_test::OnMeasurementStart()
{
    // The block of the previous run means nothing to this one.
    {
        std::lock_guard lock(blockMutex_);
        block_ = DirectionBlock{};
    }
    hasPolygon_ = false;
    SPANA_Test::OnMeasurementStart();
}

bool MADF_test::ReadDirectionBlock(ResultWords words, DirectionBlock& block)
{
    if (words.size() < DirectionBlock::kWords)
        return false;
    block.bandStart = Low16(words[0]);
    block.bandCount = High16(words[0]);
    block.integratedLevel = int16_t(Low16(words[1]));
    block.peakLevel = int16_t(High16(words[1]));
    block.direction = int16_t(Low16(words[2]));
    for (size_t j = 0; j < block.magnitude.size(); ++j)
        block.magnitude[j] = uint8_t(words[3 + j / 4] >> (8 * (j % 4)));
    return true;
}

bool MADF_test::CheckResult(ResultWords result)
{
    // A run whose results carry fewer extra words has no block in them: the words there
    // are the trace's levels.
    DirectionBlock block;
    if (extraWords_ >= DirectionBlock::kWords && ReadDirectionBlock(result, block)) {
        std::lock_guard lock(blockMutex_);
        block_ = block;
    }
    return true;
}

MADF_test::DirectionBlock MADF_test::LastBlock() const
{
    std::lock_guard lock(blockMutex_);
    return block_;
}

ResultUse MADF_test::ProcessTrace(ResultWords result)
{
    const ResultUse use = SPANA_Test::ProcessTrace(result);
    if (use == ResultUse::kDrawn)
        BuildPolygon();
    return use;
}

void MADF_test::BuildPolygon()
{
    if (points_ < 1 || tracePoints_.empty() || polar_.size() != size_t(kPolygonPoints))
        return;
    // Centred on the trace's middle column, as wide as the trace at full magnitude and as
    // high as the second graph, whose top is the origin of the level coordinates.
    const int halfWidth = (points_ - 1) / 2;
    const int areaTop = levelOffset1_;
    const int halfHeight = (levelLow_ - levelOffset1_ + 1) / 2;
    const int x0 = tracePoints_[0].x;
    for (size_t j = 0; j < size_t(kDirections); ++j) {
        const float r = float(block_.magnitude[j]);
        polar_[j].x = x0 + halfWidth + int(std::trunc(r * sine_[j] * float(halfWidth) + 0.5f));
        polar_[j].y = areaTop + halfHeight - int(std::trunc(r * cosine_[j] * float(halfHeight) + 0.5f));
    }
    polar_[kDirections] = polar_[0];
    hasPolygon_ = true;
}

void MADF_test::DrawTraces(CDC* dc, CPen* const* pens, int)
{
    // The first two pens whatever the trace colour: the spectrum stays green over the blue
    // band bar in both schemes, and the pattern stands out from the rose.
    SPANA_Test::DrawTraces(dc, pens, 0);
    if (!hasPolygon_)
        return;
    CPen* previous = dc->SelectObject(pens[1]);
    dc->Polyline(polar_.data(), kPolygonPoints);
    dc->SelectObject(previous);
}

CRect MADF_test::BandBar() const
{
    if (points_ < 1 || tracePoints_.size() < size_t(points_))
        return CRect();
    // The band's ends come from the instrument: both are kept on the trace.
    const DirectionBlock block = LastBlock();
    const size_t last = size_t(points_) - 1;
    const size_t first = std::min<size_t>(block.bandStart, last);
    const size_t end = std::min<size_t>(size_t(block.bandStart) + block.bandCount, last);
    const int level = packet_->SetupSetting(DirectionSetup::kPeakDetector) ? block.peakLevel : block.integratedLevel;
    return CRect(tracePoints_[first].x, PowerCoordinate(level), tracePoints_[end].x, levelHigh_);
}

void MADF_test::DrawOverlay(CDC* dc)
{
    const CRect bar = BandBar();
    if (bar.IsRectEmpty())
        return;
    dc->FillSolidRect(bar, kBandBarColour);
}

std::pair<std::string, std::string> MADF_test::SpokeLabels(int spoke)
{
    if (spoke == 0)
        return {"N", "S"};
    if (spoke == 4)
        return {"E", "W"};
    if (spoke % 2 == 0) {
        const int degrees = spoke / 2 * 45;
        return {FormatText("%d", degrees), FormatText("%d", degrees + 180)};
    }
    const double degrees = spoke * 22.5;
    return {FormatText("%.1f", degrees), FormatText("%.1f", degrees + 180.0)};
}

void MADF_test::DrawGraticule(CDC* dc, CPen* pen, CPen* secondPen)
{
    TestBase::DrawGraticule(dc, pen, secondPen);
    if (!HasSecondGraph())
        return;
    const int left = secondGraph_.left, top = secondGraph_.top, right = secondGraph_.right,
              bottom = secondGraph_.bottom;
    // The rose is filled with the window's background (the scheme's colour, which the
    // window's fill of its background leaves in the context) and drawn with the second
    // graph's grid pen.
    CBrush fill(dc->GetBkColor());
    CBrush* previousBrush = dc->SelectObject(&fill);
    CPen* previousPen = dc->SelectObject(secondPen);
    dc->Ellipse(left, top, right, bottom);
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int rx = (right - left) / 4, ry = (bottom - top) / 4;
    dc->Ellipse(cx - rx, cy - ry, cx + rx, cy + ry);

    labelBoxWidth_ = (right - left) / 16;
    labelBoxHeight_ = ((bottom - top) / 4) / 4;
    const int ex = 2 * ((right - left) / 4), ey = 2 * ((bottom - top) / 4);
    float g = 0.0f;
    std::array<float, kSpokes> angles{};
    for (int i = 0; i < kSpokes; ++i, g += kSpokeStep) {
        angles[size_t(i)] = g;
        const double s = std::sin(double(g)), c = std::cos(double(g));
        const int m = int(std::trunc(s * ex + 0.5)), t = int(std::trunc(c * ey + 0.5));
        dc->MoveTo(cx + m, cy - t);
        dc->LineTo(cx - m, cy + t);
        const int m2 = int(std::trunc(c * ex + 0.5)), t2 = int(std::trunc(s * ey + 0.5));
        dc->MoveTo(cx + m2, cy + t2);
        dc->LineTo(cx - m2, cy - t2);
        spokes_[size_t(i)] = {cx + m, cy - t, cx - m, cy + t};
    }
    dc->SelectObject(previousPen);
    dc->SelectObject(previousBrush);

    // Each label just beyond its spoke's end, kept inside the second graph.
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF previousColour = dc->GetTextColor();
    for (int i = 0; i < kSpokes; ++i) {
        const auto& spoke = spokes_[size_t(i)];
        const double s = std::sin(double(angles[size_t(i)])), c = std::cos(double(angles[size_t(i)]));
        const int dx = int(std::lround(s * (labelBoxWidth_ / 2 + kLabelGap)));
        const int dy = int(std::lround(-c * (labelBoxHeight_ / 2 + kLabelGap)));
        labelBoxes_[size_t(2 * i)] =
            BoxInside(spoke[0] + dx, spoke[1] + dy, labelBoxWidth_, labelBoxHeight_, secondGraph_);
        labelBoxes_[size_t(2 * i + 1)] =
            BoxInside(spoke[2] - dx, spoke[3] - dy, labelBoxWidth_, labelBoxHeight_, secondGraph_);
        dc->SetTextColor(i % 4 == 0 ? g_drawColors.labelText : g_drawColors.trace[2]);
        const auto [first, second] = SpokeLabels(i);
        CRect box = labelBoxes_[size_t(2 * i)];
        dc->DrawText(first, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        box = labelBoxes_[size_t(2 * i + 1)];
        dc->DrawText(second, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SetTextColor(previousColour);
    dc->SetBkMode(previousMode);
}

std::string MADF_test::GetResultText() { return FormatText("Direction: %d", int(LastBlock().direction)); }

int MADF_test::OnSoftKey9(std::string& caption)
{
    uint32_t spanWord = packet_->U32(DspCommandPacket::kSetupOffset);
    const int result = SelectBandwidthMHz(spanWord, kSpanToggleMask);
    if (result == 3) {
        packet_->SetU32(DspCommandPacket::kSetupOffset, spanWord);
        caption.clear(); // the restart names the new span
    }
    return result;
}

std::string MADF_test::GetSoftKey11Text()
{
    return LoadUiString(Text::kBandPercent) + FormatText("\n%u", packet_->SetupSetting(DirectionSetup::kBandPercent));
}

int MADF_test::OnSoftKey11(std::string& caption)
{
    const uint32_t current = packet_->SetupSetting(DirectionSetup::kBandPercent);
    const auto value =
        KeyEntry::EnterUnsigned(LoadUiString(Text::kBandPercent), kMinBandPercent, kMaxBandPercent, current);
    if (!value || *value == current)
        return 0;
    packet_->SetSetupSetting(DirectionSetup::kBandPercent, *value);
    QueueSettingCommand(CommandCode::kApplySetup);
    caption = GetSoftKey11Text();
    return 1;
}

std::string MADF_test::GetSoftKey12Text()
{
    return LoadUiString(Text::kDetectorMode) +
           LoadUiString(packet_->SetupSetting(DirectionSetup::kPeakDetector) ? Text::kPeak : Text::kIntegrated);
}

int MADF_test::OnSoftKey12(std::string& caption)
{
    packet_->SetSetupSetting(DirectionSetup::kPeakDetector, packet_->SetupSetting(DirectionSetup::kPeakDetector) ^ 1u);
    caption = GetSoftKey12Text();
    QueueSettingCommand(CommandCode::kApplySetup);
    return 1;
}

std::string MADF_test::GetSoftKey13Text()
{
    return LoadUiString(Text::kAntennas) + FormatText("\n%u", packet_->SetupSetting(DirectionSetup::kAntennas));
}

int MADF_test::OnSoftKey13(std::string& caption)
{
    const uint32_t current = packet_->SetupSetting(DirectionSetup::kAntennas);
    const auto value = KeyEntry::EnterUnsigned(LoadUiString(Text::kAntennas), kMinAntennas, kMaxAntennas, current);
    if (!value || *value == current)
        return 0;
    packet_->SetSetupSetting(DirectionSetup::kAntennas, *value);
    QueueSettingCommand(CommandCode::kApplySetup);
    caption = GetSoftKey13Text();
    return 1;
}

TestBase* CreateMadfTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new MADF_test(mainWindow, packet, variant, debugLog);
}
