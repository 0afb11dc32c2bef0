// The main window's private messages and what it does when a measurement has ended.
#include <utility>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeCatalog.h"
#include "app/ModeFactory.h"
#include "app/OutputFolder.h"
#include "app/TimeTexts.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "core/TestBase.h"
#include "core/TextFormat.h"
#include "core/WindowMessages.h"
#include "resources/StringTable.h"
#include "ui/ShowMessage.h"

namespace {

// Spectrum setup word 0 (packet bytes 24..27) fields the messages change.
constexpr SettingsField kSweepStepFlag{0, 5, 1};
constexpr SettingsField kBandMode{0, 6, 3};
constexpr SettingsField kRbwRow{0, 28, 4};
constexpr size_t kSpectrumWord0 = 24;
constexpr size_t kCmprByte = 25;
constexpr uint8_t kMaxCmpr = 10;
constexpr uint8_t kPulseEchoModeId = 1;
constexpr size_t kCalibrationDate = 104;
constexpr int kDspTakenOverText = 5200; // "The DSP asked this program to stop. It ends now."
constexpr int kRecordingTakesOverText = 5204; // "The instrument records on its own, as asked. ..."
constexpr int kUpgradeUndoneMessage = 6392;

uint32_t Field(uint32_t word, SettingsField f) { return f.Extract(word); }
uint32_t WithField(uint32_t word, SettingsField f, uint32_t v) { return f.Insert(word, v); }
} // namespace

LRESULT CVKAHXTDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    using namespace WindowMessage;
    uint32_t s0 = packet_.U32(kSpectrumWord0);
    auto restart = [&] { StopMeasurement(StopReason::kRestartSameMode); };
    switch (message) {
    case kMsgShowStartupStatus:
        if (statusCode_ == StartupStatus::kUnknownAnswer) {
            ShowMessage(LoadUiString(statusCode_) + FormatText(" %d!", startupAnswer_));
            OnCancel();
        } else if (statusCode_ != 0) {
            ShowMessage("", statusCode_);
            OnCancel();
        }
        return 0;
    case kMsgShowUpgradeUndone:
        ShowMessage("", kUpgradeUndoneMessage);
        return 0;
    case MSG_NR_CASE_CHANGED:
        ShowMessage("", 3500);
        return 0;
    case kMsgOtherDspAnswers:
        // The boot thread has stopped looking; the next pass of the restart loop meets the
        // instrument that answers.
        g_restartCode = RestartCode::kReopenWindow;
        OnCancel();
        return 0;
    case kMsgFitStatusKey:
        FitStatusKey();
        return 0;
    case kMsgCaptureScreen:
        CaptureScreen(std::exchange(pendingCaptureName_, std::string()));
        return 0;
    case kMsgKeyRulesBack:
        // The keys come back at the end of a job: its banner goes too, also when no
        // result is coming to repaint the graph (a paused display).
        InvalidateGraph(false);
        if (runFlag_.load()) {
            std::lock_guard lock(modeMutex_);
            ApplyKeyRules(true);
        } else if (lookingForDsp_) {
            RestKeysWhileSearching(); // nothing can be sent until the DSP answers
        } else if (idle_ || bootUnderWay_) {
            // A job that ended while no run waits, or while a resume's boot owns the link,
            // gives back no more than the idle window offers.
            RestKeysWhileIdle();
        }
        return 0;
    case MSG_RELAYOUT:
        ComputeLayout();
        UpdateSoftKeyCaptions();
        UpdateTitle();
        InvalidateGraph(true);
        return 0;
    case MSG_DSP_SETTINGS_RESTART: {
        const uint32_t event = packet_.Setting(Settings::kDspEventCode) & 0xF;
        s0 = WithField(s0, SpectrumSetup::kSpanIndex, event);
        s0 = WithField(s0, kBandMode, 0);
        s0 = WithField(s0, kRbwRow, event == 9 ? 6 : 8);
        packet_.SetU32(kSpectrumWord0, s0);
        restart();
        return 0;
    }
    case MSG_WORK_THREAD_ENDED:
        OnWorkThreadEnded();
        return 0;
    case MSG_STOP_REQUEST:
        if (runFlag_.load())
            StopMeasurement(StopReason::kStopRequest);
        else if (!FileJobRefusesClose())
            EndDialog(IDCANCEL);
        return 0;
    case MSG_CMPR_WARNING:
        // Only the pulse-echo test has the compression in that byte, and it goes no
        // higher than 10; the question is not asked when Yes could not raise it.
        if (variant_ != InstrumentVariant::kHxt || packet_.ModeId() != kPulseEchoModeId ||
            packet_.Byte(kCmprByte) >= kMaxCmpr)
            return 0;
        if (AskYesNo(LoadUiString(3380), this)) {
            packet_.SetByte(kCmprByte, uint8_t(packet_.Byte(kCmprByte) + 1));
            restart();
        }
        return 0;
    case MSG_CAL_PRESET_WARNING:
        if (Field(s0, SpectrumSetup::kSpanIndex) == 1 && Field(s0, kRbwRow) == 4 && Field(s0, kBandMode) == 0)
            return 0;
        if (AskYesNo(LoadUiString(4684), this)) {
            s0 = WithField(WithField(s0, SpectrumSetup::kSpanIndex, 1), kRbwRow, 4);
            packet_.SetU32(kSpectrumWord0, s0);
            restart();
        }
        return 0;
    case MSG_NEED_CALIBRATION:
        if (AskYesNo(UiText("Needs to start internal calibration!"), this)) {
            // The keys rest before the command can be taken, so that its answer is
            // counted for this rest.
            RestKeysForCalibration();
            // The date goes with the command only: its bytes belong to the mode's setup.
            std::vector<DspCommandPacket::ByteField> date;
            DspCommandPacket::AddField(date, kCalibrationDate, GetPackedDate(), 4);
            packet_.QueueCommandWithFields(CommandCode::kCalibration, packet_.Argument(), std::move(date));
            paused_ = false;
        }
        return 0;
    case MSG_TOGGLE_WIDE_SPAN:
        modeNumber_ = uint8_t(packet_.ModeId() ^ 1);
        StopMeasurement(StopReason::kSwitchMode);
        return 0;
    case MSG_START_WORK_THREAD:
        bootUnderWay_ = false;
        if (std::exchange(continuingAfterReconnect_, false))
            ContinueAfterReconnect();
        // A mode the operator picked while the boot owned the link runs now.
        if (modeNumber_ != packet_.ModeId())
            SwitchMode(false);
        else
            RestartSteps();
        return 0;
    case MSG_RETRIEVE_RECORDING:
        if (AskYesNo(UiText("Needs to retrieve recorded spetral data!"), this)) {
            const uint32_t bytes = uint32_t(std::min<uint64_t>(4ull * g_deviceInfo.Get().RecordedTraceCount() + 4,
                                                               0xFFFFFFFFu));
            if (!GetOutputFolder(bytes, FolderFlag::kUsbDrive | FolderFlag::kResults).empty())
                packet_.QueueCommand(CommandCode::kRetrieveRecording, packet_.Argument());
        }
        return 0;
    case MSG_LOW_BAND_1:
        ShowMessage("", 3484);
        packet_.SetU32(kSpectrumWord0, WithField(s0, kBandMode, 0));
        restart();
        return 0;
    case MSG_LOW_BAND_2:
        ShowMessage("", 3488);
        packet_.SetU32(kSpectrumWord0, WithField(s0, kSweepStepFlag, 1));
        restart();
        return 0;
    case MSG_LOW_BAND_3:
        ShowMessage("", 3492);
        if (Field(s0, SpectrumSetup::kSpanIndex) < 10) {
            packet_.SetU32(kSpectrumWord0, WithField(s0, SpectrumSetup::kSpanIndex, Field(s0, SpectrumSetup::kSpanIndex) + 1));
            restart();
        }
        return 0;
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}

void CVKAHXTDlg::OnWorkThreadEnded()
{
    const int reason = stopReason_.exchange(StopReason::kStopped);
    if (reason != StopReason::kStopped)
        layoutRefused_ = false; // the run that refused it ends for another reason
    // A command the DSP never answered while the run was stopping for another reason: the
    // stop is carried out, and a next run waits until the DSP is found again.
    const bool linkLost = linkLost_.exchange(false);
    if (closeRequested_) {
        EndDialog(IDCANCEL);
        return;
    }
    switch (reason) {
    case StopReason::kRestartSameMode:
        reconnectBeforeRun_ = linkLost;
        RestartSteps();
        break;
    case StopReason::kReconnect:
        StartReconnect();
        break;
    case StopReason::kClose:
    case StopReason::kLinkLost:
        OnCancel();
        break;
    case StopReason::kSwitchMode:
        reconnectBeforeRun_ = linkLost;
        SwitchMode(false);
        break;
    case StopReason::kSwitchModeByDsp:
        reconnectBeforeRun_ = linkLost;
        SwitchMode(true);
        break;
    case StopReason::kStopRequest: {
        const DeviceInfoBlock info = g_deviceInfo.Get();
        if (info.bytes[0x13] != 0 && Echo().Get(Settings::kReferenceState) != 15) {
            SetStatusText(UiText("GUI frozen. Click here to resume."));
            for (int id = 107; id <= 129; ++id)
                EnableKey(id, false);
            idle_ = true; // the status key resumes
        } else {
            // The program ends: the operator reads why first (the recording the operator
            // started, or a stop nobody here asked for), and the exit status tells a
            // script that this was no ordinary end.
            const bool asked = g_recordingAskedByOperator.exchange(0) != 0;
            ShowMessage(LoadUiString(asked ? kRecordingTakesOverText : kDspTakenOverText));
            g_programExitStatus = ProgramExit::kDspTakenOver;
            OnCancel();
        }
        break;
    }
    default:
        if (linkLost) {
            StartReconnect();
        } else {
            // The status key resumes the mode, the mode menu starts another.
            idle_ = true;
            RestKeysWhileIdle();
            SetStatusText(UiText(layoutRefused_.exchange(false) ? "Unsupported result layout"
                                                                : "Stopped. Click here to resume."));
        }
        break;
    }
}

void CVKAHXTDlg::SwitchMode(bool pushedSetup)
{
    const uint8_t previousMode = packet_.ModeId();
    {
        std::lock_guard lock(modeMutex_);
        if (mode_) {
            mode_->Destroy();
            mode_ = nullptr;
        }
        if (pushedSetup)
            TestBase::SaveModeSettings(variant_, modeNumber_, pendingSetup_);
        packet_.SetModeId(modeNumber_);
        mode_ = CreateMode(variant_, modeNumber_, this, &packet_, debugLog_);
        if (mode_ == nullptr) {
            // A mode this program cannot show: the measurement goes on in the previous one.
            modeNumber_ = previousMode;
            packet_.SetModeId(previousMode);
            mode_ = CreateMode(variant_, previousMode, this, &packet_, debugLog_);
        }
    }
    if (mode_ == nullptr) {
        SetStatusText(LoadUiString(StartupStatus::kModeResourceError));
        return;
    }
    modeTitleId_ = uint32_t(LookUpMode(variant_, modeNumber_).titleId);
    RestartSteps();
}

void CVKAHXTDlg::RestartSteps()
{
    {
        std::lock_guard lock(modeMutex_);
        mode_->AllocGraticuleBuffers();
    }
    LayoutGraphs(mode_->GetSecondGraphShare());
    UpdateTitle();
    UpdateSoftKeyCaptions();
    {
        std::lock_guard lock(modeMutex_);
        mode_->BuildGraticule();
    }
    if (std::exchange(reconnectBeforeRun_, false))
        StartReconnect(); // the run starts when the DSP answers again
    else
        StartWorkThread();
}
