// How the analyser shows its traces: the trace mode the instrument computes (key 117),
// the saved reference trace and the spectral mask laid over the live trace (key 118),
// and the trace log.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/OutputFolder.h"
#include "app/StoredFiles.h"
#include "core/CommandCode.h"
#include "core/DefaultSettingsImage.h"
#include "core/DisplayState.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/TextFormat.h"
#include "modes/spectrum/MaskFile.h"
#include "modes/spectrum/SPANA_Test.h"
#include "platform/AppendRows.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/ShowMessage.h"

namespace {
namespace Text {
constexpr int kTraceMode = 1450; // "Trace Mode\n"
constexpr int kTraceModeItems[] = {1454, 1458, 1462, 1466};
constexpr int kSaveRecallTrace = 1703;
constexpr int kLoggingWriteError = 3576; // "Logging stopped: file write error"
} // namespace Text

// Packet bytes of the trace mode the instrument computes.
constexpr size_t kTraceModeOffset = 140;
constexpr size_t kDetectorOffset = 141;
constexpr size_t kTraceModeAveragingOffset = 142; // u16
constexpr uint8_t kPeakDetector = 3;
constexpr uint8_t kPositivePeak = 2; // the peak trace modes: 2 positive, 3 negative

// Items of the key-118 menu.
enum SavedTraceItem { kSaveForRecall, kRecall, kUndoRecall, kSaveToFile, kMaskItem, kSavedTraceItems };

constexpr int kRecordReplayKey = 127;
constexpr uint32_t kTraceLogEvery = 256;
} // namespace

std::string SPANA_Test::GetSoftKey11Text()
{
    static const char* const names[] = {"Single Trace", "3-trace",   "Positive Peak", "Negative Peak",
                                        "Mask Trigger", "Edit Mask", "3-trace"};
    const char* name = traceMode_ < std::size(names) ? names[traceMode_] : "";
    return LoadUiString(Text::kTraceMode) + UiText(name);
}

int SPANA_Test::OnSoftKey11(std::string& caption)
{
    std::string items[4];
    for (int i = 0; i < 4; ++i)
        items[i] = LoadUiString(Text::kTraceModeItems[i]);
    int choice = -1;
    const int preselection = traceMode_ < 4 ? -(traceMode_ + 1) : 0;
    Multi_SelectionDlg dialog(4, items, &choice, UiText("Make a choice"), nullptr, nullptr, kSelection10Keys, 0, preselection);
    if (dialog.DoModal() != IDOK || choice < 0 || choice >= 4 || choice == traceMode_)
        return 0;

    const uint8_t m = uint8_t(choice);
    traceMode_ = m;
    packet_->SetByte(kTraceModeOffset, m);
    shownTrace_ = 0;
    if (m == kSingleTrace) {
        packet_->SetU16(kTraceModeAveragingOffset, g_defaultSettings.U16(DefaultSettingsImage::kAveragingOffset));
        packet_->SetByte(kDetectorOffset, 0);
    } else if (m == kMaxMinHold) {
        packet_->SetU16(kTraceModeAveragingOffset, 1);
        packet_->SetByte(kDetectorOffset, 0);
        shownTrace_ = 1; // the markers read the maximum
    } else {
        packet_->SetU16(kTraceModeAveragingOffset, 1);
        packet_->SetByte(kDetectorOffset, kPeakDetector);
    }
    packet_->QueueCommand(CommandCode::kTraceMode, 0);
    RefreshKey(111);
    g_redrawRequest = kRedrawAfterDrag;
    if (mainWindow_) {
        mainWindow_->EnableKey(111, m < kPositivePeak);
        mainWindow_->EnableKey(118, m == kSingleTrace);
    }
    caption = GetSoftKey11Text();
    return 1;
}

std::string SPANA_Test::GetSoftKey12Text()
{
    const bool maskOn = traceMode_ == kTwoTraces && maskPointCount_.load() > 0;
    return LoadUiString(Text::kSaveRecallTrace) + UiText(maskOn ? "\nMask ON" : "\nMask OFF");
}

void SPANA_Test::UndoTraceRecall()
{
    if (traceMode_ != kTwoTraces)
        return;
    traceMode_ = kSingleTrace;
    if (mainWindow_)
        mainWindow_->ShowOutcome(UiText("Trace recall undone"), Outcome::kDone);
}

int SPANA_Test::OnSoftKey12(std::string& caption)
{
    // A mask kept from before a restart is not shown: the item then loads one anew.
    const bool maskLoaded = maskPointCount_.load() > 0 && traceMode_ == kTwoTraces;
    const std::string items[kSavedTraceItems] = {UiText("Save trace for later recall"), UiText("Recall trace"), UiText("Undo trace recall"),
                                                 UiText("Save Trace and setting to file"),
                                                 UiText(maskLoaded ? "Turn mask OFF" : "Turn mask ON")};
    // Whether a saved trace fits the current settings is known only by recalling it,
    // which lays it over trace 1; the operator may still choose otherwise, so trace 1
    // is kept to be put back.
    uint16_t enabled[1] = {0};
    std::vector<POINT> keptTrace1;
    if (traceMode_ == kTwoTraces) {
        enabled[0] = uint16_t(1u << (maskLoaded ? kMaskItem : kUndoRecall));
    } else {
        enabled[0] = uint16_t((1u << kSaveForRecall) | (1u << kMaskItem));
        if (points_ > 0 && tracePoints_.size() >= 2 * size_t(points_))
            keptTrace1.assign(tracePoints_.begin() + points_, tracePoints_.begin() + 2 * points_);
        if (RecallTrace())
            enabled[0] = uint16_t(enabled[0] | (1u << kRecall));
    }
    int choice = -1;
    Multi_SelectionDlg dialog(kSavedTraceItems, items, &choice, LoadUiString(StringId::MakeASelection), nullptr,
                              enabled, kSelection10Keys, 0, 0);
    const bool chosen = dialog.DoModal() == IDOK && choice >= 0 && choice < kSavedTraceItems &&
                        (enabled[0] >> choice & 1u) != 0;
    if (!keptTrace1.empty() && !(chosen && choice == kRecall) && tracePoints_.size() >= 2 * keptTrace1.size())
        std::copy(keptTrace1.begin(), keptTrace1.end(), tracePoints_.begin() + points_);

    horizontalDragEnabled_ = verticalDragEnabled_ = true;
    int result = 0;
    if (chosen) {
        switch (choice) {
        case kSaveForRecall:
            RequestTraceSave();
            UndoTraceRecall();
            break;
        case kRecall:
            traceMode_ = kTwoTraces;
            if (mainWindow_)
                mainWindow_->ShowOutcome(UiText("Trace recalled"), Outcome::kDone);
            horizontalDragEnabled_ = verticalDragEnabled_ = false;
            break;
        case kUndoRecall:
            UndoTraceRecall();
            break;
        case kMaskItem:
            if (traceMode_ == kTwoTraces) {
                maskPointCount_ = 0;
                mask_.store(nullptr);
                traceMode_ = kSingleTrace;
            } else {
                traceMode_ = LoadMaskFile() > 0 ? kTwoTraces : kSingleTrace;
            }
            break;
        default: break;
        }
        result = 2;
    }
    if (mainWindow_) {
        if (horizontalDragEnabled_ && verticalDragEnabled_) {
            // Out of a recall the keys come back as the rules give them, those of a mode
            // built on this one included.
            ApplyKeyRulesAgain();
        } else {
            for (int key = SoftKey::kFirst; key <= SoftKey::kLast; ++key)
                mainWindow_->EnableKey(key, false);
            mainWindow_->EnableKey(kRecordReplayKey, false);
            mainWindow_->EnableKey(118, true);
        }
    }
    caption = GetSoftKey12Text();
    RefreshKey(118);
    return result;
}

int SPANA_Test::LoadMaskFile()
{
    maskPointCount_ = 0;
    mask_.store(nullptr);
    const std::string path =
        PickStoredFile(FolderFlag::kUsbDrive | FolderFlag::kResults | FolderFlag::kConfig, "*.msk");
    if (path.empty())
        return 0;
    const std::vector<MaskPoint> points = ReadMaskFile(path);
    std::vector<int32_t> levels = BuildMaskLevels(points, points_, ratioNumerator_, ratioDenominator_);
    if (levels.empty()) {
        ShowMessage(UiText("Inalid data in mask file!"));
        return 0;
    }
    mask_.store(std::make_shared<const std::vector<int32_t>>(std::move(levels)));
    maskPointCount_ = int(points.size());
    return maskPointCount_;
}

void SPANA_Test::OnTraceDecoded(int16_t* values)
{
    // Only a mask built for this run's points is laid over trace 1, and only while it is
    // shown: in the three-trace mode trace 1 is the maximum hold.
    const size_t n = size_t(points_);
    const std::shared_ptr<const std::vector<int32_t>> mask = mask_.load();
    if (!mask || traceMode_ != kTwoTraces || n == 0 || mask->size() != n || tracePoints_.size() < 2 * n)
        return;
    // The peak of the centre tenth of the trace; of equal values the highest index.
    const int count = std::max(1, points_ / 10);
    const int from = std::clamp(points_ / 2 - points_ / 20, 0, points_ - count);
    int peak = from;
    for (int j = from; j < from + count; ++j)
        if (values[j] >= values[peak])
            peak = j;
    const int peakValue = values[peak];
    POINT* trace1 = tracePoints_.data() + n;
    for (size_t j = 0; j < n; ++j)
        trace1[j].y = LevelCoordinate(peakValue - (*mask)[j]);
}

void SPANA_Test::StartTraceLog(std::string fileName)
{
    traceLogFile_ = std::move(fileName);
    traceLogCounter_ = traceLogFile_.empty() ? 0 : 1;
}

void SPANA_Test::LogTrace(const int16_t* values, int count)
{
    if (traceLogCounter_ == 0 || !values)
        return;
    if (++traceLogCounter_ == 0)
        traceLogCounter_ = 1; // the log runs on past the counter's wrap
    if (traceLogCounter_ % kTraceLogEvery != 0)
        return;
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += FormatText("%.1f\n", values[i] * 0.01);
    // A trace is logged whole or not at all; a drive that takes no more ends the log.
    if (!AppendWholeRows(traceLogFile_, rows)) {
        traceLogCounter_ = 0;
        if (mainWindow_)
            mainWindow_->ShowOutcome(LoadUiString(Text::kLoggingWriteError), Outcome::kFailed);
    }
}
