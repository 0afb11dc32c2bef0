// The main window's boot and work threads.
#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/RefusedResultsWatch.h"
#include "app/SilenceWatch.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspLink.h"
#include "core/SettingsEchoCheck.h"
#include "core/TestBase.h"
#include "core/ToolKeyHooks.h"
#include "core/WindowMessages.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"

namespace {
constexpr int kStartReceiveBuffer = 4096;
constexpr int kLargeReceiveBuffer = 0x7FFFFFFF;
constexpr int kRedrawWaitSteps = 999;
constexpr int kDspSilentText = 3568; // "No data from the DSP. Reconnecting..."
constexpr int kResultsRefusedText = 5196; // "Results refused as damaged. Check the DSP."
constexpr int kRunningText = 4800;   // "Running"
constexpr int kLoggingStoppedText = 3572; // "Logging stopped: no new log file"
// While the DSP is being found again after it fell silent, a socket that cannot be
// opened (the network is down) is tried again after this long.
constexpr int kReopenPauseMs = 1000;
// The longest the result loop waits without a datagram, a command or a stop: a small part
// of the shortest silence that counts as a lost DSP.
constexpr int kIdleWaitMs = 100;
static_assert(kIdleWaitMs * 10 <= int(SilenceWatch::kMinimumMs));
} // namespace

void CVKAHXTDlg::StartBootThread()
{
    // One boot at a time: a second click while booting or starting does nothing.
    if (booting_.exchange(true))
        return;
    idle_ = false;
    if (bootThread_)
        bootThread_->WaitForEnd();
    cancelBoot_ = false;
    bootUnderWay_ = true;
    bootThread_ = AfxBeginThread(BootThreadProc, this);
    if (!bootThread_) {
        booting_ = false;
        bootUnderWay_ = false;
        idle_ = true; // nothing runs: the status key tries again
        SetStatusText(UiText("Boot Thread creation error"));
    }
}

UINT CVKAHXTDlg::BootThreadProc(void* self)
{
    auto* window = static_cast<CVKAHXTDlg*>(self);
    BootThreadParams p;
    p.host = window;
    p.connection = &window->connection_;
    p.guiType = window->guiType_;
    p.cancel = &window->cancelBoot_;
    p.maxHandshakeFailures = window->startUpHandshakeLimit_;
    if (window->reconnecting_.exchange(false)) {
        // The DSP fell silent in the middle of a run, or the operator resumes a window that
        // has measured with it: it is looked for at the address it was found at, on a
        // socket opened anew each time (the network may have gone and come back), for as
        // long as the operator leaves the window open. An image that cannot boot it is
        // waited for as long.
        p.maxHandshakeFailures = std::numeric_limits<int>::max();
        p.maxSendFailures = std::numeric_limits<int>::max();
        p.awaitImage = true;
        p.handshake = [window] {
            DspConnection& c = window->connection_;
            int code = ReopenDspConnection(c, window->guiType_, &window->cancelBoot_);
            if (code > 0 && !window->SameInstrumentAnswers(code)) {
                // Another instrument, or a program this one cannot work with, answers at
                // the address: the window is opened afresh and meets it as a start does.
                window->cancelBoot_ = true;
                window->PostWindowMessage(kMsgOtherDspAnswers);
                return 0;
            }
            if (code < 0) {
                for (int waited = 0; waited < kReopenPauseMs && !window->cancelBoot_.load(); waited += 20)
                    Sleep(20);
            }
            if (code < 2 || code > 7) {
                // Whatever the last step showed, the status line says what goes on.
                const std::string notice = LoadUiString(kDspSilentText);
                if (window->StatusText() != notice)
                    window->SetStatusText(notice);
            }
            return code;
        };
    }
    int posted = RunBootThread(p);
    if (posted != int(WindowMessage::MSG_START_WORK_THREAD))
        window->booting_ = false;
    return 0;
}

bool CVKAHXTDlg::SameInstrumentAnswers(int handshakeCode) const
{
    const int c = handshakeCode & 0x7F;
    return c == 0 || VariantOfHandshake(c) == variant_;
}

void CVKAHXTDlg::PostPrivateMessage(unsigned message)
{
    // The boot thread gives up: the program that ends for it has failed.
    if (message == WindowMessage::MSG_STOP_REQUEST)
        g_programExitStatus = ProgramExit::kBootFailed;
    PostWindowMessage(message);
}

void CVKAHXTDlg::StartWorkThread()
{
    idle_ = false;
    lookingForDsp_ = false;
    if (workThread_)
        workThread_->WaitForEnd();
    // A marker is a point of the trace: after a span or RBW change the same point is
    // another frequency, so every run starts without markers. A screen capture asked for
    // in the previous run is not taken in this one.
    markers_.state.fill(kMarkerOff);
    markers_.position.fill(0);
    for (std::string& text : markers_.texts)
        text.clear();
    SelectMarker();
    captureRequest_ = false;
    pendingCaptureName_.clear();
    runStartNotice_ = std::exchange(nextRunNotice_, std::string());
    runAfterReconnect_ = std::exchange(nextRunAfterReconnect_, false);
    workThread_ = AfxBeginThread(WorkThreadProc, this);
    if (!workThread_) {
        booting_ = false;
        idle_ = true; // nothing runs: the status key tries again
        SetStatusText(UiText("Thread creation error"));
    }
}

void CVKAHXTDlg::StartReconnect()
{
    // The embedded window has no caption and no keyboard: its mode menu stays, offering
    // only its close until the DSP answers, so that the program can be ended meanwhile.
    lookingForDsp_ = true;
    RestKeysWhileSearching();
    SetStatusText(LoadUiString(kDspSilentText));
    reconnecting_ = true;
    continuingAfterReconnect_ = true;
    StartBootThread();
}

void CVKAHXTDlg::ShowDspSilent() { SetStatusText(LoadUiString(kDspSilentText)); }

void CVKAHXTDlg::ContinueAfterReconnect()
{
    // The keys the silence rested that the run's start does not enable: the mode menu and
    // the two marker keys (the others follow the markers, which a run starts without).
    for (int id = 120; id <= 122; ++id)
        EnableKey(id, true);
    bool logging;
    {
        std::lock_guard lock(modeMutex_);
        logging = mode_ == nullptr || mode_->ContinueLogInFreshFile();
    }
    if (!logging)
        nextRunNotice_ = LoadUiString(kLoggingStoppedText);
    nextRunAfterReconnect_ = true;
}

UINT CVKAHXTDlg::WorkThreadProc(void* self)
{
    static_cast<CVKAHXTDlg*>(self)->RunWork();
    return 0;
}

void CVKAHXTDlg::SetResultEchoHoldForTesting(std::function<void()> hold)
{
    std::lock_guard lock(resultEchoHoldMutex_);
    resultEchoHold_ = std::move(hold);
    resultEchoHoldSet_ = static_cast<bool>(resultEchoHold_);
}

void CVKAHXTDlg::HoldBeforeResultEcho()
{
    if (!resultEchoHoldSet_.load(std::memory_order_relaxed))
        return;
    std::function<void()> hold;
    {
        std::lock_guard lock(resultEchoHoldMutex_);
        hold = resultEchoHold_;
    }
    if (hold)
        hold();
}

int CVKAHXTDlg::ApplyEchoToMode(const CommonSettingsBlock& echo)
{
    // A mode offers its keys from the instrument's task as its packet holds it, and the
    // echo's own watch may have given the keys back before the mode took the echo: when
    // the task's bits change here, the key rules run again.
    const uint32_t task = packet_.Setting(Settings::kVkaFamilyBits);
    // The fields a key or a tap wrote stay the operator's until the instrument has taken
    // them: an echo it made before does not put the old values back, neither before nor
    // while the mode takes it.
    DspCommandPacket::EchoTaking taking(packet_);
    const int result = mode_->ApplySettingsEcho(packet_.KeepOperatorFields(echo));
    if (packet_.Setting(Settings::kVkaFamilyBits) != task)
        PostMessage(kMsgKeyRulesBack);
    return result;
}

void CVKAHXTDlg::RunWork()
{
    uint32_t stopsBeforeStart;
    {
        std::lock_guard lock(stopMutex_);
        stopsBeforeStart = stopRequests_;
    }
    auto link = std::make_unique<DspLink>(connection_.socket, packet_, debugLog_, this);
    packet_.SetSequence(255);
    packet_.SetCode(CommandCode::kStart);
    SetReceiveBufferSize(connection_.socket, kStartReceiveBuffer);
    // The run ends before it began (the window acts on the reason, or on a stop asked for
    // meanwhile, which goes first: a close is never turned into a reopening).
    auto endBeforeStart = [&](uint8_t reason, bool reopenWindow = false) {
        {
            std::lock_guard lock(stopMutex_);
            if (stopRequests_ == stopsBeforeStart) {
                stopReason_ = reason;
                if (reopenWindow)
                    g_restartCode = RestartCode::kReopenWindow;
            }
        }
        packet_.ClearCommand();
        booting_ = false;
        PostWindowMessage(WindowMessage::MSG_WORK_THREAD_ENDED);
    };
    // A start or stop that goes unanswered says so while it is sent again.
    const auto tellUnanswered = [this] { ShowDspSilent(); };
    if (link->SendCommandWaitAck(tellUnanswered) != 0) {
        if (link->Closing()) {
            // Given up for the window's close: the instrument may have started all the
            // same, and is told that the GUI has gone.
            DspLink::Close(std::move(link), CommandCode::kClose);
            packet_.ClearCommand();
            booting_ = false;
            return;
        }
        // Unanswered through every resend, at a switch, a restart or after the DSP was
        // found again: it is gone as when it falls silent in a run, and is looked for
        // before any run starts.
        DspLink::Close(std::move(link), CommandCode::kClose);
        linkLost_ = true;
        endBeforeStart(StopReason::kReconnect);
        return;
    }
    const DspReplyHeader start = DspReplyHeader::Parse(link->ReceiveBuffer().data());
    // The start's answer is checked as a result is. One whose echo no setting can take
    // still started the run (its geometry is no echo), but nothing of that echo is taken:
    // the settings stay the operator's, and the instrument's own state comes with the
    // first result that passes.
    const bool startEchoInRange = SettingsEchoInRange(start.echo, variant_);
    const uint8_t adcState = uint8_t(start.echo.Get(Settings::kAdcState));
    if (startEchoInRange && runAfterReconnect_ && haveReply_.load() && adcState != g_adcClockMode.load()) {
        // Found again with another ADC clock: the window is opened afresh for it, as when
        // the operator changes the clock.
        DspLink::Close(std::move(link), CommandCode::kClose);
        endBeforeStart(StopReason::kLinkLost, true);
        return;
    }
    SetReceiveBufferSize(connection_.socket, startEchoInRange && start.echo.Get(Settings::kLargeReceiveBuffer)
                                                 ? kLargeReceiveBuffer
                                                 : kDefaultReceiveBufferBytes);
    link->AllocateResultBuffer(start.pointCount, start.traceCount, start.extraWords);
    if (startEchoInRange) {
        g_adcClockMode = adcState;
        g_storageOptions = uint8_t(start.echo.Get(Settings::kStorageOptions));
        echo_.Set(start.echo);
        WatchInstrumentTask(start.echo);
    }
    haveReply_ = true;

    int traceExtent;
    {
        // Marker search widths from the points shown per display column group (a density
        // below one would divide by nothing: one point a group, then).
        const int density = std::max<int>(1, g_displayDensity.load());
        const int q = (mode_->GetExtraPointCount() + start.pointCount) / density;
        markerWidths_.step = q > 47 ? q / 16 : 2;
        markerWidths_.peakWindow = q > 11 ? q / 2 : 5;
        markerWidths_.half = markerWidths_.peakWindow.load() / 2;
    }
    {
        std::lock_guard lock(modeMutex_);
        mode_->SetExtraWords(start.extraWords);
        traceExtent = mode_->AllocTraceBuffers(start.pointCount, start.traceCount, graphArea_.left,
                                               mode_->GetExtraPointCount());
        if (traceExtent >= 0) {
            mode_->OnMeasurementStart();
            if (startEchoInRange)
                ApplyEchoToMode(start.echo);
        }
        // Captures the instrument makes of itself (a mode's automatic ones) go where the
        // operator chose, on this run as on the run before a restart.
        if (std::string folder = mode_->CaptureFolder(); !folder.empty())
            link->SetCaptureFolder(std::move(folder));
        link->FollowAutomaticIqCaptures(mode_->AutomaticIqCaptures());
    }
    if (traceExtent < 0) {
        // A result layout the graph cannot hold: stop the instrument; the window says so
        // and waits for the operator's next choice.
        if (DspLink::Close(std::move(link), CommandCode::kStop, tellUnanswered) != 0)
            linkLost_ = true;
        layoutRefused_ = true;
        endBeforeStart(StopReason::kStopped);
        return;
    }

    // Every key as the new mode gives it, whatever the mode before took away (the marker
    // keys 123..126 were put off with the markers when the run was started).
    paused_ = false;
    recordAsked_ = RecordAsked::kNothing; // the new run's results tell
    EndUnshownCalibrationRest();
    ApplyKeyRules(false);
    packet_.ClearCommand();
    g_redrawRequest = kRedrawAfterSettings;

    const DeviceInfoBlock info = g_deviceInfo.Get();
    if (ReadU32(&info.bytes[0xF0]) == 0 && info.bytes[1] == 2)
        PostWindowMessage(WindowMessage::MSG_NEED_CALIBRATION);
    // What the window has drawn of this run starts from nothing before the run counts as
    // measuring: whoever sees it measuring sees no count of the run before.
    tracesDrawn_ = false;
    redrawsRequested_ = 0;
    {
        // A stop asked for while the run started keeps its reason, and the run ends at once.
        std::lock_guard lock(stopMutex_);
        if (stopRequests_ == stopsBeforeStart) {
            stopReason_ = StopReason::kStopped;
            runFlag_ = true;
        }
    }
    booting_ = false;
    {
        const uint32_t a = ReadU32(&info.bytes[0x54]), b = ReadU32(&info.bytes[0x58]);
        if (b == ~a && a != 0 && info.RecordedTraceCount() > 0) {
            DeviceInfoBlock cleared = info;
            WriteU32(&cleared.bytes[0x54], 0);
            WriteU32(&cleared.bytes[0x58], 0);
            g_deviceInfo.Set(cleared);
            PostWindowMessage(WindowMessage::MSG_RETRIEVE_RECORDING);
        }
    }
    uint32_t lastRedraw = GetTickCount();
    // A run that continues one the instrument's silence ended may have had to stop its
    // log: the status line says so.
    if (runStartNotice_.empty())
        SetRunningStatusText(LoadUiString(kRunningText));
    else
        ShowOutcome(runStartNotice_, Outcome::kFailed);
    InvalidateGraph(true);
    RefusedResultsWatch refusals(lastRedraw);
    uint32_t damagedResults = 0;

    // A DSP that stops sending (switched off, restarted, cable out) while the display
    // would go on reading "Running" ends the run; the window stays, says it reconnects,
    // finds the DSP again (booting it when it needs its program) and starts the same
    // mode with its setup.
    SilenceWatch silence;
    silence.Start();
    lastReplyTick_ = GetTickCount(); // the start acknowledgement
    std::string text;
    while (runFlag_.load()) {
        const int complete = link->ReceiveResult(paused_.load(), text);
        // A result refused for its damage (it did not fit, a fragment left a gap), for an
        // echo no setting can take, or by the mode's decoder (shorter than it needs)
        // changes nothing shown; only its count is watched.
        bool refused = link->DamagedResults() != damagedResults;
        damagedResults = link->DamagedResults();
        const bool echoInRange = complete && SettingsEchoInRange(link->SettingsEcho(), variant_);
        refused = refused || (complete && !echoInRange);
        const uint32_t now = complete ? GetTickCount() : 0; // one reading of the clock a result
        if (complete)
            silence.OnResult(now);
        if (echoInRange) {
            echo_.Set(link->SettingsEcho());
            WatchCalibrationEnd(link->SettingsEcho());
            WatchInstrumentTask(link->SettingsEcho());
            if (!paused_.load()) {
                ResultUse use;
                int r = 0;
                HoldBeforeResultEcho();
                {
                    std::lock_guard lock(modeMutex_);
                    use = mode_->ProcessTrace(link->ResultWords());
                    // While a command waits, the settings it goes with are the operator's:
                    // the result's older echo is not taken over until the command's own
                    // acknowledgement brings the instrument's new state.
                    if (use != ResultUse::kRefused && packet_.Code() < CommandCode::kFirstQueuedCode)
                        r = ApplyEchoToMode(link->SettingsEcho());
                    WatchRecordState();
                }
                // A result taken into what builds up over several (a density image) is no
                // refusal, though it leaves nothing new to draw.
                if (use != ResultUse::kRefused) {
                    if (refusals.OnTaken(now))
                        SetRunningStatusText(LoadUiString(kRunningText));
                } else {
                    refused = true;
                }
                const bool drawn = use == ResultUse::kDrawn;
                if (drawn && now - lastRedraw >= refreshIntervalMs_) {
                    redrawsRequested_++;
                    InvalidateGraph(r & 1);
                    lastRedraw = now;
                    tracesDrawn_ = true;
                    everDrawn_ = true;
                } else if (!drawn && (r & 1) != 0) {
                    InvalidateGraph(true); // the axis labels follow the echo; the picture waits
                }
            }
        }
        if (refused && !paused_.load() && refusals.OnRefused(complete ? now : GetTickCount()))
            SetStatusText(LoadUiString(kResultsRefusedText));
        if (!complete) {
            // Until a datagram comes, a command is queued or a stop asked for; the time
            // limit only keeps the silence watch going.
            WaitReadable(connection_.socket, workWake_, kIdleWaitMs);
            workWake_.Lower();
        }
        // Everything waiting has been read (or a result completed just now): is the DSP
        // still sending at all?
        if (!complete && silence.Silent(GetTickCount(), lastReplyTick_.load()) && runFlag_.load()) {
            // The keys rest until the DSP is back (the status key stays readable).
            for (int id = 107; id <= 129; ++id)
                EnableKey(id, false);
            SetStatusText(LoadUiString(kDspSilentText));
            StopMeasurement(StopReason::kReconnect);
            break;
        }
        if (!text.empty()) {
            SetRunningStatusText(text);
            refusals.OnOtherText();
        }
        packet_.TakeWaitingCommand(); // a command that waited for the packet goes next
        if (packet_.Code() >= CommandCode::kFirstQueuedCode) {
            // A capture key chose the folder before it queued the command; a mode's
            // automatic captures take theirs with the setup that turns them on.
            const uint8_t code = packet_.Code();
            if (code == CommandCode::kIqCapture || code == CommandCode::kHxtResultsCapture) {
                link->SetCaptureFolder(g_captureRecord.path);
            } else {
                std::lock_guard lock(modeMutex_);
                if (std::string folder = mode_->CaptureFolder(); !folder.empty())
                    link->SetCaptureFolder(std::move(folder));
                link->FollowAutomaticIqCaptures(mode_->AutomaticIqCaptures());
            }
            // A continuous capture's blocks go into the numbered files the key named.
            std::optional<DspLink::ContinuousCapture> continuous;
            if (code == CommandCode::kContinuousIq && packet_.Argument() != 0)
                continuous = DspLink::ContinuousCapture::ForRecording(
                    g_captureRecord.path, g_captureRecord.continuousSeconds, g_captureRecord.untilStopped,
                    g_deviceInfo.Get().bytes[DeviceInfoBlock::kIqBlockRateOffset]);
            if (link->SendCommandWaitAck() != 0) {
                if (link->Closing()) {
                    // Given up for the window's close: the run ends, the close goes out
                    // without waiting, and nothing says that the DSP was lost.
                    linkLost_ = true;
                    break;
                }
                for (int id = 107; id <= 129; ++id)
                    EnableKey(id, false);
                if (link->LinkToBeRebuilt()) {
                    // A new address or ADC clock: the DSP answered, and works on a new link
                    // from now on, which the window opens afresh.
                    g_restartCode = RestartCode::kReopenWindow;
                    StopMeasurement(StopReason::kLinkLost);
                    break;
                }
                // Unanswered through every resend: the DSP is gone as when it falls silent.
                SetStatusText(LoadUiString(kDspSilentText));
                if (runFlag_.load()) {
                    StopMeasurement(StopReason::kReconnect);
                } else {
                    // A stop was already under way: it is carried out, and the DSP is found
                    // again before the next run. The link is gone, so the end sends the close
                    // without waiting.
                    linkLost_ = true;
                }
                break;
            }
            lastReplyTick_ = GetTickCount(); // the acknowledgement
            silence.OnExchange();
            if (code == CommandCode::kCalibration)
                CalibrationCommandTaken();
            if (code == CommandCode::kContinuousIq) {
                if (continuous)
                    link->StartContinuousCapture(std::move(*continuous));
                else
                    link->StopContinuousCapture();
            }
            // The command was heard (the answer carries its sequence), so it is neither
            // sent again nor taken for a lost DSP; but an answer whose echo no setting can
            // take is refused as a result is: the settings stay the operator's until an
            // echo that passes brings the instrument's state.
            int r = 0;
            if (SettingsEchoInRange(link->SettingsEcho(), variant_)) {
                echo_.Set(link->SettingsEcho());
                WatchCalibrationEnd(link->SettingsEcho());
                WatchInstrumentTask(link->SettingsEcho());
                std::lock_guard lock(modeMutex_);
                r = ApplyEchoToMode(link->SettingsEcho());
            } else if (!paused_.load() && refusals.OnRefused(GetTickCount())) {
                SetStatusText(LoadUiString(kResultsRefusedText));
            }
            if (((r + (link->AcknowledgementFlag() ? 1 : 0)) & 0xFF) != 0)
                InvalidateGraph(true);
            packet_.ClearCommand();
            std::lock_guard lock(modeMutex_);
            mode_->OnKeepAlive();
        }
    }
    // The last result drawn before the link goes (unless the window goes too).
    for (int i = 0; i < kRedrawWaitSteps && !closing_.load() && redrawsPainted_.load() != redrawsRequested_.load(); ++i)
        Sleep(1);

    const int reason = stopReason_.load();
    if (reason == StopReason::kStopRequest) {
        // Nothing is sent: the instrument has been taken over.
    } else if (reason == StopReason::kClose || reason == StopReason::kLinkLost || reason == StopReason::kReconnect ||
               linkLost_.load()) {
        DspLink::Close(std::move(link), CommandCode::kClose);
    } else if (DspLink::Close(std::move(link), CommandCode::kStop, tellUnanswered) != 0) {
        // A stop the DSP never answered: it is gone as when it falls silent, and is found
        // again before the next run (the mode the operator picked, with its setup).
        linkLost_ = true;
    }
    packet_.ClearCommand();
    if (reason == StopReason::kRestartSameMode) {
        std::lock_guard lock(modeMutex_);
        mode_->OnStopRestart();
    }
    PostWindowMessage(WindowMessage::MSG_WORK_THREAD_ENDED);
}
