// The main window's boot and work threads.
#include <algorithm>
#include <optional>
#include <span>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/SilenceWatch.h"
#include "core/CommandCode.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspLink.h"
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
// How long that text stays on the status line before the window closes to reconnect.
constexpr DWORD kSilenceNoticeMs = 1500;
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
    if (bootThread_)
        bootThread_->WaitForEnd();
    cancelBoot_ = false;
    bootThread_ = AfxBeginThread(BootThreadProc, this);
    if (!bootThread_) {
        booting_ = false;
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
    int posted = RunBootThread(p);
    if (posted != int(WindowMessage::MSG_START_WORK_THREAD))
        window->booting_ = false;
    return 0;
}

void CVKAHXTDlg::StartWorkThread()
{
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
    workThread_ = AfxBeginThread(WorkThreadProc, this);
    if (!workThread_) {
        booting_ = false;
        SetStatusText(UiText("Thread creation error"));
    }
}

UINT CVKAHXTDlg::WorkThreadProc(void* self)
{
    static_cast<CVKAHXTDlg*>(self)->RunWork();
    return 0;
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
    if (link->SendCommandWaitAck() != 0) {
        packet_.ClearCommand();
        booting_ = false;
        SetStatusText(UiText("Socket error, Thread stopped"));
        return;
    }
    const DspReplyHeader start = DspReplyHeader::Parse(link->ReceiveBuffer().data());
    SetReceiveBufferSize(connection_.socket, start.echo.Get(Settings::kLargeReceiveBuffer) ? kLargeReceiveBuffer
                                                                                            : kDefaultReceiveBufferBytes);
    link->AllocateResultBuffer(start.pointCount, start.traceCount, start.extraWords);
    g_adcClockMode = uint8_t(start.echo.Get(Settings::kAdcState));
    g_storageOptions = uint8_t(start.echo.Get(Settings::kStorageOptions));
    echo_.Set(start.echo);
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
            mode_->ApplySettingsEcho(start.echo);
        }
        // Captures the instrument makes of itself (a mode's automatic ones) go where the
        // operator chose, on this run as on the run before a restart.
        if (std::string folder = mode_->CaptureFolder(); !folder.empty())
            link->SetCaptureFolder(std::move(folder));
        link->FollowAutomaticIqCaptures(mode_->AutomaticIqCaptures());
    }
    if (traceExtent < 0) {
        // A result layout the graph cannot hold: stop the instrument and say so.
        packet_.SetCode(CommandCode::kStop);
        link->SendCommandWaitAck();
        packet_.ClearCommand();
        booting_ = false;
        SetStatusText(UiText("Unsupported result layout"));
        return;
    }

    for (int id = 107; id <= 119; ++id)
        EnableKey(id, true);
    for (int id : {127, 128, 129})
        EnableKey(id, false);
    statusKey_.EnableWindow(true);
    mode_->UpdateControlStates();
    if (start.echo.Get(Settings::kAdcState) != 0) {
        for (int id = 115; id <= 119; ++id)
            EnableKey(id, false);
        statusKey_.EnableWindow(false);
        EnableKey(127, false);
    }
    packet_.ClearCommand();
    paused_ = false;
    g_redrawRequest = kRedrawAfterSettings;

    const DeviceInfoBlock info = g_deviceInfo.Get();
    if (ReadU32(&info.bytes[0xF0]) == 0 && info.bytes[1] == 2)
        PostWindowMessage(WindowMessage::MSG_NEED_CALIBRATION);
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
    tracesDrawn_ = false;
    redrawsRequested_ = 0;
    SetStatusText(LoadUiString(4800));
    InvalidateGraph(true);

    // A DSP that stops sending (switched off, restarted, cable out) while the display
    // would go on reading "Running" is treated like a command it never acknowledged: the
    // window closes and opens again, finds the DSP, boots it when it needs its program,
    // and starts the mode anew.
    SilenceWatch silence;
    silence.Start();
    lastReplyTick_ = GetTickCount(); // the start acknowledgement
    bool silent = false;
    std::string text;
    while (runFlag_.load()) {
        const int complete = link->ReceiveResult(paused_.load(), text);
        if (complete) {
            const uint32_t now = GetTickCount(); // one reading of the clock a result
            silence.OnResult(now);
            echo_.Set(link->SettingsEcho());
            WatchCalibrationEnd(link->SettingsEcho());
            if (!paused_.load()) {
                bool drawn;
                int r = 0;
                {
                    std::lock_guard lock(modeMutex_);
                    drawn = mode_->ProcessTrace(std::span<const uint32_t>(link->ResultBuffer()));
                    // While a command waits, the settings it goes with are the operator's:
                    // the result's older echo is not taken over until the command's own
                    // acknowledgement brings the instrument's new state.
                    if (drawn && packet_.Code() < CommandCode::kFirstQueuedCode)
                        r = mode_->ApplySettingsEcho(link->SettingsEcho());
                }
                if (drawn && now - lastRedraw >= refreshIntervalMs_) {
                    redrawsRequested_++;
                    InvalidateGraph(r & 1);
                    lastRedraw = now;
                    tracesDrawn_ = true;
                    everDrawn_ = true;
                }
            }
        } else {
            // Until a datagram comes, a command is queued or a stop asked for; the time
            // limit only keeps the silence watch going.
            WaitReadable(connection_.socket, workWake_, kIdleWaitMs);
            workWake_.Lower();
        }
        // Everything waiting has been read (or a result completed just now): is the DSP
        // still sending at all?
        if (!complete && silence.Silent(GetTickCount(), lastReplyTick_.load()) && runFlag_.load()) {
            silent = true;
            // The keys rest while the notice is shown (the status key stays readable): the
            // window is about to close.
            for (int id = 107; id <= 129; ++id)
                EnableKey(id, false);
            SetStatusText(LoadUiString(kDspSilentText));
            g_restartCode = RestartCode::kReopenWindow;
            StopMeasurement(StopReason::kLinkLost);
            break;
        }
        if (!text.empty())
            SetStatusText(text);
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
                g_restartCode = RestartCode::kReopenWindow;
                if (runFlag_.load()) {
                    StopMeasurement(StopReason::kLinkLost);
                } else {
                    // A stop was already under way: the window still closes and opens
                    // again. The link is gone, so the end sends the close without waiting
                    // (unless the instrument was taken over, when nothing is sent).
                    int reason = stopReason_.load();
                    if (reason != StopReason::kStopRequest)
                        stopReason_.compare_exchange_strong(reason, StopReason::kLinkLost);
                    closeAfterRun_ = true;
                }
                break;
            }
            lastReplyTick_ = GetTickCount(); // the acknowledgement
            silence.OnExchange();
            if (code == CommandCode::kContinuousIq) {
                if (continuous)
                    link->StartContinuousCapture(std::move(*continuous));
                else
                    link->StopContinuousCapture();
            }
            echo_.Set(link->SettingsEcho());
            WatchCalibrationEnd(link->SettingsEcho());
            int r;
            {
                std::lock_guard lock(modeMutex_);
                r = mode_->ApplySettingsEcho(link->SettingsEcho());
            }
            if (((r + (link->AcknowledgementFlag() ? 1 : 0)) & 0xFF) != 0)
                InvalidateGraph(true);
            packet_.ClearCommand();
            std::lock_guard lock(modeMutex_);
            mode_->OnKeepAlive();
        }
    }
    for (int i = 0; i < kRedrawWaitSteps && redrawsPainted_.load() != redrawsRequested_.load(); ++i)
        Sleep(1);
    if (silent)
        Sleep(kSilenceNoticeMs);

    const int reason = stopReason_.load();
    if (reason == StopReason::kStopRequest) {
        // Nothing is sent: the instrument has been taken over.
    } else if (reason == StopReason::kClose || reason == StopReason::kLinkLost) {
        DspLink::Close(std::move(link), CommandCode::kClose);
    } else {
        DspLink::Close(std::move(link), CommandCode::kStop);
    }
    packet_.ClearCommand();
    if (reason == StopReason::kRestartSameMode) {
        std::lock_guard lock(modeMutex_);
        mode_->OnStopRestart();
    }
    PostWindowMessage(WindowMessage::MSG_WORK_THREAD_ENDED);
}
