#pragma once
// The operator's window against the simulated DSP on loopback: a fresh working folder with
// results/ and cfg/, the simulator of one instrument variant, the window opened offscreen,
// and the dialogs its keys open answered by scripted steps in order.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CVKAHXTDlg.h"
#include "sim/DspSimulator.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

// The command datagrams with this code the simulator received, in order.
std::vector<std::vector<uint8_t>> CommandsWithCode(const sim::DspSimulator& dsp, uint8_t code);

// A left click at `at`, and a left-button drag from `from` to `to`, on the widget.
void Click(QWidget* w, QPoint at);
void Drag(QWidget* w, QPoint from, QPoint to);

// Column x of the picture holds a pixel of this colour within `tolerance` of y.
bool HasPixelNear(const QImage& image, int x, int y, QRgb colour, int tolerance);
// The pixels of this colour inside the rectangle (clipped to the picture).
int PixelsOf(const QImage& image, const CRect& r, QRgb colour);
// The bounding box of the pixels of this colour inside the rectangle; without any, a box
// with no width.
CRect InkBox(const QImage& image, const CRect& r, QRgb colour);
// How tall the spectrum analyser's level labels stand: the ink of "-100" in the small
// font that a window this wide draws its axis labels in.
int AxisLabelDigitHeight(int clientWidth);
// Every text of a table stands inside its cell: none covers the grid's lines along the
// cell's top and bottom (in `grid`, looked for near the cell's left edge), and each
// keeps a pixel clear of them. Returns the tallest text's ink height.
int ExpectTextsInsideCells(const QImage& picture, const std::vector<CRect>& cells,
                           const std::vector<std::string>& texts, QRgb text, QRgb grid);

// Waits until the window has asked for `count` redraws beyond those it had asked for at
// the call (results drawn since), then lets it handle what it queued: a picture taken
// then shows what changed before the call (a colour scheme, a language).
bool Redrawn(CVKAHXTDlg& window, uint32_t count = 2);

// The mm of a time read-out ("M1: -6.0 dB @ 8.50 us, 25.05 mm"), or -1.
double ReadoutMm(const std::string& text);

struct LiveOptions {
    uint8_t variant = 0;         // the simulated instrument (sim::SimOptions::variant)
    bool prepareDialogs = false; // the dialog fonts and the desktop layout made up front
};

class LiveModeTest : public ::testing::Test {
protected:
    using Body = std::function<void(CVKAHXTDlg&, CDialog&)>;

    explicit LiveModeTest(LiveOptions options = {}) : options_(options) {}
    void SetUp() override;
    void TearDown() override;

    // What the working folder (the current one by then) holds before the simulator starts.
    virtual void PrepareFolder() {}

    // Answers a dialog the window's keys open: the next scripted step, after noting its
    // title and, for a list, its items.
    virtual int Answer(CDialog& d);

    // Opens the window on the simulator and, once its first traces are drawn, runs `body`;
    // then closes the window unless the body ended it.
    void Run(const Body& body);

    // The operator chooses `menuItem` from key 120's menu; true once `ready` holds.
    bool ChooseMode(CVKAHXTDlg& window, int menuItem, const std::function<bool()>& ready);

    // Run with the mode chosen from the menu; `body` runs once the window measures in the
    // mode and `ready` holds (its first result is there), and not at all when the mode is
    // not there.
    template <class Mode>
    void RunMode(int menuItem, const std::function<bool(CVKAHXTDlg&)>& ready, const Body& body)
    {
        Run([&](CVKAHXTDlg& window, CDialog& d) {
            auto mode = [&] { return dynamic_cast<Mode*>(window.Mode()); };
            ChooseMode(window, menuItem, [&] { return mode() && window.Measuring() && ready(window); });
            if (mode())
                body(window, d);
        });
    }

    // Waits for `results` further results from the simulator, then lets the window draw.
    void Settle(int results) { Settle(results, settleQuietMs); }
    void Settle(int results, int quietMs);
    // A result repaints only what it changes over kept pictures: after a few more results
    // the window as shown (its own pixels) must be what a whole repaint of it draws. The
    // simulator falls silent for the comparison and speaks again afterwards; `name` names
    // the saved picture.
    void ExpectShownIsWholeRepaint(CVKAHXTDlg& window, const std::string& name);
    // Waits until a start beyond the first `startsBefore` reached the simulator and the
    // window measures again, then settles on 3 results.
    void Restarted(size_t startsBefore);

    TempDir dir;
    std::filesystem::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::deque<DialogStep> steps;                 // answers to the dialogs the keys open, in order
    std::vector<std::string> asked;               // their titles (a message box: its message)
    std::vector<std::vector<std::string>> lists;  // the items of the lists among them
    int settleQuietMs = 150;                      // how long Settle lets the window draw
    int guiType = 300;                            // the window's screen type
    CVKAHXTDlg* window_ = nullptr;                // the window while the body runs

private:
    LiveOptions options_;
};
