#include "app/CVKAHXTDlg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/AppGlobals.h"
#include "app/DspAddressEditor.h"
#include "app/ModeFactory.h"
#include "app/MoreBTN_MenuDlg.h"
#include "app/OutputFolder.h"
#include "app/SettingsFile.h"
#include "app/StatusLine.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/DspLink.h"
#include "core/EutraBandTable.h"
#include "core/FileJobEnd.h"
#include "core/GlobalSettings.h"
#include "core/GnssFix.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "core/ToolKeyHooks.h"
#include "core/WindowMessages.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ProcessEnd.h"
#include "platform/gui/EventLoop.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "resources/WindowIcon.h"
#include "ui/CaptionFit.h"
#include "ui/ShowMessage.h"
#include "ui/UiFonts.h"

namespace {
constexpr int kFileHandlingInProgress = 3552;
constexpr int kEmbeddedCloseWarning = 3524;
constexpr int kKeyMore = 113;
// How long a closing window waits for a file job to stop before it leaves it behind.
constexpr int kFileJobEndWaitMs = 500;
constexpr const char* kDebugLogFile = "results\\DEBUG_output.txt";
} // namespace

CVKAHXTDlg::CVKAHXTDlg(uint32_t dspAddress, int guiType, bool alternateTitle)
    : CDialog(LayoutTemplate(kMainWindowTemplate), nullptr), dspAddress_(dspAddress), guiType_(guiType),
      alternateTitle_(alternateTitle)
{
    packet_.SetSequence(255);
    packet_.SetCommandSignal(&workWake_);
    connection_.cancel = &closing_;
    g_fileJobState.store(FileJobState::kIdle);
    InstallToolKeyHooks();
    DeviceInfoBlock info = g_deviceInfo.Get();
    info.bytes[1] = 0;
    g_deviceInfo.Set(info);
    debugLog_ = OpenFile(kDebugLogFile, "w");
    for (int i = 0; i < 3; ++i)
        tracePens_[i].CreatePen(PS_SOLID, 0, g_drawColors.trace[i]);
    gridPens_[0].CreatePen(PS_SOLID, 1, RGB(50, 50, 50));
    gridPens_[1].CreatePen(PS_SOLID, 1, RGB(220, 220, 220));
    secondGridPen_.CreatePen(PS_SOLID, 2, RGB(128, 128, 128));
    SetMessageOwner(this);
}

CVKAHXTDlg::~CVKAHXTDlg()
{
    JoinThreads();
    packet_.SetCommandSignal(nullptr);
    if (mode_) {
        mode_->Destroy();
        mode_ = nullptr;
    }
    if (everDrawn_.load())
        SaveSettingsFile();
    if (debugLog_)
        std::fclose(debugLog_);
    if (fileJobLeft_) {
        // The program ends with its settings saved; the job's file stays under its
        // temporary name, never under the name of a whole file.
        if (g_restartCode.load() == RestartCode::kEnd && g_endPastHungFileJob.load())
            EndProcessNow(g_programExitStatus.load());
        // Nothing the window frees may still be in use: the job is awaited.
        if (fileJobThread_)
            fileJobThread_->WaitForEnd();
        while (FileWorkRunning())
            Sleep(10); // a capture writer the link left
    }
    SetMessageOwner(nullptr);
    g_toolKeyHooks.runMoreMenu = nullptr;
    g_toolKeyHooks.isPaused = nullptr;
    g_toolKeyHooks.guiType = nullptr;
    g_toolKeyHooks.getOutputFolder = nullptr;
    g_toolKeyHooks.editDspAddress = nullptr;
}

// What the modes' capture-tools keys read of this window and of the storage.
void CVKAHXTDlg::InstallToolKeyHooks()
{
    g_toolKeyHooks.isPaused = [this] { return paused_.load(); };
    g_toolKeyHooks.guiType = [this] { return guiType_; };
    g_toolKeyHooks.getOutputFolder = [](uint32_t unitBytes, uint8_t flags, uint32_t* freeUnits) {
        return GetOutputFolder(unitBytes, flags, freeUnits);
    };
    g_toolKeyHooks.runMoreMenu = [this](DspCommandPacket& packet) { return RunMoreBTN_Menu(this, packet); };
    g_toolKeyHooks.editDspAddress = [this](DspCommandPacket& packet) { EditDspIpAddress(dspAddress_, FileGuiType(), packet); };
}

void CVKAHXTDlg::BeginClosing()
{
    if (!closing_.exchange(true))
        closingWake_.Raise();
}

void CVKAHXTDlg::JoinThreads()
{
    // Every thread the window started ends before what it uses goes away. The link gives
    // up what it waits for, so that none of them holds the end.
    BeginClosing();
    cancelBoot_ = true;
    // Counted, so that a run still starting does not set its flag again and measure on.
    StopMeasurement(StopReason::kClose);
    for (auto* thread : {&bootThread_, &workThread_})
        if (*thread)
            (*thread)->WaitForEnd();
    if (fileJobThread_ && !fileJobThread_->Finished()) {
        AskFileJobStop(); // the worker stops before its next file
        // One blocked in a drive that hangs never gets there: it is left behind.
        fileJobLeft_ = !fileJobThread_->WaitForEnd(kFileJobEndWaitMs);
    }
    // A capture writer that the link left behind for the same reason.
    if (FileWorkRunning())
        fileJobLeft_ = true;
}

void CVKAHXTDlg::DoDataExchange(CDataExchange* dx)
{
    for (int i = 0; i < 14; ++i)
        DDX_Control(dx, 107 + i, softKeys_[size_t(i)]);
    for (int i = 0; i < 9; ++i)
        DDX_Control(dx, 121 + i, bottomKeys_[size_t(i)]);
    DDX_Control(dx, IDOK, statusKey_);
}

CColorButton& CVKAHXTDlg::Key(int id)
{
    if (id >= 107 && id <= 120)
        return softKeys_[size_t(id - 107)];
    if (id >= 121 && id <= 129)
        return bottomKeys_[size_t(id - 121)];
    return statusKey_;
}

BOOL CVKAHXTDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The operator's language from the first text on: the settings themselves are read
    // once the instrument has said which it is, and a window that finds none still
    // speaks it.
    TakeLanguageFromSettingsFile();
    // Without a DSP the search takes seconds: it runs beside the window's events, so that
    // a signal ends it (and the program) at once. Broken off so, the start has not reached
    // its instrument, and the exit status says so as after a search that found none.
    int code = 0;
    auto search = [&](bool retry) {
        RunKeepingEventsFlowing([&] { code = ConnectDsp(connection_, dspAddress_, guiType_, retry); });
        if (!Closing())
            return true;
        statusCode_ = StartupStatus::kNoDsp;
        return false;
    };
    if (!search(false))
        return true;
    // Started as the previous program after an upgrade that could not run: the operator
    // is told before anything else, or the old program would pass for the new one.
    if (g_upgradeUndone.exchange(false))
        PostMessage(kMsgShowUpgradeUndone);
    if (code < 0) {
        StartFallbackTest(StartupStatus::kNoConnection);
        return true;
    }
    if ((code & 0x7F) == 0) {
        if (!search(true))
            return true;
        if (code < 0) {
            StartFallbackTest(StartupStatus::kNoConnection);
            return true;
        }
        if ((code & 0x7F) == 0) {
            StartFallbackTest(StartupStatus::kNoDsp);
            return true;
        }
    }
    const int c = code & 0x7F;
    if (c == 1) {
        StartFallbackTest(StartupStatus::kVersionMismatch);
        return true;
    }
    if (c > 7) {
        // An answer this program does not know: say so, with the code.
        startupAnswer_ = c;
        StartFallbackTest(StartupStatus::kUnknownAnswer);
        return true;
    }
    variant_ = VariantOfHandshake(c);
    statusCode_ = StartupStatus::kNone;
    GnssFix fix = g_gnssFix.Get();
    fix.bytes[16] = 0;
    g_gnssFix.Set(fix);
    LoadSettingsFile(variant_);
    InitEutraBandTable();
    // The ultrasonic instrument opens on its pulse-echo test, the others on the analyser.
    const uint8_t firstMode = variant_ == InstrumentVariant::kHxt ? 1 : 0;
    modeNumber_ = firstMode;
    modeTitleId_ = variant_ == InstrumentVariant::kHxt ? 2514 : 2450;
    packet_.SetModeId(firstMode);
    mode_ = CreateMode(variant_, firstMode, this, &packet_, debugLog_);
    if (mode_ == nullptr) {
        StartFallbackTest(StartupStatus::kModeResourceError);
        return true;
    }
    ComputeLayout();
    LayoutGraphs(mode_->GetSecondGraphShare());
    UpdateTitle();
    UpdateSoftKeyCaptions();
    OnOK();
    return true;
}

void CVKAHXTDlg::StartFallbackTest(int status)
{
    statusCode_ = status;
    idle_ = false; // nothing starts here: the window only says why it ends
    variant_ = InstrumentVariant::kVka;
    mode_ = CreateMode(InstrumentVariant::kVka, 0, this, &packet_, debugLog_);
    ComputeLayout();
    if (mode_)
        LayoutGraphs(mode_->GetSecondGraphShare());
    UpdateTitle();
    if (mode_)
        UpdateSoftKeyCaptions();
    PostMessage(kMsgShowStartupStatus);
}

void CVKAHXTDlg::OnOK()
{
    if (statusCode_ != StartupStatus::kNone) {
        OnCancel();
        return;
    }
    if (runFlag_.load()) {
        const bool pause = !paused_.load();
        paused_ = pause;
        {
            std::lock_guard lock(modeMutex_);
            ApplyKeyRules(true);
        }
        SetStatusText(LoadUiString(pause ? 4796 : 4800));
        return;
    }
    // A run that stops or starts, or a search for the DSP, owns the link until the DSP
    // answers and the mode the operator picked runs: a boot beside it would handshake on
    // the same socket and start a second run that nothing stops. The key resumes only a
    // window that waits for the operator.
    if (!idle_)
        return;
    // A DSP this window has measured with is looked for, once it falls silent, as the
    // reconnect looks for it: for as long as the operator leaves the window open. Only the
    // first boot, of the DSP the start-up search has just found, gives up and ends.
    reconnecting_ = haveReply_.load();
    StartBootThread();
}

bool CVKAHXTDlg::FileJobRefusesClose()
{
    if (!FileWorkRunning())
        return false;
    ShowMessage("", kFileHandlingInProgress);
    return true;
}

void CVKAHXTDlg::OnCancel()
{
    // Told that a file job runs and closing again: the operator insists (the job may hang
    // on its drive for ever), and the window ends without waiting for it long.
    const bool insisting = closeRefusedForJob_.load() && FileWorkRunning();
    if (!insisting && FileJobRefusesClose()) {
        closeRefusedForJob_ = true;
        return;
    }
    if (runFlag_.load()) {
        if (guiType_ >= 400)
            ShowMessage("", kEmbeddedCloseWarning);
        BeginClosing();
        stopReason_ = StopReason::kClose;
        runFlag_ = false; // the window closes when the work thread has ended
        workWake_.Raise();
        return;
    }
    BeginClosing();
    cancelBoot_ = true;
    // A run may still be starting (its flag is set once the instrument acknowledged the
    // start): the stop is counted, so that it ends at once instead of measuring on for a
    // window that has gone.
    StopMeasurement(StopReason::kClose);
    EndDialog(IDCANCEL);
}

void CVKAHXTDlg::CloseOnRequest()
{
    closeRequested_ = true;
    BeginClosing();
    cancelBoot_ = true;
    if (runFlag_.load()) {
        stopReason_ = StopReason::kClose;
        runFlag_ = false; // the window ends when the work thread has
        workWake_.Raise();
        return;
    }
    StopMeasurement(StopReason::kClose); // a run still starting ends at once
    EndDialog(IDCANCEL);
}

BOOL CVKAHXTDlg::OnCommand(int controlId)
{
    EndLastingStatusText();
    // What a key writes into the settings words is the operator's until the instrument
    // has taken it.
    DspCommandPacket::OperatorEdit edit(packet_);
    if (controlId >= SoftKey::kFirst && controlId <= SoftKey::kLast) {
        OnSoftKey(controlId);
        return true;
    }
    if (controlId >= 121 && controlId <= 126) {
        OnMarkerButton(controlId);
        return true;
    }
    if (controlId >= 127 && controlId <= 129) {
        OnReplayButton(controlId);
        return true;
    }
    return CDialog::OnCommand(controlId);
}

void CVKAHXTDlg::EnableSoftKeys(bool enable)
{
    for (int id = 107; id <= 129; ++id)
        Key(id).EnableWindow(enable || id == kKeyMore);
    statusKey_.EnableWindow(enable);
}

// Keys held for a capture or a file job are given back by its end alone: a mode's own
// rule, or the end of a recording, run meanwhile, does not free them.
void CVKAHXTDlg::EnableTestKeys(bool enable)
{
    for (int id : {107, 108, 109, 110, 111, 114, 115, 116, 117, 118, 119})
        Key(id).EnableWindow(enable && !captureHoldsKeys_.load());
    if (enable && mode_)
        mode_->UpdateControlStates();
}

void CVKAHXTDlg::SetKeyText(int keyId, const std::string& text) { Key(keyId).SetWindowText(text); }

void CVKAHXTDlg::EnableKey(int keyId, bool enable)
{
    const bool held = keyId >= SoftKey::kFirst && keyId <= SoftKey::kLast && captureHoldsKeys_.load();
    Key(keyId).EnableWindow(enable && !held);
}

void CVKAHXTDlg::SetStatusText(const std::string& text)
{
    // A text of the program's own state (a pause, a lost DSP, a failure) replaces a lasting
    // one and ends its stay: the running texts that follow may replace it in turn.
    {
        std::lock_guard lock(statusMutex_);
        lastStatusText_ = text;
        statusStay_ = StatusStay::kNone;
    }
    ShowLastStatusText();
}

void CVKAHXTDlg::ShowLastStatusText()
{
    // Laid out where the key's size and fonts are: on the window's thread. The layout takes
    // the last text set, so texts from several threads end in the order their callers set
    // them.
    if (OnGuiThread())
        FitStatusKey();
    else
        PostMessage(kMsgFitStatusKey);
}

void CVKAHXTDlg::FitStatusKey()
{
    std::vector<CaptionFaces> faces;
    for (auto& pair : statusFaces_)
        faces.push_back({&pair[0], &pair[1]});
    CRect key;
    statusKey_.GetClientRect(&key);
    const FittedCaption fitted = FitCaption(StatusText(), faces, CSize(key.Width(), key.Height()), statusKey_.GetStyle());
    CFont* pair = statusFaces_[std::min<size_t>(fitted.faces, kStatusFaceSizes - 1)];
    if (pair[0].IsCreated()) {
        statusKey_.m_captionFaces = {&pair[0], &pair[1]};
        statusKey_.SetFont(&pair[0]);
    }
    statusKey_.SetWindowText(fitted.text);
    statusKey_.InvalidateRect(nullptr);
}

void CVKAHXTDlg::ShowOutcome(const std::string& text, Outcome outcome)
{
    {
        std::lock_guard lock(statusMutex_);
        if (outcome == Outcome::kDone && statusStay_ == StatusStay::kFailed)
            return;
        lastStatusText_ = text;
        statusStay_ = outcome == Outcome::kDone ? StatusStay::kDone : StatusStay::kFailed;
    }
    ShowLastStatusText();
}

void CVKAHXTDlg::ShowProgress(const std::string& text)
{
    {
        std::lock_guard lock(statusMutex_);
        if (statusStay_ == StatusStay::kFailed)
            return;
        lastStatusText_ = text;
        statusStay_ = StatusStay::kNone;
    }
    ShowLastStatusText();
}

void CVKAHXTDlg::SetRunningStatusText(const std::string& text)
{
    {
        std::lock_guard lock(statusMutex_);
        if (statusStay_ != StatusStay::kNone)
            return;
        lastStatusText_ = text;
    }
    ShowLastStatusText();
}

void CVKAHXTDlg::EndLastingStatusText()
{
    std::lock_guard lock(statusMutex_);
    statusStay_ = StatusStay::kNone;
}

std::string CVKAHXTDlg::StatusText() const
{
    std::lock_guard lock(statusMutex_);
    return lastStatusText_;
}

void CVKAHXTDlg::PostWindowMessage(unsigned message) { PostMessage(message); }

CFont* CVKAHXTDlg::TitleFont() { return &g_uiFonts[g_uiLanguage ? 1 : 0]; }

void CVKAHXTDlg::StopMeasurement(uint8_t stopReason)
{
    std::lock_guard lock(stopMutex_);
    // A stop that ends the window (a close, a relaunch, a new link) or hands the instrument
    // over is carried out as asked: a key, a pick or the DSP's push that comes while the
    // run still ends (its command waiting for an answer) does not turn it into a restart
    // or a switch. Only the close goes before them all.
    const int current = stopReason_.load();
    const bool ending = !runFlag_.load() && (current == StopReason::kClose || current == StopReason::kLinkLost ||
                                             current == StopReason::kStopRequest);
    if (!ending || stopReason == StopReason::kClose)
        stopReason_ = stopReason; // the reason first, then the run flag
    runFlag_ = false;
    ++stopRequests_;
    workWake_.Raise();
}

void CVKAHXTDlg::SetPendingMode(uint8_t modeId, const uint8_t* setup64)
{
    std::copy(setup64, setup64 + 64, pendingSetup_.begin());
    modeNumber_ = modeId;
}

void CVKAHXTDlg::EnableCaptureKeys(bool enable) { HoldKeysForFileWork(keysHeldForCapture_, !enable); }

void CVKAHXTDlg::EnableFileJobKeys(bool enable) { HoldKeysForFileWork(keysHeldForFileJob_, !enable); }

void CVKAHXTDlg::HoldKeysForFileWork(std::atomic<bool>& holder, bool hold)
{
    // A capture's end does not free the keys of a file job that still runs, nor the
    // other way round. Under one lock, so that the key states queued from the two
    // threads end in the order of their holds.
    std::lock_guard lock(keyHoldMutex_);
    holder = hold;
    const bool held = keysHeldForCapture_.load() || keysHeldForFileJob_.load();
    captureHoldsKeys_ = held;
    if (!held)
        closeRefusedForJob_ = false; // the work has ended: the next is refused anew
    for (int id = 107; id <= 120; ++id)
        Key(id).EnableWindow(!held);
    statusKey_.EnableWindow(!held);
    // Freed keys are not all the mode's to press: its own rules (a key it greys in this
    // state, a paused display's keys) are put back by the window's thread.
    if (!held)
        PostMessage(kMsgKeyRulesBack);
}

void CVKAHXTDlg::SetLastCaptureName(const std::string& name) { lastCaptureName_ = name; }

void CVKAHXTDlg::PostRetrieveRecording() { PostWindowMessage(WindowMessage::MSG_RETRIEVE_RECORDING); }

void CVKAHXTDlg::UpdateTitle()
{
    if (guiType_ >= 400) {
        // The embedded window has no caption and covers its screen.
        ModifyStyle(WS_CAPTION, 0);
        const CRect screen = GetScreenRect(false);
        MoveWindow(screen.left, screen.top, layout_.client.cx, layout_.client.cy);
        return;
    }
    std::string title = alternateTitle_ ? LoadUiString(3075) : LoadUiString(3070);
    if (!alternateTitle_)
        title += variant_ == InstrumentVariant::kVka ? " VKA-300" : variant_ == InstrumentVariant::kPeb ? " PEB_VNA-300"
                                                                                                      : " HXT-300";
    char version[32];
    std::snprintf(version, sizeof version, " ver %u", 20260427u);
    SetWindowText(title + version);
    SetIcon(IconResource(kMainWindowIcon), true);
    SetClientSize(layout_.client.cx, layout_.client.cy);
}

void CVKAHXTDlg::UpdateSoftKeyCaptions()
{
    if (mode_ == nullptr)
        return;
    for (int id = 107; id <= 120; ++id)
        Key(id).SetWindowText(mode_->GetSoftKeyText(id));
    const std::pair<int, int> bottom[] = {{123, 1950}, {124, 1954}, {125, 1958}, {126, 1962},
                                          {127, 2050}, {128, 2058}, {129, 2054}};
    for (auto [id, text] : bottom)
        Key(id).SetWindowText(LoadUiString(text));
    SelectMarker();
}
