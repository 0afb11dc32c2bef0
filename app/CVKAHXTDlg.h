#pragma once
// The program's one main window: it finds the DSP, boots it, runs one measurement mode at
// a time on a work thread, draws what the mode shows and dispatches the operator's keys.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/BootThread.h"
#include "app/DspDiscovery.h"
#include "app/MainWindowLayout.h"
#include "core/CommonSettingsBlock.h"
#include "core/DspCommandPacket.h"
#include "core/DspLinkWindow.h"
#include "core/MainWindowKeys.h"
#include "core/SharedCopy.h"
#include "core/WindowMessages.h"
#include "platform/Thread.h"
#include "platform/WakeEvent.h"
#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

class TestBase;
class DspLink;
struct StatusLineInputs;

// The window's own messages beside the shared ones (core/WindowMessages.h).
inline constexpr unsigned kMsgShowStartupStatus = 0xABCD; // the start-up message
inline constexpr unsigned kMsgCaptureScreen = 0xABE0;     // a screen capture is due
inline constexpr unsigned kMsgKeyRulesBack = WindowMessage::MSG_KEY_RULES; // the keys by their rules again
inline constexpr unsigned kMsgOtherDspAnswers = 0xABE2;   // another instrument answers at the address
inline constexpr unsigned kMsgFitStatusKey = 0xABE3;      // a new status text to lay out on its key
inline constexpr unsigned kMsgShowUpgradeUndone = 0xABE9; // the upgrade's new program could not start

// The main window's dialog template: the desktop one; the embedded one is one less.
inline constexpr int kMainWindowTemplate = 105;

// Start-up messages (string ids) that end the program at the first paint.
namespace StartupStatus {
enum : int {
    kNone = 0,
    kNoConnection = 3504,
    kVersionMismatch = 3508,
    kNoDsp = 3512,
    kUnknownAnswer = 3516, // followed by the answer code
    kModeResourceError = 3520,
};
}

class CVKAHXTDlg : public CDialog, public MainWindowKeys, public DspLinkWindow, public BootThreadHost {
public:
    CVKAHXTDlg(uint32_t dspAddress, int guiType, bool alternateTitle);
    ~CVKAHXTDlg() override;

    // CDialog
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    // An end asked for from outside the window (a signal, the session ending): nobody may
    // be there to answer a message, so the run is stopped as the close key stops it and the
    // window ends when its threads have; a file being written is finished first.
    void CloseOnRequest();
    BOOL OnCommand(int controlId) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

    // MainWindowKeys, DspLinkWindow, BootThreadHost: callable from any thread.
    void SetKeyText(int keyId, const std::string& text) override;
    void EnableKey(int keyId, bool enable) override;
    void SetStatusText(const std::string& text) override;
    void ShowOutcome(const std::string& text, Outcome outcome) override;
    void ShowProgress(const std::string& text) override;
    void InvalidateGraph(bool wholeDrawingArea) override;
    void PostWindowMessage(unsigned message) override;
    CFont* TitleFont() override;
    void SetLastReplyTick(uint32_t tick) override { lastReplyTick_ = tick; }
    void StopMeasurement(uint8_t stopReason) override;
    void SetPendingMode(uint8_t modeId, const uint8_t* setup64) override;
    void EnableCaptureKeys(bool enable) override;
    void EnableFileJobKeys(bool enable) override;
    void SetLastCaptureName(const std::string& name) override;
    void PostRetrieveRecording() override;
    void PostPrivateMessage(unsigned message) override;
    bool Closing() const override { return closing_.load(); }
    const WakeEvent* ClosingSignal() const override { return &closingWake_; }

    // What tests and the status line read.
    bool Measuring() const { return runFlag_.load(); }
    bool TracesDrawn() const { return tracesDrawn_.load(); }
    // GUI thread: the run ended for the DSP's silence, and the DSP is looked for.
    bool LookingForDsp() const { return lookingForDsp_; }
    uint8_t Variant() const { return variant_; }
    int GuiType() const { return guiType_; }
    // English string id of the mode's title.
    uint32_t ModeTitleId() const { return modeTitleId_; }
    int StartupStatusCode() const { return statusCode_; }
    std::string StatusText() const;
    // The DSP's running texts (GNSS fixes, its notes, "Running" again): shown unless an
    // outcome's text is on the status key.
    void SetRunningStatusText(const std::string& text);
    // The operator acted: the next running text may replace an outcome's.
    void EndLastingStatusText();
    // GUI thread: the last status text laid out on the status key for its size.
    void FitStatusKey();
    uint32_t RedrawsRequested() const { return redrawsRequested_.load(); }
    // How many texts the last paint left on the screen as they stood (GUI thread only).
    size_t TextsLeftInPlace() const { return textsLeftInPlace_; }
    int MarkerStep() const { return markerWidths_.step.load(); }
    int MarkerPeakWindow() const { return markerWidths_.peakWindow.load(); }
    DspCommandPacket& Packet() { return packet_; }
    TestBase* Mode() const { return mode_; }
    DspConnection& Connection() { return connection_; }
    // The last settings echo received (a copy owned by the window).
    CommonSettingsBlock Echo() const { return echo_.Get(); }
    // What the status line is drawn from, with the given echo.
    StatusLineInputs CurrentStatusLineInputs(const CommonSettingsBlock& echo) const;
    // Painting: the kept picture of the layers that change only with settings, layout or
    // scheme (redrawn, and true, when what they would draw differs from it), those
    // layers, and what a result changes (a probe only finds where that goes).
    bool RefreshStaticLayers(const CRect& client);
    void PaintStaticLayers(CDC* dc, const CRect& client);
    void PaintResultLayers(CDC* dc);

    // Asks for a screen capture at the next paint, under this name (without extension)
    // or, when empty, under a name of the window's own in the output folder.
    void RequestScreenCapture(const std::string& name);
    // Markers: 0 off, 1 on, 2 set (waits for a click on the graph), 3 pending (moves to
    // the nearest peak at the next redraw). Positions are trace point indices.
    enum MarkerState : uint8_t { kMarkerOff = 0, kMarkerOn = 1, kMarkerSet = 2, kMarkerPending = 3 };
    static constexpr int kMarkers = 6;
    uint8_t MarkerStateOf(int marker) const { return markers_.state[size_t(marker)]; }
    int MarkerPosition(int marker) const { return markers_.position[size_t(marker)]; }
    int ActiveMarker() const { return markers_.active; }
    int PeakQualifyingNumber() const { return markerWidths_.half.load(); }
    // Read-out texts: markers 0..5, then the deltas of the pairs 1-2, 3-4, 5-6.
    const std::string& MarkerReadout(int index) const { return markers_.texts[size_t(index)]; }
    // The rectangle of a read-out, as the last paint placed it.
    CRect MarkerReadoutRect(int index) const { return markers_.readouts[size_t(index)]; }
    // No key leads to the set state (a marker waiting for its place on the graph) today;
    // tests put a marker there.
    void SetMarkerStateForTesting(int marker, uint8_t state)
    {
        markers_.state[size_t(marker)] = state;
        SelectMarker();
    }
    // Called on the work thread with a complete result in hand, before the mode takes it
    // and its settings echo (null: nothing): a test holds the result there to place what
    // the operator does before its echo is taken.
    void SetResultEchoHoldForTesting(std::function<void()> hold);

    // Switches between the dark and the bright colour scheme; redraws nothing.
    void ToggleColorScheme() override;
    int ColorScheme() const override { return colorScheme_; }
    int TraceColorIndex() const { return traceColorIndex_; }
    // The operator's choice of the first trace's colour (0..2).
    void SetTraceColorIndex(int index);
    // The least time between two redraws of the traces, in ms (0: every result).
    uint32_t HostPause() const { return refreshIntervalMs_.load(); }
    void SetHostPause(uint32_t ms) { refreshIntervalMs_ = ms; }
    // Whether the instrument was last asked for a CW output.
    bool CwOutputOn() const { return cwOutputOn_; }
    void SetCwOutputOn(bool on) { cwOutputOn_ = on; }
    // A calibration that the measurement must not disturb is asked for: the keys rest, all
    // but the More key, until the instrument reports it done. An instrument that never
    // reports it running does not hold them for good: the rest ends a few seconds after it
    // took the command, or with the next run's start, whichever comes first. Asked for while
    // the window waits for the operator or looks for the DSP, it rests nothing: no run is
    // there to disturb.
    void RestKeysForCalibration();
    // Work thread: the instrument acknowledged a calibration command.
    void CalibrationCommandTaken();
    // Work thread, at a run's start: a rest for a calibration the instrument has not shown
    // running ends (one it runs shows in the new run's echoes).
    void EndUnshownCalibrationRest();
    // Work thread, with each echo: the keys come back once a rested-for calibration has
    // been seen running and has ended, or was not seen running in time.
    void WatchCalibrationEnd(const CommonSettingsBlock& echo);
    // The instrument's addresses on the address dialog; a new one is sent and stored.
    void EditDspAddress();
    // The GUI type as the address file named it at the start (the factory or the
    // other-title desktop type, which this window runs as the plain desktop type).
    int FileGuiType() const;
    // Ends the window so that the program starts anew with this restart code; a running
    // measurement is stopped first.
    void CloseForRelaunch(int restartCode);
    // The file manager's worker thread: before the window goes it asks the worker to
    // stop between files and waits for it.
    void AdoptFileJobThread(std::shared_ptr<CWinThread> thread);

    // Keys 107..129 and the status key, key 113 always enabled.
    void EnableSoftKeys(bool enable);
    // Keys 107..111 and 114..119; enabling also refreshes the mode's control states.
    void EnableTestKeys(bool enable);
    // Every key (107..129 and the status key) as the mode gives it, then what the window's
    // state takes away: a rest for a calibration, the ADC state, a task of the
    // instrument's own, a recording or replay, a pause, a capture being written. Keys
    // 123..126 follow the active marker when markerKeys is set (GUI thread only then).
    void ApplyKeyRules(bool markerKeys);
    // GUI thread: no run is under way and none starts before the operator asks (a stop, a
    // refused result layout). The mode's keys, the marker and the record/replay keys rest,
    // as nothing would send what they queue; the status key (it resumes), More and the
    // mode menu stay.
    void RestKeysWhileIdle();
    // GUI thread: the DSP is looked for. Nothing can be sent: keys 107..129 rest; the
    // embedded window (no caption, no keyboard) keeps its mode menu, which offers only its
    // close then.
    void RestKeysWhileSearching();

    // The handshakes the first boot tries before it gives up (tests shorten the minutes
    // a silent DSP takes to exhaust them).
    void SetStartUpHandshakeLimitForTesting(int limit) { startUpHandshakeLimit_ = limit; }

    // Keys 127..129: record traces in the DSP and replay them.
    void OnReplayButton(int keyId);
    // 0 not replaying, 1 replaying continuously, 2 stepping by hand.
    uint8_t ReplayPauseState() const { return replayPauseState_.load(); }

private:
    // Shows the last status text: laid out at once on the window's thread, else posted.
    void ShowLastStatusText();
    static UINT BootThreadProc(void* self);
    static UINT WorkThreadProc(void* self);
    void RunWork();
    void StartBootThread();
    void StartWorkThread();
    // The DSP fell silent in the middle of a run: the boot thread looks for it until it
    // answers (or the operator closes the window), and the same mode then runs again.
    void StartReconnect();
    // The DSP is back after a silence: the mode's log goes on in a fresh file, or the
    // next run's status line says that logging stopped.
    void ContinueAfterReconnect();
    // The status key says that the DSP does not answer and is looked for.
    void ShowDspSilent();
    // Whether a handshake code found again names the instrument this window was opened
    // for (a code without a state names none and is not another).
    bool SameInstrumentAnswers(int handshakeCode) const;
    // The operator picked a mode: a run ends for it, or, when none runs, it starts; while a
    // boot owns the link, the run that follows it is the picked mode's.
    void SwitchModeAsPicked(uint8_t mode);
    void StartFallbackTest(int status);
    void OnWorkThreadEnded();
    void RestartSteps();
    void SwitchMode(bool pushedSetup);
    // Keys 107..120: key 120 opens the variant's mode menu, the others go to the mode.
    void OnSoftKey(int keyId);
    void DispatchSoftKey(int keyId);
    void SelectVkaMode();
    void SelectHxtMode();
    void SelectAdcClockAction();
    void ComputeLayout();
    void CreateFonts();
    void LayoutGraphs(int secondGraphShare);
    void UpdateTitle();
    void UpdateSoftKeyCaptions();
    void JoinThreads();
    // While a file is being written (or its end not yet shown) the window stays open:
    // the operator is told so and true is returned. Every way of ending the window asks.
    bool FileJobRefusesClose();
    void CaptureScreen(const std::string& name);
    std::string CaptureBaseName(); // an unnamed capture's name: the mode's own status
    void InstallToolKeyHooks();
    CColorButton& Key(int id);
    void StartRecording();
    void OnRecordingMenu();
    void OnReplayingMenu();
    // Queues one replay command with its own fields beside the sub-command; every one goes
    // out in turn, none replaces another that waits.
    bool QueueReplayCommand(uint8_t subCommand, std::vector<DspCommandPacket::ByteField> fields = {});
    void EndRecordReplay();
    // The record/replay state the mode's results report (0 when it reports none), and the
    // one the keys follow (the operator's command until the results report it done).
    uint32_t ShownRecordState() const;
    uint32_t KeysRecordState() const;
    // Work thread, after a result: a new record/replay state puts the keys in its rules.
    void WatchRecordState();
    // Work thread, with each echo: when a task of the instrument's own (a calibration, a
    // CW output) starts, the key rules rest every key but More, the status key included;
    // when it ends, every key goes back to the state the mode gives it.
    void WatchInstrumentTask(const CommonSettingsBlock& echo);
    // A tap or drag on the graph while a recording is replayed: pause or seek. False when
    // nothing is being replayed.
    bool OnReplayGraphPointer(bool click, int amount);
    // Markers and mouse.
    void OnMarkerButton(int keyId);
    void ShowMarkerMenu();
    void SelectMarker();
    void RefreshMarkerStateKey();
    void MarkerNextPeak();
    void MarkerPreviousPeak();
    void PlaceMarkerAtHighest(int marker);
    void UpdateMarkers();
    void LayoutMarkerReadouts(int count);
    void DrawMarkerReadouts(CDC* dc);
    void DrawMarkerSymbols(CDC* dc);
    void OnGraphPointer(CPoint press, CPoint release);

    // Keys.
    std::array<CColorButton, 14> softKeys_;
    std::array<CColorButton, 9> bottomKeys_;
    CColorButton statusKey_;

    // Ends the work thread's wait for the DSP when a command is queued or a stop is asked.
    WakeEvent workWake_;
    DspCommandPacket packet_;
    std::array<uint8_t, 64> pendingSetup_{};
    TestBase* mode_ = nullptr;
    // The mode's traces are written by the work thread and drawn by the GUI thread.
    // Recursive: a mode that is created or destroyed under it may switch the colour
    // scheme, which takes it as well.
    mutable std::recursive_mutex modeMutex_;
    // Work thread, under modeMutex_: the mode takes a settings echo.
    int ApplyEchoToMode(const CommonSettingsBlock& echo);
    std::mutex resultEchoHoldMutex_;
    std::function<void()> resultEchoHold_;
    std::atomic<bool> resultEchoHoldSet_{false};
    void HoldBeforeResultEcho();

    std::atomic<bool> paused_{false};
    // Written by the keys, read also by the work thread's key rules at a run's start.
    std::atomic<uint8_t> replayPauseState_{0};
    uint8_t variant_ = 2;
    uint32_t dspAddress_;
    int guiType_;
    bool alternateTitle_;
    std::atomic<uint32_t> refreshIntervalMs_{0};
    bool cwOutputOn_ = false;
    // 0 keys as usual, 1 rested until the calibration shows, 2 rested until it ends, 3 the
    // instrument took the calibration's command (at calibrationTakenAt_) and has not yet
    // shown it running.
    std::atomic<int> keysRestForCalibration_{0};
    std::atomic<uint32_t> calibrationTakenAt_{0};
    // A capture being received or written, or a file job, holds keys 107..120 and the
    // status key: each holds them for itself, and they are held while either does.
    std::atomic<bool> captureHoldsKeys_{false};
    std::atomic<bool> keysHeldForCapture_{false}, keysHeldForFileJob_{false};
    std::mutex keyHoldMutex_; // a hold and the key states it queues go together
    void HoldKeysForFileWork(std::atomic<bool>& holder, bool hold);
    // The record/replay state the keys were last put in.
    std::atomic<uint32_t> keysRecordState_{0};
    // What the operator's last record/replay command asked for, until results report it.
    enum RecordAsked : int { kNothing = 0, kIdle = 1, kRecording = 2 };
    std::atomic<int> recordAsked_{RecordAsked::kNothing};
    // The instrument was last seen busy with a task of its own.
    std::atomic<bool> instrumentBusy_{false};
    mutable std::mutex statusMutex_;
    std::string lastStatusText_;
    // An outcome's text is on the status key (core/StatusOutcome.h): the DSP's running
    // texts leave it there until the operator presses a key or the graph, or another text
    // of the program's replaces it; a failure's gives way to no success and no progress.
    enum class StatusStay : uint8_t { kNone, kDone, kFailed };
    StatusStay statusStay_ = StatusStay::kNone;
    std::FILE* debugLog_ = nullptr;

    std::atomic<bool> runFlag_{false};
    std::atomic<int> stopReason_{0};
    // Stops asked for so far. A stop asked while a run is still starting (a message the
    // start's echo posted, a key) must not be undone when the run then sets its flag.
    std::mutex stopMutex_;
    uint32_t stopRequests_ = 0;
    std::atomic<uint32_t> redrawsRequested_{0};
    std::atomic<uint32_t> redrawsPainted_{0xFFFFFFFFu};
    std::atomic<bool> tracesDrawn_{false};
    std::atomic<bool> everDrawn_{false};
    std::atomic<bool> haveReply_{false};
    std::atomic<uint32_t> lastReplyTick_{0};
    SharedCopy<CommonSettingsBlock> echo_;
    uint8_t modeNumber_ = 0;
    uint32_t modeTitleId_ = 2450;
    int statusCode_ = StartupStatus::kNone;
    int startupAnswer_ = 0; // the DSP's answer code at start-up
    std::string lastCaptureName_;
    bool captureRequest_ = false;       // GUI thread only
    std::string pendingCaptureName_;
    // Marker search widths of the run, from its point count: the step of the marker keys,
    // the peak window and half of it.
    // Set by the work thread at the start of a run, read by the marker keys.
    struct MarkerWidths {
        std::atomic<int> step{2}, peakWindow{5}, half{2};
    };
    MarkerWidths markerWidths_;

    struct Markers {
        std::array<uint8_t, 6> state{};
        uint8_t inUse = 0;
        std::array<int32_t, 6> position{};
        uint8_t active = 0;
        std::array<std::string, 9> texts;
        CPoint press;
        std::array<CRect, 9> readouts;
    };
    Markers markers_; // GUI thread only

    DspConnection connection_;
    std::shared_ptr<CWinThread> bootThread_, workThread_, fileJobThread_;
    std::atomic<bool> cancelBoot_{false};
    std::atomic<bool> booting_{false};
    // Set by the work thread when a command failed after the run had already been asked
    // to stop, or the run's stop or start went unanswered: the stop is carried out, and
    // the DSP is found again before the next run.
    std::atomic<bool> linkLost_{false};
    // The boot thread that runs now looks for a DSP this window has measured with (it fell
    // silent, or the operator resumes), without giving up.
    std::atomic<bool> reconnecting_{false};
    int startUpHandshakeLimit_ = BootThreadParams{}.maxHandshakeFailures;
    // GUI thread only: the next run needs the DSP found again first; the run that starts
    // when it is found continues the one its silence ended.
    bool reconnectBeforeRun_ = false;
    bool continuingAfterReconnect_ = false;
    // What the next run shows on the status line instead of "Running" (GUI thread), and
    // what the running one showed (set before its thread starts, read by it).
    std::string nextRunNotice_;
    std::string runStartNotice_;
    // The same for a run that continues one a silence ended: the ADC clock its start
    // reports is compared with the one the window was opened for.
    bool nextRunAfterReconnect_ = false;
    bool runAfterReconnect_ = false;
    bool closeRequested_ = false; // GUI thread only
    // The last start met a result layout the graph cannot hold (set by the work thread
    // before it ends the run, taken by the window).
    std::atomic<bool> layoutRefused_{false};
    // GUI thread only: no run, start, stop or search for the DSP is under way; the window
    // waits for the operator (before its first boot, after a stop, a refused layout). Only
    // then may the status key start a boot: otherwise a thread owns the link already.
    bool idle_ = true;
    // GUI thread only: a boot thread owns the link (no run has started from it yet), and
    // the DSP fell silent and is looked for again.
    bool bootUnderWay_ = false;
    bool lookingForDsp_ = false;
    // The window is closing: the link gives up what it waits for. Set once, never cleared.
    std::atomic<bool> closing_{false};
    WakeEvent closingWake_;
    void BeginClosing();
    // The operator was told that a file job holds the close; a further close while the
    // job still runs is carried out (a job hung on a drive would otherwise hold the
    // program for ever). Cleared when a job gives the keys back.
    std::atomic<bool> closeRefusedForJob_{false};
    // A file job did not end when the window closed (a drive that hangs): the program
    // ends without it once the settings are saved.
    bool fileJobLeft_ = false;

    // Layout.
    MainWindowLayout layout_;
    CRect client_, graphArea_, statusRect_, messageRect_, resultRect_;
    // What a result repaints, for the work thread's invalidation.
    SharedCopy<CRect> resultArea_;
    // The layers that change only with settings, layout or scheme, and their fingerprint
    // (GUI thread only).
    CBitmap staticLayers_;
    uint64_t staticFingerprint_ = 0;
    // Where the last paints drew over the kept picture, and whether the window shows
    // that picture everywhere else (GUI thread only).
    DrawnArea lastDrawn_;
    bool lastPaintWhole_ = false; // the last paint drew all of lastDrawn_, and nothing else
    size_t textsLeftInPlace_ = 0;
    bool screenKnown_ = false;
    int colorScheme_ = 0;
    int traceColorIndex_ = 0;
    CPen tracePens_[3];
    CPen gridPens_[2];
    CPen secondGridPen_;
    CFont smallFont_, bannerFont_;
    // The status key's faces, largest first: a long text (a capture's path, a link's
    // advice) takes a smaller size where its lines would not fit the key in the first.
    static constexpr int kStatusFaceSizes = 3;
    CFont statusFaces_[kStatusFaceSizes][2];
};
