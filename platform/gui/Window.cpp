/*
 * Binds a CWnd to the Qt widget that shows it. The CWnd keeps its own copy of text, style, enabled
 * and visible state, in atomics or under a mutex, so any thread can set or read them at once. The
 * change to the widget itself goes through OnWidget, which runs it on the GUI thread now or queues
 * it there. Queued work holds a shared Link rather than the CWnd and looks up the widget and owner
 * only when it runs, so work queued before ForgetWidget or DetachWidget finds them null and does
 * nothing. BeginPaintFor sets the paint state around each OnPaint, and EndPaintFor clears it.
 */
#include "platform/gui/Window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QPointer>
#include <QRegion>
#include <QThread>
#include <QWidget>

#include "platform/gui/GdiObjects.h"
#include "platform/gui/WindowWidgets.h"

// Shared by the CWnd and every operation it queues, so it outlives a CWnd destroyed while work is
// pending. The mutex guards widget and owner, and the QPointer turns null by itself when Qt
// destroys the widget.
struct CWnd::Link {
    std::mutex mutex;
    QPointer<QWidget> widget;
    CWnd* owner = nullptr;
    // GUI thread only: what waits to be painted was invalidated without erasing (the
    // region) or with it (the flag).
    QRegion quietRegion;
    bool eraseRequested = false;
};

namespace {

// Runs an operation on the widget on the GUI thread: now when called there, else queued
// behind the events already waiting. The caller never waits.
template <class Operation>
void OnWidget(const std::shared_ptr<CWnd::Link>& link, Operation operation);

} // namespace

bool CWnd::OnGuiThread()
{
    // False before the application object exists, since no GUI thread is known then.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

template <class Operation>
void OnWidget(const std::shared_ptr<CWnd::Link>& link, Operation operation)
{
    // Widget and owner are read under the lock when the operation runs, not when it is queued, and
    // the operation itself runs outside the lock.
    auto run = [link, operation] {
        QWidget* widget = nullptr;
        CWnd* owner = nullptr;
        {
            std::lock_guard lock(link->mutex);
            widget = link->widget.data();
            owner = link->owner;
        }
        if (widget && owner)
            operation(widget, owner);
    };
    QCoreApplication* app = QCoreApplication::instance();
    // With no application there is no thread to run on, so the operation is dropped.
    if (!app)
        return;
    // A functor queued on the application object runs on the thread the object lives in, the GUI
    // thread, after the events already posted.
    if (QThread::currentThread() == app->thread())
        run();
    else
        QMetaObject::invokeMethod(app, run, Qt::QueuedConnection);
}

} // namespace

CWnd::CWnd() : link_(std::make_shared<Link>()) {}

CWnd::~CWnd() { DetachWidget(); }

const void* CWnd::GetSafeHwnd() const { return widget_; }

void CWnd::ModifyStyle(uint32_t remove, uint32_t add)
{
    // Both masks apply in one step: a bit named in both remove and add ends up set.
    style_ = (style_.load() & ~remove) | add;
    const bool caption = (style_.load() & WS_CAPTION) != 0;
    const bool captionChanged = ((remove | add) & WS_CAPTION) != 0;
    // The frameless flag changes only when the call named WS_CAPTION and the widget disagrees.
    // With the caption added to a frameless window, testFlag gives true, which equals caption, so
    // the flag is cleared.
    OnWidget(link_, [caption, captionChanged](QWidget* w, CWnd*) {
        // A top-level window without its caption is a frameless one.
        if (captionChanged && w->isWindow() && w->windowFlags().testFlag(Qt::FramelessWindowHint) == caption)
            w->setWindowFlag(Qt::FramelessWindowHint, !caption);
        w->update();
    });
}

void CWnd::SetWindowText(std::string_view text)
{
    {
        std::lock_guard lock(textMutex_);
        // The same text again changes nothing on the screen: no repaint.
        if (text_ == text)
            return;
        text_.assign(text);
    }
    // Converted here because the string_view need not outlive this call; the queued lambda keeps
    // its own QString.
    const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
    OnWidget(link_, [qtext](QWidget* w, CWnd*) {
        // A top-level widget shows the text as its title and a button as its label; any other
        // widget only repaints.
        if (w->isWindow())
            w->setWindowTitle(qtext);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(qtext);
        w->update();
    });
}

std::string CWnd::GetWindowText() const
{
    std::lock_guard lock(textMutex_);
    return text_;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    // The atomic swap gives the old state and stores the new one in one step, so IsWindowEnabled
    // answers with the new state at once while the widget follows on the GUI thread. The result is
    // true when the window was disabled before.
    const bool wasEnabled = enabled_.exchange(enable != 0);
    OnWidget(link_, [enable](QWidget* w, CWnd*) { w->setEnabled(enable != 0); });
    return !wasEnabled;
}

BOOL CWnd::ShowWindow(int command)
{
    // Every command other than SW_HIDE shows the window. A top-level window's widget is left as it
    // is, and only the flag and WS_VISIBLE change.
    const bool show = command != SW_HIDE;
    const bool wasVisible = visible_.exchange(show);
    if (show)
        style_ |= WS_VISIBLE;
    else
        style_ &= ~WS_VISIBLE;
    OnWidget(link_, [show](QWidget* w, CWnd*) {
        if (!w->isWindow())
            w->setVisible(show);
    });
    return wasVisible;
}

void CWnd::InvalidateRect(const CRect* rect, BOOL erase)
{
    // A null rect means the whole client area. It is resolved from w->rect() when the operation
    // runs, so a resize in between is covered.
    const bool whole = rect == nullptr;
    const QRect r = whole ? QRect() : QRect(rect->left, rect->top, rect->Width(), rect->Height());
    std::shared_ptr<Link> link = link_;
    // Asked for by another thread (a result arrived), the paint is made as the request
    // reaches the window instead of being posted to the window once more.
    const bool fromOtherThread = !OnGuiThread();
    OnWidget(link_, [link, whole, r, erase, fromOtherThread](QWidget* w, CWnd*) {
        const QRect area = whole ? w->rect() : r;
        // An erasing invalidation only raises the flag; one that does not erase adds its area to
        // the quiet region. TakeEraseFor reads both at the next paint.
        if (erase)
            link->eraseRequested = true;
        else
            link->quietRegion += area;
        if (fromOtherThread)
            w->repaint(area);
        else
            w->update(area);
    });
}

bool CWnd::TakeEraseFor(const QRegion& painted)
{
    // As on the system's platform, one erase request erases the whole update area; an
    // area that no invalidation covers (shown for the first time, uncovered, resized)
    // is erased too.
    const bool erase = link_->eraseRequested || !(painted - link_->quietRegion).isEmpty();
    // Both are cleared at every paint, so an invalidation counts for the next paint only.
    link_->eraseRequested = false;
    link_->quietRegion = QRegion();
    return erase;
}

void CWnd::UpdateWindow()
{
    // Off the GUI thread, or without a widget, this does nothing.
    if (OnGuiThread() && widget_)
        widget_->repaint();
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    // The font is kept even without a widget; ApplyStyleToWidget sets it on the widget once one is
    // attached.
    font_ = font;
    if (widget_ && font) {
        widget_->setFont(font->Font());
        if (redraw)
            widget_->update();
    }
}

void CWnd::GetClientRect(CRect* rect) const
{
    // A null pointer is ignored; without a widget the rect is empty.
    if (!rect)
        return;
    *rect = widget_ ? CRect(0, 0, widget_->width(), widget_->height()) : CRect();
}

bool CWnd::GrabClientArea(CBitmap& out) const
{
    // The bitmap is made at the client size first. Its image is then replaced by the grab, which
    // renders the widget and its children, converted to RGB32.
    if (!widget_ || !out.CreateCompatibleBitmap(nullptr, widget_->width(), widget_->height()))
        return false;
    *out.Image() = widget_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !out.Image()->isNull();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL)
{
    if (!widget_)
        return;
    // The top-level branch fixes the size, so the operator cannot resize the window. The repaint
    // argument is not used.
    if (widget_->isWindow()) {
        widget_->move(x, y);
        widget_->setFixedSize(width, height);
    } else {
        widget_->setGeometry(x, y, width, height);
    }
}

void CWnd::SetClientSize(int width, int height)
{
    if (widget_ && widget_->isWindow())
        widget_->setFixedSize(width, height);
}

namespace {
// Zero in either side means no pretence. These are atomics so that any thread may set them while
// windows read them.
std::atomic<int> g_pretendWidth{0}, g_pretendHeight{0};
} // namespace

void PretendScreenSize(CSize size)
{
    g_pretendWidth = size.cx;
    g_pretendHeight = size.cy;
}

CRect CWnd::GetScreenRect(bool availableOnly) const
{
    // Only a pretence with both sides positive counts.
    if (const int w = g_pretendWidth.load(), h = g_pretendHeight.load(); w > 0 && h > 0)
        return CRect(0, 0, w, h);
    // The widget's own screen is used first, then the primary one; with neither, the result is an
    // empty rect.
    const QScreen* screen = widget_ ? widget_->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return CRect();
    const QRect r = availableOnly ? screen->availableGeometry() : screen->geometry();
    // QRect's right and bottom are the last pixel inside, CRect's the first pixel outside. For
    // example, a screen 1920 wide at 0 has right() 1919 and gives 1920.
    return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

HICON CWnd::SetIcon(HICON icon, BOOL)
{
    // The icon is recorded even without a widget or for a child, and the next call returns it. A
    // null icon clears the window's icon.
    const HICON previous = icon_;
    icon_ = icon;
    if (widget_ && widget_->isWindow())
        widget_->setWindowIcon(icon ? QIcon(QPixmap::fromImage(QImage(icon))) : QIcon());
    return previous;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication* app = QCoreApplication::instance();
    {
        std::lock_guard lock(link_->mutex);
        // A forgotten or detached window has no owner, so nothing is queued and the call fails.
        if (!app || !link_->owner)
            return false;
    }
    // The lambda holds the Link, not the CWnd, so it can run after the CWnd is gone.
    std::shared_ptr<Link> link = link_;
    // Always through the event queue, from the GUI thread too, as a posted message is.
    QMetaObject::invokeMethod(
        app,
        [link, message, wParam, lParam] {
            CWnd* owner = nullptr;
            {
                std::lock_guard lock(link->mutex);
                // The message is dropped when the widget was destroyed, or the owner forgotten,
                // while the message waited in the queue.
                if (link->widget)
                    owner = link->owner;
            }
            if (owner)
                owner->WindowProc(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return true;
}

// Runs WindowProc directly on the caller's thread, with no queue.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

// The base window handles no message and answers 0.
LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

// The base accepts every window and leaves the style as it is.
int CWnd::OnCreate(uint32_t&) { return 0; }

void CWnd::AttachWidget(QWidget* widget, int controlId, CWnd* parent, uint32_t style, std::string_view text)
{
    // The previous widget is let go first, so its host stops pointing at this object.
    DetachWidget();
    widget_ = widget;
    controlId_ = controlId;
    parent_ = parent;
    style_ = style;
    // Enabled and visible come from the WS_DISABLED and WS_VISIBLE bits of the new style.
    enabled_ = (style & WS_DISABLED) == 0;
    visible_ = (style & WS_VISIBLE) != 0;
    {
        std::lock_guard lock(textMutex_);
        text_.assign(text);
    }
    // The host's owner makes the widget pass paints and input to this object. HostOf is null for a
    // widget that is not a WindowHost.
    if (WindowHost* host = HostOf(widget))
        host->owner = this;
    {
        // The link is set after the fields, so operations queued from here on find the widget.
        std::lock_guard lock(link_->mutex);
        link_->widget = widget;
        link_->owner = this;
    }
    ApplyStyleToWidget();
}

void CWnd::ApplyStyleToWidget()
{
    if (!widget_)
        return;
    // Pushes the recorded text, enabled state, visibility and font onto the new widget. As in
    // ShowWindow, visibility is applied only to child widgets.
    const QString qtext = QString::fromStdString(GetWindowText());
    if (widget_->isWindow())
        widget_->setWindowTitle(qtext);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget_))
        button->setText(qtext);
    widget_->setEnabled(enabled_);
    if (!widget_->isWindow())
        widget_->setVisible(visible_);
    if (font_)
        widget_->setFont(font_->Font());
    widget_->update();
}

void CWnd::DetachWidget()
{
    if (!widget_)
        return;
    // The host's owner is cleared only while it still points here, so a widget already bound to
    // another CWnd keeps that owner.
    if (WindowHost* host = HostOf(widget_); host && host->owner == this)
        host->owner = nullptr;
    ForgetWidget();
}

void CWnd::ForgetWidget()
{
    {
        // Cleared under the lock, so an operation reading the link on the GUI thread sees both
        // cleared or neither.
        std::lock_guard lock(link_->mutex);
        link_->widget = nullptr;
        link_->owner = nullptr;
    }
    widget_ = nullptr;
}

void CWnd::BeginPaintFor(QPainter* painter, const CRect& update, bool erased, bool onScreen)
{
    paintPainter_ = painter;
    paintRect_ = update;
    paintErased_ = erased;
    paintOnScreen_ = onScreen;
}

void CWnd::EndPaintFor()
{
    // Back to the member defaults, so PaintPainter is null outside a paint.
    paintPainter_ = nullptr;
    paintRect_ = CRect();
    paintErased_ = true;
    paintOnScreen_ = false;
}
