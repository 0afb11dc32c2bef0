/*
 * Test helpers and a fixture that drive the operator's window against the simulated DSP. SetUp
 * moves into a fresh temporary folder, installs the mode factories and starts the simulator. Run
 * opens the window modally, and the modal responder hands the window itself to the test body.
 * Every other dialog goes to Answer, which takes the scripted steps in order. The waits (Redrawn,
 * Settle, Restarted) use Pump to keep pace with the simulator's results, and the pixel helpers
 * inspect pictures grabbed from the window.
 */
#include "tests/modes/LiveModeFixture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "app/AppGlobals.h"
#include "app/StatusLine.h"
#include "core/CommandCode.h"
#include "modes/ModeFactories.h"
#include "resources/UiGlobals.h"
#include "ui/Display_Dlg.h"
#include "ui/Multi_SelectionDlg.h"

namespace fs = std::filesystem;

std::vector<std::vector<uint8_t>> CommandsWithCode(const sim::DspSimulator& dsp, uint8_t code)
{
    std::vector<std::vector<uint8_t>> found;
    // Byte 1 of each received datagram holds its command code, and matches keep their order of
    // receipt.
    for (auto& c : CommandsReceived(dsp))
        if (c[1] == code)
            found.push_back(c);
    return found;
}

void Drag(QWidget* w, QPoint from, QPoint to)
{
    // The press at `from` reports LeftButton as held and the release at `to` reports no button,
    // with no move events between them; Click uses the same point for both.
    for (auto [type, at] : {std::pair{QEvent::MouseButtonPress, from}, std::pair{QEvent::MouseButtonRelease, to}}) {
        const bool press = type == QEvent::MouseButtonPress;
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      press ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton), Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
}

void Click(QWidget* w, QPoint at) { Drag(w, at, at); }

// Column x of the picture holds a pixel of this colour within `tolerance` of y.
bool HasPixelNear(const QImage& image, int x, int y, QRgb colour, int tolerance)
{
    // Rows outside the picture are skipped, so with tolerance 1 at y=0 only rows 0 and 1 are
    // checked.
    for (int dy = -tolerance; dy <= tolerance; ++dy)
        if (y + dy >= 0 && y + dy < image.height() && image.pixel(x, y + dy) == colour)
            return true;
    return false;
}

int PixelsOf(const QImage& image, const CRect& r, QRgb colour)
{
    int n = 0;
    // The rectangle is read half-open, from left/top up to but not including right/bottom, and
    // clipped to the picture; a rectangle wholly outside it counts 0.
    for (int y = std::max(0, r.top); y < std::min(image.height(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(image.width(), r.right); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

bool Redrawn(CVKAHXTDlg& window, uint32_t count)
{
    // Every run start sets the window's count back to zero (a restart, or the run after a
    // silence), and a run shows no trace of its own before its first result: the redraws
    // are counted across such a start, and the wait ends only with a run that measures and
    // has drawn.
    uint32_t seen = window.RedrawsRequested(), drawn = 0;
    const bool done = Pump(
        [&] {
            const uint32_t now = window.RedrawsRequested();
            // When the count falls, the window restarted from zero, so all of `now` is new: with
            // seen 7 and now 2 after a restart, drawn grows by 2, not by a wrapped difference.
            drawn += now >= seen ? now - seen : now;
            seen = now;
            return drawn >= count && window.Measuring() && window.TracesDrawn();
        },
        15000);
    // Lets the paints queued by the last redraw requests run before the caller grabs a picture.
    QCoreApplication::processEvents();
    return done;
}

double ReadoutMm(const std::string& text)
{
    double us = 0, mm = -1;
    const size_t at = text.find(" @ ");
    // Parsing starts at " @ ", so "M1: -6.0 dB @ 8.50 us, 25.05 mm" gives 25.05; a missing " @ "
    // or either number failing to parse gives -1.
    if (at == std::string::npos || std::sscanf(text.c_str() + at, " @ %lf us, %lf mm", &us, &mm) != 2)
        return -1;
    return mm;
}

void LiveModeTest::SetUp()
{
    TestApp();
    if (options_.prepareDialogs)
        PrepareDialogs();
    g_uiLanguage = 0;
    // The old directory is saved for TearDown; PrepareFolder runs inside the new folder, after
    // results/ and cfg/ exist and before the simulator starts.
    previous = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_directories("results");
    fs::create_directories("cfg");
    PrepareFolder();
    InstallModeFactories();
    g_restartCode = RestartCode::kEnd;
    sim::SimOptions sim;
    sim.variant = options_.variant;
    dsp = StartSimulator(sim);
}

void LiveModeTest::TearDown()
{
    g_uiLanguage = 0;
    fs::current_path(previous);
}

int LiveModeTest::Answer(CDialog& d)
{
    // The recorded title is a message box's message, or any other dialog's window text; for a
    // list, its m_itemCount items are also copied.
    if (auto* message = dynamic_cast<Display_Dlg*>(&d))
        asked.push_back(message->m_message);
    else
        asked.push_back(d.GetWindowText());
    if (auto* list = dynamic_cast<Multi_SelectionDlg*>(&d))
        lists.emplace_back(list->m_items, list->m_items + list->m_itemCount);
    // A dialog with no step left fails the test and is cancelled, so the run does not hang on it.
    if (steps.empty()) {
        ADD_FAILURE() << "unscripted dialog " << asked.back();
        return IDCANCEL;
    }
    // Steps are used first in, first out, one per dialog.
    DialogStep step = std::move(steps.front());
    steps.pop_front();
    return step(d);
}

void LiveModeTest::Run(const Body& body)
{
    CVKAHXTDlg window(dsp->Address(), guiType, false);
    window.Connection().port = dsp->Port();
    window.Connection().localPort = 0;
    // Only the window's own DoModal runs the body; window_ points at the window just while the
    // body runs, which Restarted relies on.
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window)
            return Answer(d);
        d.Widget()->show();
        EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
        window_ = &window;
        body(window, d);
        window_ = nullptr;
        // When the body did not end the dialog, OnCancel closes it, and the pump waits for its
        // result, which becomes DoModal's result.
        if (d.ModalResult() < 0)
            window.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
}

bool LiveModeTest::ChooseMode(CVKAHXTDlg& window, int menuItem, const std::function<bool()>& ready)
{
    // The step is queued before key 120 is pressed so that the menu dialog takes it; an empty
    // queue afterwards shows that the menu was opened and answered.
    steps.push_back(Pick(menuItem));
    window.OnCommand(120);
    EXPECT_TRUE(steps.empty());
    const bool done = Pump(ready);
    EXPECT_TRUE(done) << window.StatusText();
    return done;
}

void LiveModeTest::Settle(int results, int quietMs)
{
    // The target is counted from the results already sent; the second Pump, whose condition never
    // holds, just lets the window draw for quietMs.
    const int until = dsp->ResultsSent() + results;
    Pump([&] { return dsp->ResultsSent() >= until; }, 10000);
    Pump([] { return false; }, quietMs);
}

void LiveModeTest::ExpectShownIsWholeRepaint(CVKAHXTDlg& window, const std::string& name)
{
    // Five more redraw requests mean that results are arriving and being drawn before the
    // simulator is silenced.
    const uint32_t from = window.RedrawsRequested();
    EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() >= from + 5; }, 15000)) << window.StatusText();
    // Silence, so that nothing is painted between the two pictures: until no result has
    // come for a while and every paint asked for has been made.
    dsp->SetSilent(true);
    // The loop stops after the first 300 ms with no new redraw request, or after 20 rounds (about
    // 6 s).
    for (int i = 0; i < 20; ++i) {
        const uint32_t redraws = window.RedrawsRequested();
        Pump([] { return false; }, 300);
        if (window.RedrawsRequested() == redraws)
            break;
    }
    QWidget* widget = window.Widget();
    // `shown` is what the screen displays for the window, and `whole` is a fresh render of the
    // widget; both are converted to RGB32 so that only colours are compared.
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(widget->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = GrabImage(widget).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    SavePicture(shown, name + "_as_shown");
    EXPECT_EQ(shown.size(), whole.size());
    if (shown.size() == whole.size()) {
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0) << name << ": pixels the window shows unlike a whole repaint";
    }
    dsp->SetSilent(false);
}

void LiveModeTest::Restarted(size_t startsBefore)
{
    // Both conditions must hold: a start command beyond startsBefore, and a measuring window;
    // outside a body window_ is null, so the second wait fails.
    EXPECT_TRUE(Pump([&] { return CommandsWithCode(*dsp, CommandCode::kStart).size() > startsBefore; }));
    EXPECT_TRUE(Pump([&] { return window_ && window_->Measuring(); }));
    Settle(3);
}

CRect InkBox(const QImage& image, const CRect& r, QRgb colour)
{
    // The box starts inside out (right and bottom at r's left and top), so each matching pixel
    // stretches it; with no match, right stays below left and the width is not positive.
    CRect box(r.right, r.bottom, r.left, r.top);
    for (int y = std::max(0, r.top); y < std::min(image.height(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(image.width(), r.right); ++x)
            if (image.pixel(x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                // Right and bottom are exclusive, one past the last ink pixel.
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

int AxisLabelDigitHeight(int clientWidth)
{
    const FontPair f = FontPairForWidth(clientWidth);
    CFont font;
    font.CreateFont(f.height - 2, f.width - 1, 1200, "Times New Roman");
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        CDC dc(&painter);
        dc.SelectObject(&font);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(10, 10, "-100");
    }
    const CRect ink = InkBox(image, CRect(0, 0, 200, 80), qRgb(0, 0, 0));
    return ink.Height();
}


int ExpectTextsInsideCells(const QImage& picture, const std::vector<CRect>& cells,
                           const std::vector<std::string>& texts, QRgb text, QRgb grid)
{
    int tallest = 0;
    // Only as many cells as both vectors hold are checked.
    for (size_t i = 0; i < cells.size() && i < texts.size(); ++i) {
        const CRect& cell = cells[i];
        SCOPED_TRACE(testing::Message() << "cell " << i << " '" << texts[i] << "'");
        // The rows of the lines along the cell's top and bottom, found by their colour
        // near the cell's left edge.
        auto lineRows = [&](int y) {
            std::vector<int> rows;
            for (int dy = -1; dy <= 1; ++dy)
                if (y + dy >= 0 && y + dy < picture.height() && picture.pixel(cell.left + 3, y + dy) == grid)
                    rows.push_back(y + dy);
            return rows;
        };
        const std::vector<int> top = lineRows(cell.top), bottom = lineRows(cell.bottom);
        EXPECT_FALSE(top.empty()) << "a line along the top at " << cell.top;
        EXPECT_FALSE(bottom.empty()) << "a line along the bottom at " << cell.bottom;
        // An empty cell only needs its lines.
        if (texts[i].empty())
            continue;
        // No text is drawn over the lines: a text across one would cover it.
        for (const std::vector<int>* rows : {&top, &bottom})
            for (int y : *rows)
                EXPECT_EQ(PixelsOf(picture, CRect(cell.left + 1, y, cell.right - 1, y + 1), text), 0)
                    << "text over the line at " << y;
        // When a line was not found, the cell's own edge bounds the ink band instead.
        const int inkTop = top.empty() ? cell.top : top.back() + 1;
        const int inkBottom = bottom.empty() ? cell.bottom : bottom.front();
        const CRect ink = InkBox(picture, CRect(cell.left + 2, inkTop, cell.right - 2, inkBottom), text);
        if (ink.Width() <= 0) {
            ADD_FAILURE() << "no text drawn between the lines";
            continue;
        }
        // Clear of both lines by a pixel at least.
        EXPECT_GT(ink.top, inkTop) << "ink from " << ink.top;
        EXPECT_LT(ink.bottom, inkBottom) << "ink to " << ink.bottom;
        tallest = std::max(tallest, ink.Height());
    }
    return tallest;
}
