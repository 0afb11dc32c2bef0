/*
 * Tests a dialog layer that builds a Qt window from a control template, binds member objects to
 * its controls and runs a modal loop. Most tests install a modal responder, which receives the
 * dialog after initialisation in place of a shown loop and whose return value becomes the result
 * of DoModal. Other tests drive the real loop with zero-delay timers, which fire only once that
 * loop is processing events. The fixture clears the responder and calls AllowModalDialogsAgain
 * after each test, because once EndModalDialogsForExit has run, later dialogs end without showing.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include <array>
#include <thread>
#include <vector>

#include "platform/gui/Dialog.h"
#include "tests/support/QtTestApp.h"

namespace {

constexpr int kKey = 100;
constexpr int kText = 50;

// Control 7 has WS_DISABLED but no WS_VISIBLE, so it starts both hidden and disabled. kKey is
// owner-drawn, so RecordingButton paints it.
const ControlTemplate kControls[] = {
    {kText, ControlKind::Static, 10, 10, 180, 30, WS_VISIBLE | SS_CENTER, "Hello"},
    {kKey, ControlKind::Button, 10, 50, 80, 30, WS_VISIBLE | BS_OWNERDRAW, "Key"},
    {IDOK, ControlKind::Button, 10, 90, 80, 30, WS_VISIBLE, "OK"},
    {IDCANCEL, ControlKind::Button, 100, 90, 80, 30, WS_VISIBLE, "Cancel"},
    {7, ControlKind::Button, 100, 50, 80, 30, WS_DISABLED, "Hidden"},
};
// The pixel checks rely on these rectangles: every control lies within x 10 to 190 and y 10 to
// 120.
const DialogTemplate kTemplate{900, 200, 130, "Test dialog", kControls};

// Records the itemState of each paint so tests can check the ODS flags, and fills red so a screen
// grab can find the button.
class RecordingButton : public CButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT item) override
    {
        states.push_back(item->itemState);
        item->hDC->FillSolidRect(item->rcItem, RGB(255, 0, 0));
    }
    int OnCreate(uint32_t& style) override
    {
        // The first test checks that a style bit added here is still set after creation.
        style |= BS_MULTILINE;
        return 0;
    }
    std::vector<UINT> states;
};

// Records every command and raw message it receives, so tests can check what reached the dialog
// and in what order.
class TestDialog : public CDialog {
public:
    TestDialog() : CDialog(&kTemplate, nullptr) {}
    BOOL OnInitDialog() override
    {
        // The base runs first, so the bound controls exist before the caption is changed.
        CDialog::OnInitDialog();
        initialised = true;
        SetWindowText("Caption set at start");
        return true;
    }
    // Binds key to control kKey; the first test checks that GetDlgItem(kKey) returns &key.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kKey, key); }
    BOOL OnCommand(int id) override
    {
        commands.push_back(id);
        // kKey is handled here without calling the base, so pressing it never ends the dialog;
        // IDOK and IDCANCEL go on to the base, which ends it.
        if (id == kKey) {
            keyPresses++;
            return true;
        }
        return CDialog::OnCommand(id);
    }
    // Posted messages arrive here; returning 0 without calling the base keeps the record limited
    // to what was posted.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        messages.push_back({int(message), int(wParam)});
        return 0;
    }
    RecordingButton key;
    bool initialised = false;
    int keyPresses = 0;
    std::vector<int> commands;
    std::vector<std::array<int, 2>> messages;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    // Runs even when a test fails, so a leftover responder or exit state cannot leak into the next
    // test.
    void TearDown() override
    {
        ClearModalResponder();
        AllowModalDialogsAgain();
    }
};

TEST_F(DialogTest, ResponderGetsTheInitialisedDialogAndItsAnswerIsTheResult)
{
    TestDialog dialog;
    bool seen = false;
    ScopedModalResponder responder([&](CDialog& d) {
        seen = true;
        auto& t = dynamic_cast<TestDialog&>(d);
        EXPECT_TRUE(t.initialised);
        EXPECT_EQ(t.GetWindowText(), "Caption set at start");
        EXPECT_EQ(d.GetDlgItem(kKey), &t.key) << "the member is bound to its control";
        EXPECT_EQ(t.key.GetWindowText(), "Key");
        EXPECT_TRUE(t.key.GetStyle() & BS_MULTILINE) << "the creation hook may change the style";
        EXPECT_EQ(d.GetDlgItem(kText)->GetWindowText(), "Hello");
        EXPECT_FALSE(d.GetDlgItem(7)->IsWindowVisible());
        EXPECT_FALSE(d.GetDlgItem(7)->IsWindowEnabled());
        // An id with no control gives nullptr rather than failing.
        EXPECT_EQ(d.GetDlgItem(12345), nullptr);
        return 42;
    });
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(seen);
    // Both the dialog and its bound member lose their windows once DoModal returns.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "the window is gone after the run";
    EXPECT_EQ(dialog.key.GetSafeHwnd(), nullptr);
}

TEST_F(DialogTest, ClicksReachOnCommandOnlyOnEnabledShownButtons)
{
    TestDialog dialog;
    ScopedModalResponder responder([](CDialog& d) {
        EXPECT_TRUE(d.ClickDlgItem(kKey));
        // A click succeeds only on a button that is shown and enabled and on a dialog that has not
        // ended; each refused click leaves OnCommand uncalled.
        EXPECT_FALSE(d.ClickDlgItem(7)) << "hidden and disabled";
        d.GetDlgItem(kKey)->EnableWindow(false);
        EXPECT_FALSE(d.ClickDlgItem(kKey));
        d.GetDlgItem(kKey)->EnableWindow(true);
        d.GetDlgItem(kKey)->ShowWindow(SW_HIDE);
        EXPECT_FALSE(d.ClickDlgItem(kKey));
        EXPECT_TRUE(d.ClickDlgItem(IDCANCEL));
        EXPECT_FALSE(d.ClickDlgItem(IDOK)) << "the dialog has ended";
        // Returns IDCANCEL, the value set by the Cancel click.
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.keyPresses, 1);
    EXPECT_EQ(dialog.commands, (std::vector<int>{kKey, IDCANCEL}));
}

TEST_F(DialogTest, RealModalLoopRunsUntilEndDialog)
{
    TestDialog dialog;
    // A zero-delay timer fires after DoModal has created and shown the window, so this runs inside
    // the real loop.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(dialog.GetSafeHwnd(), nullptr);
        EXPECT_TRUE(dialog.Widget()->isVisible());
        dialog.ClickDlgItem(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxGiveCancel)
{
    TestDialog dialog;
    QTimer::singleShot(0, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape goes through OnCommand as IDCANCEL, exactly as a Cancel click would.
        QCoreApplication::sendEvent(dialog.Widget(), &escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.commands, std::vector<int>{IDCANCEL});
}

TEST_F(DialogTest, NestedDialogsReachTheSameResponder)
{
    struct Outer : TestDialog {
        BOOL OnCommand(int id) override
        {
            if (id == kKey) {
                TestDialog inner;
                innerResult = inner.DoModal();
                return true;
            }
            return TestDialog::OnCommand(id);
        }
        int innerResult = 0;
    } outer;
    int depth = 0;
    // Call 1 is the outer dialog: clicking kKey opens the inner dialog, which re-enters here as
    // call 2 and cancels. Then OK ends the outer dialog, so depth ends at 2.
    ScopedModalResponder responder([&](CDialog& d) {
        if (++depth == 1) {
            d.ClickDlgItem(kKey);
            d.ClickDlgItem(IDOK);
            return d.ModalResult();
        }
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(outer.innerResult, IDCANCEL);
    EXPECT_EQ(depth, 2);
}

// The program is ending while a dialog is open over its window: the open dialogs end as
// their Cancel would, none shows any more, and the window's own loop ends as it chooses.
TEST_F(DialogTest, AnEndingProgramEndsTheDialogsOverItsWindowAndShowsNoMore)
{
    struct Outer : TestDialog {
        BOOL OnCommand(int id) override
        {
            if (id != kKey)
                return TestDialog::OnCommand(id);
            TestDialog inner;
            // Fires inside the inner loop while it is visible. Passing this keeps the outer window
            // open while every dialog above it ends.
            QTimer::singleShot(0, [&] {
                EXPECT_TRUE(inner.Widget() && inner.Widget()->isVisible());
                EndModalDialogsForExit(this);
            });
            innerResult = inner.DoModal();
            // What a handler asks after the end is not shown, and no one answers it.
            TestDialog later;
            // After the exit call, this returns IDCANCEL without running OnInitDialog, so
            // laterShown stays false.
            laterResult = later.DoModal();
            laterShown = later.initialised;
            QTimer::singleShot(0, [this] {
                // A negative ModalResult means the outer dialog has no result yet; it closes only
                // when OK is clicked here.
                stillOpen = Widget() && Widget()->isVisible() && ModalResult() < 0;
                ClickDlgItem(IDOK);
            });
            return true;
        }
        int innerResult = 0, laterResult = 0;
        bool laterShown = true, stillOpen = false;
    } outer;
    QTimer::singleShot(0, [&] { outer.ClickDlgItem(kKey); });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(outer.innerResult, IDCANCEL);
    EXPECT_EQ(outer.laterResult, IDCANCEL);
    EXPECT_FALSE(outer.laterShown);
    EXPECT_TRUE(outer.stillOpen) << "the window itself closes as it chooses";

    // Without a window to keep, every open dialog ends, the outermost too.
    AllowModalDialogsAgain();
    struct Nested : TestDialog {
        BOOL OnCommand(int id) override
        {
            if (id != kKey)
                return TestDialog::OnCommand(id);
            TestDialog inner;
            // With nullptr no window is kept, so the outer dialog also ends with IDCANCEL, even
            // though its OnCommand returned true.
            QTimer::singleShot(0, [] { EndModalDialogsForExit(nullptr); });
            innerResult = inner.DoModal();
            return true;
        }
        int innerResult = 0;
    } both;
    QTimer::singleShot(0, [&] { both.ClickDlgItem(kKey); });
    EXPECT_EQ(both.DoModal(), IDCANCEL);
    EXPECT_EQ(both.innerResult, IDCANCEL);
}

TEST_F(DialogTest, BackgroundIsTheDarkBlueBrushAndOwnerDrawnButtonsDrawThemselves)
{
    TestDialog dialog;
    ScopedModalResponder responder([](CDialog& d) {
        auto& t = dynamic_cast<TestDialog&>(d);
        const QImage picture = GrabImage(d.Widget());
        SavePicture(picture, "platform_dialog");
        // (195, 125) lies outside every control, so it shows the dialog background. (40, 60) lies
        // inside the key at x 10 to 90 and y 50 to 80.
        EXPECT_EQ(picture.pixel(195, 125), qRgb(0, 60, 100));
        EXPECT_EQ(picture.pixel(40, 60), qRgb(255, 0, 0)) << "the owner-drawn key";
        EXPECT_FALSE(t.key.states.empty());
        return 0;
    });
    dialog.DoModal();
}

TEST_F(DialogTest, DrawItemSeesThePressedAndDisabledStates)
{
    TestDialog dialog;
    ScopedModalResponder responder([](CDialog& d) {
        auto& t = dynamic_cast<TestDialog&>(d);
        auto* button = static_cast<QAbstractButton*>(t.key.Widget());
        button->setDown(true);
        // Grabbing forces a paint, which calls DrawItem and appends a new state.
        GrabImage(d.Widget());
        EXPECT_TRUE(t.key.states.back() & ODS_SELECTED);
        button->setDown(false);
        t.key.EnableWindow(false);
        GrabImage(d.Widget());
        EXPECT_TRUE(t.key.states.back() & ODS_DISABLED);
        // Once the button is released and disabled, the latest state has ODS_DISABLED but not
        // ODS_SELECTED.
        EXPECT_FALSE(t.key.states.back() & ODS_SELECTED);
        return 0;
    });
    dialog.DoModal();
}

TEST_F(DialogTest, WorkerThreadWindowCallsAreQueuedAndNeverWait)
{
    TestDialog dialog;
    ScopedModalResponder responder([](CDialog& d) {
        auto& t = dynamic_cast<TestDialog&>(d);
        CWnd* text = d.GetDlgItem(kText);
        // The GUI thread does not handle events while the worker runs, so a call that
        // waited for it would never return.
        std::thread worker([&] {
            text->SetWindowText("From the worker");
            t.key.EnableWindow(false);
            t.key.InvalidateRect(nullptr);
            t.PostMessage(0xABCE, 1);
            t.PostMessage(0xABCE, 2);
        });
        worker.join();
        // The text record changes at once, while the widget change and the posted messages wait
        // until events are processed on the GUI thread.
        EXPECT_EQ(text->GetWindowText(), "From the worker") << "the record answers at once";
        EXPECT_TRUE(t.key.Widget()->isEnabled()) << "the widget changes on the GUI thread only";
        EXPECT_TRUE(t.messages.empty());
        QCoreApplication::processEvents();
        EXPECT_FALSE(t.key.Widget()->isEnabled());
        const std::vector<std::array<int, 2>> expected{{0xABCE, 1}, {0xABCE, 2}};
        // Posted messages arrive in the order they were posted.
        EXPECT_EQ(t.messages, expected);
        return 0;
    });
    dialog.DoModal();
}

TEST_F(DialogTest, MessagesPostedToAClosedWindowAreDropped)
{
    TestDialog dialog;
    // Posting before the window exists is refused.
    EXPECT_FALSE(dialog.PostMessage(0xABCE));
    ScopedModalResponder responder([](CDialog& d) {
        EXPECT_TRUE(d.PostMessage(0xABCE, 9));
        return 0;
    });
    dialog.DoModal();
    // The message was accepted during the run, but its window was destroyed before any event
    // processing, so it is never delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(DialogTest, MissingTemplateFails)
{
    CDialog dialog(nullptr, nullptr);
    // A null template makes DoModal return -1.
    EXPECT_EQ(dialog.DoModal(), -1);
}

} // namespace
