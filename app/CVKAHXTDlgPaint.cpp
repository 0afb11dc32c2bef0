// The main window's layout and painting: the mode draws graticule, labels, title and
// traces; the window adds the banner and the status line. What changes only with the
// settings (background, graticule, labels, title) is kept as a picture; a result
// repaints only the areas it changes, over that picture.
#include <QImage>
#include <algorithm>
#include <string>
#include <utility>

#include "app/CVKAHXTDlg.h"
#include "app/MoreBTN_MenuDlg.h"
#include "app/StatusLine.h"
#include "core/DisplayState.h"
#include "core/GlobalSettings.h"
#include "core/LoggingSource.h"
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
// How wide the columns of what a paint draws are kept (see DrawnArea).
constexpr int kRestoreColumnWidth = 16;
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
    // The status key's sizes of type step down by a sixth of the interface font each.
    for (int i = 0; i < kStatusFaceSizes; ++i) {
        const int height = f.height - i * f.height / 6;
        const int width = std::max(1, f.width * height / f.height);
        for (int wide = 0; wide < 2; ++wide) {
            statusFaces_[i][wide].DeleteObject();
            statusFaces_[i][wide].CreateFont(height, width, 1200, wide ? "SimSun" : "Times New Roman");
        }
    }
    FitStatusKey();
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
    // Below the graph: the frequency labels, then the mode's result text. A result text of
    // several lines takes its room from the graph.
    const int labelRow = FontPairForWidth(client_.Width()).height;
    const int resultLines = mode_ ? std::max(1, mode_->ResultTextLines()) : 1;
    int resultRoom = 0;
    if (resultLines > 1) {
        // Measured as the paint draws it: lines of text one under the other take their
        // font's line spacing, more than a line's own height.
        CDC measure;
        measure.CreateCompatibleDC(nullptr);
        CFont* previous = measure.SelectObject(&g_uiFonts[0]);
        std::string sample = "Ag";
        for (int i = 1; i < resultLines; ++i)
            sample += "\nAg";
        CRect needed(0, 0, client_.Width(), 0);
        measure.DrawText(sample, &needed, DT_RIGHT | DT_CALCRECT);
        measure.SelectObject(previous);
        resultRoom = std::max(0, 4 + labelRow + needed.Height() + 4 - int(40 * scale));
    }
    const int bottom = keyRowTop - int(40 * scale) - resultRoom;
    const int divX = std::max(1, (right - x0) / kDivisions);
    // A second graph takes its share of the height at the top; the main graph keeps its
    // ten divisions below it.
    const int share = secondGraphShare <= 0 ? 0 : secondGraphShare == 50 ? 52 : std::min(secondGraphShare, 90);
    const int secondHeight = std::max(0, bottom - y0) * share / 100;
    const int divY = std::max(1, (bottom - y0 - secondHeight) / kDivisions);
    const int mainTop = y0 + secondHeight;
    graphArea_ = CRect(x0, y0, x0 + kDivisions * divX + 1, mainTop + kDivisions * divY);
    const CRect main(x0, mainTop, x0 + kDivisions * divX, mainTop + kDivisions * divY);
    const CRect second = share > 0 ? CRect(x0, y0, main.right, mainTop) : CRect();
    statusRect_ = CRect(graphArea_.right - 420, 2, graphArea_.right, y0 - 4);
    messageRect_ = CRect(x0 + 10, y0 + 6, graphArea_.right - 10, y0 + 60);
    // A mode's result text stands below the frequency labels, not over them.
    // It may be as wide as the graph: a cell mode's MIB decode is a long line.
    resultRect_ = CRect(x0, graphArea_.bottom + 4 + labelRow, graphArea_.right,
                        std::max(graphArea_.bottom + 4 + labelRow, keyRowTop - 4));
    // One rectangle round all three: a paint of a plain rectangle copies and clips
    // faster than one of several.
    CRect resultArea = graphArea_;
    for (const CRect& r : {statusRect_, resultRect_}) {
        resultArea.left = std::min(resultArea.left, r.left);
        resultArea.top = std::min(resultArea.top, r.top);
        resultArea.right = std::max(resultArea.right, r.right);
        resultArea.bottom = std::max(resultArea.bottom, r.bottom);
    }
    resultArea_.Set(resultArea);
    if (mode_) {
        std::lock_guard lock(modeMutex_);
        // Level coordinates count from the top of the graph area, so the main graph's top
        // edge lies the second graph's height (in level units) below their origin.
        mode_->SetGraphArea(main, second, divX, divY, y0, secondHeight, main.Height());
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
    if (const auto* log = dynamic_cast<const LoggingSource*>(mode_))
        in.loggingCounter = log->LoggingCounter();
    return in;
}

void CVKAHXTDlg::InvalidateGraph(bool wholeDrawingArea)
{
    const CRect area = resultArea_.Get();
    // A result changes the graph (traces, markers, their read-outs, the banner), the
    // status line and the mode's result text; the rest of the window stays as it is.
    InvalidateRect(wholeDrawingArea || area.IsRectEmpty() ? nullptr : &area, false);
}

void CVKAHXTDlg::OnPaint()
{
    CPaintDC paint(this);
    redrawsPainted_ = redrawsRequested_.load();
    CRect client;
    GetClientRect(&client);
    const CRect update = paint.UpdateRect();
    const bool wholeClient = update.left <= client.left && update.top <= client.top && update.right >= client.right &&
                             update.bottom >= client.bottom;
    const bool onScreen = PaintOnScreen();
    bool staticLayersChanged = false;
    {
        std::lock_guard lock(modeMutex_);
        // The unchanging layers come from their picture, copied pixel for pixel (the
        // picture has the screen's format); what a result changes is drawn over them.
        // Qt's backing store keeps a partly drawn frame off the screen.
        staticLayersChanged = RefreshStaticLayers(client);
        // Narrow columns: a trace's peaks lift only their own columns, and the noise
        // floor's band is all that the rest restores.
        DrawnArea drawn(kRestoreColumnWidth);
        // The columns keep within the graph's sides, as its traces do: a column at its edge
        // does not count as drawn beyond it. Each graph's columns have their own rows: a
        // trace above and a trace below restore their own bands, not all between them.
        const int left = graphArea_.left, right = graphArea_.right;
        int between = graphArea_.bottom; // one graph: a single band
        if (mode_ && !mode_->SecondGraph().IsRectEmpty() && mode_->SecondGraph().bottom > graphArea_.top)
            between = std::min(mode_->SecondGraph().bottom, graphArea_.bottom);
        drawn.SetColumnRows(graphArea_.top, between, left, right);
        drawn.AddColumnRows(between, graphArea_.bottom, left, right);
        {
            std::vector<DrawnArea::TextMark> known = lastDrawn_.Texts();
            std::sort(known.begin(), known.end());
            CDC probe;
            probe.SetDrawnAreaSink(&drawn);
            probe.SetKnownTexts(&known);
            PaintResultLayers(&probe);
        }
        CDC layers;
        if (!layers.CreateCompatibleDC(&paint))
            return;
        layers.SelectObject(&staticLayers_);
        // What a picture of this paint will cover whole needs no restoring first. The
        // parts are gathered and copied together.
        std::vector<CRect> toRestore;
        auto restore = [&](const CRect& area) {
            for (const CRect& r : drawn.OutsideOpaque(area))
                toRestore.push_back(r);
        };
        DrawnArea::Repaint repaint;
        const bool overLast = onScreen && screenKnown_ && !PaintErased() && !staticLayersChanged;
        if (overLast) {
            // The window still shows the kept picture under what the last paint drew:
            // only that and what this paint draws are restored. After a whole last paint,
            // its texts that come again alike and untouched stay as they stand.
            if (lastPaintWhole_) {
                repaint = DrawnArea::Over(lastDrawn_, drawn);
            } else {
                DrawnArea stale = lastDrawn_;
                stale.Add(drawn);
                repaint.restore = stale.Rects();
            }
            for (const CRect& r : repaint.restore) {
                CRect part(std::max(r.left, update.left), std::max(r.top, update.top), std::min(r.right, update.right),
                           std::min(r.bottom, update.bottom));
                if (!part.IsRectEmpty())
                    restore(part);
            }
        } else {
            restore(update);
        }
        paint.CopyAreas(toRestore, &layers);
        layers.SelectObject(static_cast<CBitmap*>(nullptr));
        textsLeftInPlace_ = repaint.inPlace.size();
        if (!repaint.inPlace.empty())
            paint.SetTextsInPlace(&repaint.inPlace);
        PaintResultLayers(&paint);
        paint.SetTextsInPlace(nullptr);
        if (onScreen) {
            // What lies outside this paint keeps the last paint's drawing.
            const CRect last = lastDrawn_.Bounds();
            const bool covered = lastDrawn_.IsEmpty() ||
                                 (last.left >= update.left && last.top >= update.top && last.right <= update.right &&
                                  last.bottom <= update.bottom);
            const CRect now = drawn.Bounds();
            // Everything this paint drew is on the screen, and nothing older beside it.
            lastPaintWhole_ = covered && (drawn.IsEmpty() || (now.left >= update.left && now.top >= update.top &&
                                                              now.right <= update.right && now.bottom <= update.bottom));
            if (!covered)
                drawn.Add(lastDrawn_);
            lastDrawn_ = drawn;
            screenKnown_ = wholeClient || (screenKnown_ && !staticLayersChanged);
        }
    }
    // Labels or title changed while only part of the window was painted: the rest follows.
    if (staticLayersChanged && !wholeClient)
        InvalidateRect(nullptr, false);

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

bool CVKAHXTDlg::RefreshStaticLayers(const CRect& client)
{
    // The layers are drawn once without painting, into a fingerprint: the picture is
    // redrawn only when that differs from the picture's own.
    uint64_t fingerprint = 0xcbf29ce484222325ull;
    {
        CDC probe;
        probe.SetFingerprintSink(&fingerprint);
        PaintStaticLayers(&probe, client);
    }
    if (staticLayers_.Width() == client.Width() && staticLayers_.Height() == client.Height() &&
        fingerprint == staticFingerprint_)
        return false;
    if (staticLayers_.Width() != client.Width() || staticLayers_.Height() != client.Height())
        staticLayers_.CreateCompatibleBitmap(nullptr, client.Width(), client.Height());
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return false;
    dc.SelectObject(&staticLayers_);
    PaintStaticLayers(&dc, client);
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    staticFingerprint_ = fingerprint;
    return true;
}

// Under the mode's lock: what changes only with the settings, the layout or the scheme.
void CVKAHXTDlg::PaintStaticLayers(CDC* dc, const CRect& client)
{
    const int scheme = colorScheme_;
    dc->FillSolidRect(client, kBackground[scheme]);
    if (mode_ == nullptr || statusCode_ != 0)
        return;
    CPen* grid = &gridPens_[scheme];
    const bool gridTexts = g_graticule.labelsPerDivision != 0;
    // A picture mode covers the graph with its picture, which holds its own grid: the
    // graticule only when it labels its grid. The axes and the title around the graph are
    // drawn as for every mode.
    if (!mode_->UsesBitmapDisplay() || gridTexts)
        mode_->DrawGraticule(dc, grid, &secondGridPen_);
    dc->SetTextColor(kBackground[scheme ^ 1]);
    CFont* previous = dc->SelectObject(&smallFont_);
    mode_->DrawAxisLabels(dc, traceColorIndex_);
    mode_->DrawTitleText(dc, traceColorIndex_);
    dc->SelectObject(previous);
}

// Under the mode's lock: what a result changes, over the static layers. A probe only
// finds where that goes: it changes nothing.
void CVKAHXTDlg::PaintResultLayers(CDC* dc)
{
    if (mode_ == nullptr || statusCode_ != 0)
        return;
    const int scheme = colorScheme_;
    const bool gridTexts = g_graticule.labelsPerDivision != 0;
    // The context as the static layers leave it.
    dc->SetBkColor(kBackground[scheme]);
    if (!mode_->UsesBitmapDisplay() || gridTexts)
        dc->SetTextColor(kBackground[scheme ^ 1]);
    // The texts in the grid (a mode's table) change with its results: drawn with them, on
    // the graticule and under everything else, not kept in the picture of the unchanging
    // layers, which would then be redrawn for every result.
    if (gridTexts) {
        CFont* previous = dc->SelectObject(&g_uiFonts[0]);
        mode_->DrawGridTexts(dc);
        dc->SelectObject(previous);
    }
    if (mode_->UsesBitmapDisplay())
        mode_->DrawBitmap(dc);
    if (!haveReply_.load() && !runFlag_.load())
        return;

    // The banner and the status line.
    const CommonSettingsBlock echo = Echo();
    dc->SetBkMode(TRANSPARENT);
    // A capture being written is told as a file job is, whichever runs.
    const uint8_t jobState = g_fileJobState.load();
    const uint8_t fileWork = jobState != FileJobState::kIdle ? jobState
                             : g_captureWriting.load()       ? uint8_t(FileJobState::kRunning)
                                                             : uint8_t(FileJobState::kIdle);
    std::string banner = BannerText(echo, variant_, fileWork);
    CFont* previous = nullptr;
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

    // Traces under the plot mapping: point positions and level coordinates to pixels,
    // kept inside the graph, which is what a result repaints.
    if (mode_->TraceExtentX() <= 0)
        return;
    dc->IntersectClipRect(graphArea_);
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
    dc->SelectClipRgn(nullptr);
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
    // The picture modes' pixel colours follow every switch, whoever makes it.
    g_pixelBackground = bright ? 0xFFFF : 0;
    g_pixelTrace = MoreBTN_MenuDlg::PixelTraceColour(traceColorIndex_, bright);
}
