// The main window's layout and painting: the mode draws graticule, labels, title and
// traces; the window adds the banner and the status line.
#include <QImage>
#include <utility>

#include "app/CVKAHXTDlg.h"
#include "app/StatusLine.h"
#include "core/DisplayState.h"
#include "core/GlobalSettings.h"
#include "core/RecordReplaySource.h"
#include "core/TestBase.h"
#include "core/ToolKeyHooks.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "ui/UiFonts.h"

namespace {
constexpr COLORREF kBackground[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
constexpr COLORREF kBanner = RGB(255, 0, 0);
constexpr COLORREF kDelta[2] = {RGB(255, 255, 0), RGB(0, 0, 255)};
constexpr int kDivisions = 10;
// Room that a desktop window's frame and title bar take on the screen beside its client.
constexpr CSize kFrameAllowance(16, 40);
} // namespace

void CVKAHXTDlg::ComputeLayout()
{
    // The keys go where the template puts them, scaled to the screen the window is on.
    const bool embedded = guiType_ >= 400;
    const CRect screen = GetScreenRect(!embedded);
    CSize area(screen.Width(), screen.Height());
    if (!embedded)
        area = CSize(area.cx - kFrameAllowance.cx, area.cy - kFrameAllowance.cy);
    if (const DialogTemplate* t = LayoutTemplate(kMainWindowTemplate)) {
        layout_ = LayoutMainWindow(*t, area, embedded);
        SetClientSize(layout_.client.cx, layout_.client.cy);
        for (const auto& [id, r] : layout_.controls)
            if (CWnd* control = GetDlgItem(id))
                control->MoveWindow(r.left, r.top, r.Width(), r.Height());
    }
    GetClientRect(&client_);
    CreateFonts();
}

void CVKAHXTDlg::CreateFonts()
{
    const FontPair f = FontPairForWidth(client_.Width());
    smallFont_.DeleteObject();
    smallFont_.CreateFont(f.height - 2, f.width - 1, 1200, "Times New Roman");
    bannerFont_.DeleteObject();
    bannerFont_.CreateFont(f.height + f.height / 2, f.width + f.width / 2, 1200, "Times New Roman");
    CreateUiFonts(f.height, f.width);
    CFont& keyFont = g_uiFonts[g_uiLanguage ? 1 : 0];
    for (int id = 107; id <= 129; ++id) {
        CColorButton& key = Key(id);
        key.SetFont(id == 122 ? &g_uiFonts[0] : &keyFont);
        key.m_textColour = RGB(0, 0, 0);
        key.m_faceColour = RGB(200, 200, 200);
        key.m_disabledFaceColour = RGB(232, 232, 232);
        key.m_shadowColour = RGB(128, 128, 128);
        key.InvalidateRect(nullptr);
    }
    statusKey_.SetFont(&g_uiFonts[0]);
    statusKey_.InvalidateRect(nullptr);
}

void CVKAHXTDlg::LayoutGraphs(int secondGraphShare)
{
    GetClientRect(&client_);
    // The graph fills what the keys leave (the key columns on the right, the key row
    // below), with room for the axis labels and the title in the font of this width.
    const double scale = std::max(1.0, FontPairForWidth(client_.Width()).height / 17.0);
    const int keyColumnLeft = layout_.controls.empty() ? client_.Width() : layout_.keyColumnLeft;
    const int keyRowTop = layout_.controls.empty() ? client_.Height() : layout_.keyRowTop;
    const int x0 = int(80 * scale);
    const int y0 = int(56 * scale);
    const int right = keyColumnLeft - int(24 * scale);
    const int bottom = keyRowTop - int(40 * scale);
    const int divX = std::max(1, (right - x0) / kDivisions);
    const int divY = std::max(1, (bottom - y0) / kDivisions);
    graphArea_ = CRect(x0, y0, x0 + kDivisions * divX + 1, y0 + kDivisions * divY);
    CRect main = CRect(x0, y0, x0 + kDivisions * divX, y0 + kDivisions * divY);
    CRect second;
    if (secondGraphShare > 0) {
        const int share = secondGraphShare == 50 ? 52 : secondGraphShare;
        const int secondHeight = main.Height() * share / 100;
        second = CRect(main.left, main.top, main.right, main.top + secondHeight);
        main.top = second.bottom;
    }
    statusRect_ = CRect(graphArea_.right - 420, 2, graphArea_.right, y0 - 4);
    messageRect_ = CRect(x0 + 10, y0 + 6, graphArea_.right - 10, y0 + 60);
    resultRect_ = CRect(graphArea_.right - 420, graphArea_.bottom + 4, graphArea_.right, keyRowTop - 4);
    if (mode_) {
        std::lock_guard lock(modeMutex_);
        mode_->SetGraphArea(main, second, divX, divY, y0, 0, main.bottom - y0);
        mode_->AllocGraticuleBuffers();
        mode_->BuildGraticule();
    }
}

StatusLineInputs CVKAHXTDlg::CurrentStatusLineInputs(const CommonSettingsBlock& echo) const
{
    StatusLineInputs in;
    in.echo = echo;
    in.variant = variant_;
    in.redrawsRequested = redrawsRequested_.load();
    if (const auto* source = dynamic_cast<const RecordReplaySource*>(mode_)) {
        in.recordState = uint8_t(source->RecordState());
        in.recordIndex = source->RecordIndex();
    }
    return in;
}

void CVKAHXTDlg::OnPaint()
{
    CPaintDC paint(this);
    redrawsPainted_ = redrawsRequested_.load();
    CRect client;
    GetClientRect(&client);
    // Every paint draws every layer into a picture of the whole window and copies it:
    // a partial update never shows half a frame.
    CBitmap picture;
    CDC memory;
    if (!picture.CreateCompatibleBitmap(&paint, client.Width(), client.Height()) || !memory.CreateCompatibleDC(&paint))
        return;
    memory.SelectObject(&picture);
    PaintInto(&memory, client);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(static_cast<CBitmap*>(nullptr));

    // A key's capture waits a few paints, so that its own dialog has gone from the screen;
    // without results coming in, the window repaints itself to count down.
    if (g_screenCaptureRequest.countdown > 0) {
        if (--g_screenCaptureRequest.countdown == 0)
            RequestScreenCapture(std::exchange(g_screenCaptureRequest.fileName, std::string()));
        else
            InvalidateGraph(true);
    }
    // The picture is taken once the frame is on the screen, keys included.
    if (captureRequest_) {
        captureRequest_ = false;
        PostMessage(kMsgCaptureScreen);
    }
}

void CVKAHXTDlg::PaintInto(CDC* dc, const CRect& client)
{
    const int scheme = colorScheme_;
    dc->FillSolidRect(client, kBackground[scheme]);
    std::lock_guard lock(modeMutex_);
    if (mode_ == nullptr || statusCode_ != 0)
        return;
    CPen* grid = &gridPens_[scheme];
    const bool gridTexts = g_graticule.labelsPerDivision != 0;
    CFont* previous = nullptr;
    auto drawGridTexts = [&] {
        dc->SetTextColor(kBackground[scheme ^ 1]);
        previous = dc->SelectObject(&g_uiFonts[0]);
        mode_->DrawGridTexts(dc);
        dc->SelectObject(previous);
    };
    if (mode_->UsesBitmapDisplay()) {
        // A picture mode draws its own picture; the grid only when it labels its grid.
        if (gridTexts) {
            mode_->DrawGraticule(dc, grid, &secondGridPen_);
            drawGridTexts();
        }
        mode_->DrawBitmap(dc);
    } else {
        mode_->DrawGraticule(dc, grid, &secondGridPen_);
        dc->SetTextColor(kBackground[scheme ^ 1]);
        previous = dc->SelectObject(&smallFont_);
        mode_->DrawAxisLabels(dc, traceColorIndex_);
        mode_->DrawTitleText(dc, traceColorIndex_);
        dc->SelectObject(previous);
        if (gridTexts)
            drawGridTexts();
    }
    if (!haveReply_.load() && !runFlag_.load())
        return;

    // The banner and the status line.
    const CommonSettingsBlock echo = Echo();
    dc->SetBkMode(TRANSPARENT);
    bool fileJobDone = false;
    std::string banner = BannerText(echo, variant_, g_fileJobState.load(), fileJobDone);
    if (fileJobDone) {
        g_fileJobState = FileJobState::kIdle;
        SetStatusText(LoadUiString(4804));
    }
    if (!banner.empty()) {
        previous = dc->SelectObject(&bannerFont_);
        dc->SetTextColor(kBanner);
        CRect r = messageRect_;
        dc->DrawText(banner, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        dc->SelectObject(previous);
    }
    if (mode_->UsesBitmapDisplay())
        return; // the picture modes show no status line and no traces
    const StatusLineInputs in = CurrentStatusLineInputs(echo);
    previous = dc->SelectObject(&g_uiFonts[0]);
    dc->SetTextColor(kBackground[scheme ^ 1]);
    CRect r = statusRect_;
    dc->DrawText(StatusLineText(in), &r, DT_RIGHT | DT_VCENTER);
    const std::string result = mode_->GetResultText();
    if (!result.empty()) {
        dc->SetTextColor(kDelta[scheme]);
        CRect rr = resultRect_;
        dc->DrawText(result, &rr, DT_RIGHT | DT_VCENTER);
    }
    dc->SelectObject(previous);
    DrawMarkerReadouts(dc);

    // Traces under the plot mapping: point positions and level coordinates to pixels.
    if (mode_->TraceExtentX() <= 0)
        return;
    const CRect graph = mode_->MainGraph();
    const int top = mode_->SecondGraph().IsRectEmpty() ? graph.top : std::min(graph.top, mode_->SecondGraph().top);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(graph.left, top);
    dc->SetViewportOrg(graph.left, top);
    dc->SetWindowExt(mode_->TraceExtentX(), mode_->LevelRange() * 100 - 1);
    dc->SetViewportExt(graph.Width() - 1, graph.Height() - 1);
    mode_->DrawOverlay(dc);
    CPen* pens[3] = {&tracePens_[0], &tracePens_[1], &tracePens_[2]};
    mode_->DrawTraces(dc, pens, traceColorIndex_);
    DrawMarkerSymbols(dc);
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
}

void CVKAHXTDlg::ToggleColorScheme()
{
    std::lock_guard lock(modeMutex_);
    colorScheme_ ^= 1;
    const bool bright = colorScheme_ == 1;
    g_drawColors.trace[1] = bright ? RGB(0, 0, 0) : RGB(255, 255, 0);
    g_drawColors.trace[2] = bright ? RGB(0, 0, 255) : RGB(0, 255, 255);
    g_drawColors.labelText = bright ? RGB(0, 0, 0) : RGB(255, 255, 255);
    for (int i : {1, 2}) {
        tracePens_[i].DeleteObject();
        tracePens_[i].CreatePen(PS_SOLID, 0, g_drawColors.trace[i]);
    }
    traceColorIndex_ = 2 * colorScheme_;
}
