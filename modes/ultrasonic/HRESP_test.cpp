#include "modes/ultrasonic/HRESP_test.h"

#include <algorithm>
#include <bit>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/KeyEntryDialogs.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"

namespace {
namespace Text {
constexpr int kSpanRatio = 1350;      // "Span Ratio\n"
constexpr int kCalibrationState = 1806; // "Cal State\n"
constexpr int kStartOrCancel = 1810;
constexpr int kReadFromFlash = 1814;
constexpr int kSaveToFlash = 1818;
} // namespace Text

constexpr size_t kOwnSetupOffset = 224; // this mode's setup in the settings image
constexpr uint32_t kAveraging = 10;
enum CalibrationItem { kStartItem, kReadItem, kSaveItem };
} // namespace

std::optional<DeconvolutionRecord> DeconvolutionRecord::From(ResultWords result, uint8_t extraWords)
{
    if (extraWords < kWords || result.size() < kWords)
        return std::nullopt;
    DeconvolutionRecord r;
    const uint32_t word0 = result[0];
    r.state = uint8_t(word0 & 0xF);
    r.windowStart = (word0 >> 4) & 0x3FFF;
    r.windowLength = word0 >> 18;
    r.r = std::bit_cast<float>(result[1]);
    r.evm = std::bit_cast<float>(result[2]);
    for (size_t k = 0; k < r.levels.size(); ++k)
        r.levels[k] = int16_t(uint16_t(result[3 + k / 2] >> (16 * (k % 2))));
    return r;
}

HRESP_test::HRESP_test(MainWindowKeys* mainWindow, DspCommandPacket* packet, std::FILE* debugLog)
    : GRESP_test(mainWindow, packet, debugLog)
{
    DspCommandPacket& p = *packet_;
    p.WriteBytes(DspCommandPacket::kSetupOffset, g_defaultSettings.bytes.data() + kOwnSetupOffset,
                 ResponseSetup::kSize);
    SanitiseSetup();
    p.SetSetting(Settings::kAveragingCount, kAveraging);
    p.SetModeId(kModeId);
}

std::string HRESP_test::GetModeName() { return "DCL"; }

void HRESP_test::OnMeasurementStart()
{
    // A new run starts from what its own results say: the previous run's record, state
    // and reference trace (whose buffers were laid out anew) are not shown for it.
    {
        std::lock_guard lock(recordMutex_);
        lastResult_.reset();
    }
    calibrationState_ = 0;
    referenceBuilt_ = false;
    GRESP_test::OnMeasurementStart();
}

void HRESP_test::UpdateControlStates() { TestBase::UpdateControlStates(); }

std::string HRESP_test::GetResultText()
{
    std::lock_guard lock(recordMutex_);
    if (!lastResult_ || lastResult_->state != DeconvolutionRecord::kCalibrated)
        return {};
    return FormatText("R=%.4f, EVM=%.2f %%", double(lastResult_->r), double(lastResult_->evm) * 100.0);
}

std::string HRESP_test::GetSoftKey9Text()
{
    return LoadUiString(Text::kSpanRatio) + FormatText("%u %%", unsigned(packet_->Byte(ResponseSetup::kRelativeSpan)));
}

std::string HRESP_test::GetSoftKey13Text()
{
    return LoadUiString(Text::kCalibrationState) + FormatText("%u", unsigned(calibrationState_.load()));
}

bool HRESP_test::CheckResult(ResultWords result)
{
    const std::optional<DeconvolutionRecord> record = DeconvolutionRecord::From(result, extraWords_);
    if (!record)
        return true; // the trace is shown; there is nothing else to read
    {
        std::lock_guard lock(recordMutex_);
        lastResult_ = *record;
    }
    if (calibrationRestarted_.exchange(false))
        traceMode_ = kSingleTrace;
    const int levelOffset = topLevel_ * 100 + levelLow_;
    const bool geometryChanged = levelOffset != levelOffsetSeen_ || levelHigh_ != levelLimitSeen_;
    if (record->state == calibrationState_.load()) {
        // The levels of a result in the same state are not taken over, but a new level
        // scale moves the reference trace with the measured one.
        if (referenceBuilt_ && geometryChanged)
            BuildReferenceTrace();
        return true;
    }
    calibrationState_ = record->state;
    RefreshKey(119);
    traceMode_ = record->state == DeconvolutionRecord::kCalibrated ? kTwoTraces : kSingleTrace;
    if (!referenceBuilt_ || geometryChanged || record->levels != reference_) {
        reference_ = record->levels;
        referenceStart_ = record->windowStart;
        referenceEnd_ = record->windowStart + record->windowLength;
        BuildReferenceTrace();
    }
    return true;
}

void HRESP_test::BuildReferenceTrace()
{
    const size_t n = size_t(std::max(points_, 0));
    if (n == 0 || tracePoints_.size() < 2 * n)
        return;
    // The window's ends come from the DSP; they are only compared with the point index.
    for (size_t i = 0; i < n; ++i) {
        const int16_t v = i < referenceStart_ ? reference_[0] : i > referenceEnd_ ? reference_[2] : reference_[1];
        tracePoints_[n + i].y = LevelCoordinate(v);
    }
    levelOffsetSeen_ = topLevel_ * 100 + levelLow_;
    levelLimitSeen_ = levelHigh_;
    referenceBuilt_ = true;
    ++referenceBuilds_;
    if (mainWindow_)
        mainWindow_->SetStatusText(FormatText("tm: %u", unsigned(GetTickCount())));
}

// Key 115.
int HRESP_test::OnSoftKey9(std::string& caption)
{
    using namespace ResponseSetup;
    const uint32_t current = packet_->Byte(kRelativeSpan);
    const std::optional<uint32_t> typed =
        KeyEntry::EnterUnsigned("Enter Relative Span [10,90]:", kMinRelativeSpan, kMaxRelativeSpan, current);
    if (!typed || *typed == current)
        return 0;
    packet_->SetByte(kRelativeSpan, uint8_t(*typed));
    caption = GetSoftKey9Text();
    return 3;
}

std::vector<std::string> HRESP_test::CalibrationItems() const
{
    std::vector<std::string> items = {LoadUiString(Text::kStartOrCancel), LoadUiString(Text::kReadFromFlash)};
    // Only a calibration in force can be saved.
    if (calibrationState_.load() == DeconvolutionRecord::kCalibrated)
        items.push_back(LoadUiString(Text::kSaveToFlash));
    return items;
}

// Key 119.
int HRESP_test::OnSoftKey13(std::string&)
{
    const std::vector<std::string> items = CalibrationItems();
    const std::optional<int> choice = KeyEntry::Choose(KeyEntry::MakeASelectionTitle(), items);
    if (!choice || *choice < 0 || size_t(*choice) >= items.size())
        return 0;
    switch (*choice) {
    case kStartItem: {
        // The figures of the old calibration go at once; the next result shows the
        // single trace again.
        std::lock_guard lock(recordMutex_);
        lastResult_.reset();
        calibrationRestarted_ = true;
        RequestAction(kStartOrCancel);
        break;
    }
    case kReadItem: RequestAction(kReadFromFlash); break;
    case kSaveItem: RequestAction(kSaveToFlash); break;
    default: break;
    }
    return 0;
}

TestBase* CreateHrespTest(MainWindowKeys* mainWindow, DspCommandPacket* packet, uint8_t, std::FILE* debugLog)
{
    return new HRESP_test(mainWindow, packet, debugLog);
}
