#include "modes/spectrum/DPX_cont.h"

#include <algorithm>
#include <cmath>

#include "core/DefaultSettingsImage.h"
#include "platform/gui/DeviceContext.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/SpectrumSetupFields.h"
#include "core/TextFormat.h"
#include "modes/spectrum/PointRatio.h"
#include "modes/spectrum/SpanSelection.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kSelectRbw = 1414;
constexpr int kColourScale = 1498;  // "Color Scale: "
constexpr int kPeakEnvelope = 1659; // "Peak Envelope\n"
constexpr int kPersistence = 1754;  // "Persistence: "
constexpr int kTitleDbm = 2150;
constexpr int kTitleLinear = 2154;
constexpr int kTitleDbuvPerM = 2158;
} // namespace Text

// The setup's graph width in points, and the instrument's RBW base and divisor.
constexpr SettingsField kGraphWidthPoints{1, 0, 11};
constexpr SettingsField kRbwDivisor{1, 11, 10};
constexpr SettingsField kRbwBaseKhz{1, 21, 10};
constexpr SettingsField kImageCommandWanted{3, 0, 1};
constexpr uint32_t kMaxGraphWidthPoints = 2047;
// Traces per result the image takes; more would be a result far beyond any graph.
constexpr int kMaxDensityTraces = 1024;
constexpr int kRbwChoices = 4;
// The span list of this family: one extra choice, the three smallest spans disabled.
constexpr int kSpanExtraChoices = 1, kSpanDisabledSmall = 3;
} // namespace

DPX_cont::DPX_cont(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
    : SPANA_Test(mainWindow, packet, variant, debugLog)
{
    packet_->SetSetting(Settings::kAveragingCount, 1);
    packet_->SetModeId(kModeId);
    packet_->WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kSetupSourceOffset,
                        kSetupBytes);
}

DPX_cont::~DPX_cont() = default;

void DPX_cont::ResumeOwnSetup(uint8_t modeId)
{
    const std::vector<uint8_t> own = StoredModeSettings(variant_, modeId);
    if (own.size() >= kSetupBytes && std::any_of(own.begin(), own.end(), [](uint8_t b) { return b != 0; }))
        packet_->WriteBytes(DspCommandPacket::kSetupOffset, own.data(), kSetupBytes);
}

void DPX_cont::Destroy() { SPANA_Test::Destroy(); }

std::string DPX_cont::GetModeName() { return "DPXC"; }

bool DPX_cont::UsesBitmapDisplay() { return true; }

int DPX_cont::DisplayMode() const { return int(packet_->Setting(Settings::kDisplayMode)); }

bool DPX_cont::PeakHold() const
{
    std::lock_guard lock(bitmapMutex_);
    return bitmap_ && bitmap_->m_peakHold != 0;
}

void DPX_cont::RefreshInputs()
{
    inputs_.background = g_pixelBackground.load();
    inputs_.trace = g_pixelTrace.load();
    inputs_.referenceLevel = g_referenceLevel.load();
    inputs_.divisions = int8_t(std::clamp(g_graticule.verticalDivisions, 1, 127));
    inputs_.dbPerDivision = std::max<uint8_t>(1, g_levelScale.load());
}

int DPX_cont::ApplySettingsEcho(const CommonSettingsBlock& echo)
{
    if (echo.Get(Settings::kDisplayMode) != packet_->Setting(Settings::kDisplayMode))
        RequestReset(); // the paint resets with the display mode the echo brings
    return SPANA_Test::ApplySettingsEcho(echo);
}

void DPX_cont::DrawBitmap(CDC* dc)
{
    std::lock_guard lock(bitmapMutex_);
    if (!bitmap_)
        return;
    if (resetRequests_.exchange(0) != 0) {
        RefreshInputs();
        bitmap_->Reset(persistence_, colourScale_, DisplayMode(), inputs_.dbPerDivision);
    }
    BlitImage(dc);
}

bool DPX_cont::BlitImage(CDC* dc)
{
    // The mark is taken with the image drawn, under the bitmap's own lock: the work thread
    // may be finishing the next block meanwhile.
    return bitmap_->WithPixelsTakingMark([&](const uint16_t* pixels, const BITMAPINFOHEADER& header) {
        dc->SetDIBitsToDevice(mainGraph_.left, mainGraph_.top, int(header.biWidth), int(header.biHeight), pixels,
                              header, DIB_RGB_COLORS);
    });
}

void DPX_cont::UpdateControlStates()
{
    SPANA_Test::UpdateControlStates();
    mainWindow_->EnableKey(121, false); // no markers on a density image
    mainWindow_->EnableKey(122, false);
}

void DPX_cont::SetGraphArea(const CRect& main, const CRect& second, int divisionPixelsX, int divisionPixelsY,
                            int levelOffset1, int levelOffset2, int levelDivisor)
{
    SPANA_Test::SetGraphArea(main, second, divisionPixelsX, divisionPixelsY, levelOffset1, levelOffset2,
                             levelDivisor);
    RefreshInputs();
    auto bitmap = std::make_unique<DensityBitmap>(inputs_);
    const bool ok = bitmap->Init(main.Width(), main.Height(), persistence_, colourScale_, DisplayMode(),
                                 BitmapKind(), InitialPeakHold() ? 1 : 0);
    std::lock_guard lock(bitmapMutex_);
    bitmap_ = ok ? std::move(bitmap) : nullptr;
    RebuildResample();
}

void DPX_cont::OnGraphClick(int, int) { RequestReset(); }

// The block number, end flag and reset count are bytes 0-2 of the result's extra word; a
// result that announced none starts with its level window instead.
bool DPX_cont::HasStatusWord(ResultWords result) const { return extraWords_ >= 1 && !result.empty(); }

bool DPX_cont::CheckResult(ResultWords result)
{
    if (HasStatusWord(result))
        resetRequests_.fetch_add(int32_t((result[0] >> 16) & 0xFF));
    return true;
}

ResultUse DPX_cont::ProcessTrace(ResultWords result)
{
    const int16_t* decoded = DecodeTrace(result);
    if (decoded == nullptr)
        return ResultUse::kRefused;
    const uint32_t status = HasStatusWord(result) ? result[0] : 0;
    bool image = false;
    {
        std::lock_guard lock(bitmapMutex_);
        if (!bitmap_)
            return ResultUse::kTaken; // a whole trace, with no image to add it to
        // A scheme chosen meanwhile: the next paint starts the picture anew on its
        // background, since the pixels drawn so far keep the old one.
        if (g_pixelBackground.load() != inputs_.background.load())
            RequestReset();
        RefreshInputs();
        image = bitmap_->AddTraces(decoded, points_, traces_, uint8_t(status), uint8_t(status >> 8));
    }
    if (image && OwnSettings().Get(kImageCommandWanted) != 0)
        QueueSettingCommand(kEndOfImageCommand);
    // The image fills over several results (64 traces, or a whole block): the traces of
    // one that ends none are taken all the same.
    return image ? ResultUse::kDrawn : ResultUse::kTaken;
}

int DPX_cont::AllocTraceBuffers(int points, int traces, int x0, int offset)
{
    // The base's bookkeeping, for any number of traces per result: they are added to the
    // image, never drawn as polylines.
    decoded_.clear();
    tracePoints_.clear();
    holdMaximum_.clear();
    holdMinimum_.clear();
    std::lock_guard lock(bitmapMutex_);
    points_ = traces_ = 0;
    if (points < 1 || points > kMaxPoints || traces < 1 || traces > kMaxDensityTraces || offset < 0)
        return -1;
    points_ = points;
    traces_ = traces;
    x0_ = x0;
    pointOffset_ = offset;
    decimationStep_ = (points - 1) / std::max(1, g_graticule.horizontalDivisions);
    decoded_.assign(size_t(points) * size_t(traces), 0);
    const int extent = offset + points - 1;
    traceExtentX_ = extent;
    RebuildResample();
    return extent;
}

// Under the bitmap lock: the interpolation of a run's points onto the image's columns.
void DPX_cont::RebuildResample()
{
    if (!bitmap_)
        return;
    const int64_t P = points_, C = bitmap_->m_columns;
    if (P * C == 0 || P >= C)
        return; // no table: traces as wide as the image are scaled directly
    int64_t p = P - 1, c = C - 1;
    if (p > 0 && c > 0)
        if (const auto ratio = PointRatio::Reduced(uint64_t(p), uint64_t(c))) {
            p = ratio->numerator;
            c = ratio->denominator;
        }
    if (c == 0)
        return;
    const int64_t m = (c + std::max(p, c) + (C - 1) * p - 1) / c;
    ResampleSpec resample;
    resample.step = int32_t(p);
    resample.period = int32_t(c);
    resample.outputCount = uint32_t(C);
    resample.inputCount = int32_t(P);
    resample.startOffset = int32_t((m - P) >> 1);
    resample.gain = 1.0f / float(c);
    bitmap_->SetResampleSpec(resample);
}

int DPX_cont::OnSoftKey1(std::string& caption)
{
    const int result = SPANA_Test::OnSoftKey1(caption);
    if (result != 0)
        OnLevelScaleChanged();
    return result;
}

int DPX_cont::OnSoftKey2(std::string& caption)
{
    const int result = SPANA_Test::OnSoftKey2(caption);
    if (result != 0)
        RequestReset();
    return result;
}

int DPX_cont::OnSoftKey3(std::string& caption)
{
    const int result = SPANA_Test::OnSoftKey3(caption);
    if (result != 0)
        RequestReset();
    return result;
}

int DPX_cont::OnSoftKey4(std::string& caption)
{
    const int result = SPANA_Test::OnSoftKey4(caption);
    if (result != 0)
        RequestReset();
    return result;
}

int DPX_cont::OnSoftKey5(std::string& caption)
{
    const int result = SPANA_Test::OnSoftKey5(caption);
    if (result != 0)
        RequestReset();
    return result;
}

int DPX_cont::OnSoftKey11(std::string& caption)
{
    const auto value = KeyEntry::EnterUnsigned("Enter Color Scale", 1, 9, colourScale_);
    if (!value || *value == colourScale_)
        return 0;
    colourScale_ = uint8_t(*value);
    caption = GetSoftKey11Text();
    RequestReset();
    return 1;
}

std::string DPX_cont::GetSoftKey11Text() { return LoadUiString(Text::kColourScale) + FormatText("%u", colourScale_); }

std::string DPX_cont::GetSoftKey12Text() { return LoadUiString(Text::kPeakEnvelope) + (PeakHold() ? "ON" : "Off"); }

std::string DPX_cont::GetSoftKey13Text() { return LoadUiString(Text::kPersistence) + FormatText("%d", int(persistence_.load())); }

int DPX_cont::OnSoftKey12(std::string& caption)
{
    {
        std::lock_guard lock(bitmapMutex_);
        if (bitmap_)
            bitmap_->m_peakHold = bitmap_->m_peakHold ? 0 : 1;
    }
    caption = GetSoftKey12Text();
    return 1;
}

int DPX_cont::OnSoftKey13(std::string& caption)
{
    const auto value = KeyEntry::EnterUnsigned("Enter persistency number: ", 1, 9, persistence_);
    if (!value)
        return 0;
    persistence_ = uint8_t(*value);
    caption = GetSoftKey13Text();
    RequestReset();
    return 1;
}

bool DPX_cont::UpdateStartFrequency(uint32_t centreKhz)
{
    RequestReset();
    return SPANA_Test::UpdateStartFrequency(centreKhz);
}

std::string DPX_cont::GetStatusText()
{
    if (packet_->Setting(Settings::kDisplayMode) != 0)
        return LoadUiString(Text::kTitleLinear);
    return LoadUiString(levelUnitState_ == 2 ? Text::kTitleDbuvPerM : Text::kTitleDbm);
}

int DPX_cont::OnSoftKey9(std::string&)
{
    return SelectSpan(*packet_, mainWindow_, kSpanExtraChoices, kSpanDisabledSmall);
}

std::vector<std::string> DPX_cont::DpxRbwItems() const
{
    const uint32_t base = packet_->SetupSetting(kRbwBaseKhz);
    const uint32_t divisor = packet_->SetupSetting(kRbwDivisor);
    const uint32_t exponent = packet_->SetupSetting(SpectrumSetup::kFastRbwExponent);
    std::vector<std::string> items;
    for (int i = 0; i < kRbwChoices; ++i) {
        if (divisor == 0)
            items.push_back(LoadUiString(StringId::NotAvailable));
        else
            items.push_back(
                FormatText("%.4f kHz", base * 1000.0 / (divisor * std::ldexp(1.0, int(exponent) + i))));
    }
    return items;
}

int DPX_cont::OnSoftKey10(std::string&)
{
    const auto choice = KeyEntry::Choose(LoadUiString(Text::kSelectRbw), DpxRbwItems());
    if (!choice)
        return 0;
    const uint32_t code = uint32_t(2 * *choice + 1);
    if (code == packet_->SetupSetting(SpectrumSetup::kRbwCode))
        return 0;
    packet_->SetSetupSetting(SpectrumSetup::kRbwCode, code);
    return 3;
}

void DPX_cont::OnLevelScaleChanged() { RequestReset(); }

void DPX_cont::OnGraphWidth(int width)
{
    packet_->SetSetupSetting(kGraphWidthPoints, uint32_t(std::clamp<int>(width, 0, kMaxGraphWidthPoints)));
}

TestBase* CreateDpxCont(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t variant, std::FILE* debugLog)
{
    return new DPX_cont(mainWindow, packet, variant, debugLog);
}
