#pragma once
// A window as the system's code uses it: a control id, a window text, enabling and
// showing, a font, invalidation, and private messages handled by WindowProc.
//
// Threads: Qt widgets live on the GUI thread. SetWindowText, EnableWindow, ShowWindow,
// InvalidateRect and PostMessage may be called from any thread; off the GUI thread
// they are queued to it and return at once. GetWindowText, IsWindowEnabled and
// IsWindowVisible answer from the window's own record, so they never wait either.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/gui/GuiTypes.h"

class QWidget;
class QPainter;
class QRegion;
class CFont;
class CBitmap;

// Windows lay themselves out for a screen of this size at the origin instead of the one
// they show on, as pictures of other screens need; an empty size ends the pretence.
void PretendScreenSize(CSize size);

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Non-null while the window exists.
    const void* GetSafeHwnd() const;
    int GetDlgCtrlID() const { return controlId_; }
    uint32_t GetStyle() const { return style_.load(); }
    void ModifyStyle(uint32_t remove, uint32_t add);
    CWnd* GetParent() const { return parent_; }

    void SetWindowText(std::string_view text); // UTF-8
    std::string GetWindowText() const;

    // Returns whether the window was disabled before.
    BOOL EnableWindow(BOOL enable = true);
    BOOL IsWindowEnabled() const { return enabled_.load(); }
    // Returns whether the window was visible before. Hidden controls keep their place.
    BOOL ShowWindow(int command);
    // The window's own visibility flag (WS_VISIBLE), whether or not its dialog is shown.
    BOOL IsWindowVisible() const { return visible_.load(); }

    void InvalidateRect(const CRect* rect, BOOL erase = true);
    void Invalidate(BOOL erase = true) { InvalidateRect(nullptr, erase); }
    void UpdateWindow();

    // GUI thread only.
    void SetFont(CFont* font, BOOL redraw = true);
    CFont* GetFont() const { return font_; }
    void GetClientRect(CRect* rect) const;
    // GUI thread only: the client area as it shows now, child windows included, into a
    // bitmap of the client's size. False when the window does not exist.
    bool GrabClientArea(CBitmap& out) const;
    // A child moves within its parent; a top-level window moves on the screen and takes
    // this client size, which the operator cannot change.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = true);
    // GUI thread only. A top-level window's client size, fixed at this size.
    void SetClientSize(int width, int height);
    // The screen the window shows on (the first screen before it shows): its whole area,
    // or only the part that the desktop's panels leave free.
    CRect GetScreenRect(bool availableOnly) const;
    // A top-level window's icon; returns the previous one.
    HICON SetIcon(HICON icon, BOOL bigIcon);

    // Queues a private message for WindowProc on the GUI thread; false when the window
    // does not exist.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // GUI thread only: handles the message now.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Private messages (PostMessage / SendMessage).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called while the window paints; a CPaintDC built on this window draws.
    virtual void OnPaint() {}
    // Called when the window is created or a control is bound to this object; the
    // style may be changed. A negative answer refuses the window.
    virtual int OnCreate(uint32_t& style);
    // Mouse input of a dialog's own area, in client coordinates. `flags` holds the
    // MK_ bits of the buttons and keys held with the event.
    virtual void OnLButtonDown(UINT flags, CPoint point) { (void)flags, (void)point; }
    virtual void OnLButtonUp(UINT flags, CPoint point) { (void)flags, (void)point; }
    // True when the wheel was handled; false leaves it to the platform.
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point)
    {
        (void)flags, (void)delta, (void)point;
        return false;
    }

    // The platform's side. The system's code does not call these.
    QWidget* Widget() const { return widget_; }
    void AttachWidget(QWidget* widget, int controlId, CWnd* parent, uint32_t style, std::string_view text);
    void DetachWidget();
    // The widget is being destroyed: drop it without touching it.
    void ForgetWidget();
    QPainter* PaintPainter() const { return paintPainter_; }
    CRect PaintRect() const { return paintRect_; }
    bool PaintErased() const { return paintErased_; }
    bool PaintOnScreen() const { return paintOnScreen_; }
    // `erased`: the background was erased first; `onScreen`: the paint goes to the
    // window's own pixels (not to a picture of it), which keep what it drew last time.
    void BeginPaintFor(QPainter* painter, const CRect& update, bool erased = true, bool onScreen = false);
    void EndPaintFor();
    // GUI thread, at the start of a paint of `painted`: whether the background is to be
    // erased first. It is unless everything painted was invalidated without erasing.
    bool TakeEraseFor(const QRegion& painted);
    // The widget as queued operations see it; they check it on the GUI thread.
    struct Link;

protected:
    static bool OnGuiThread();

private:
    void ApplyStyleToWidget();

    QWidget* widget_ = nullptr;
    std::shared_ptr<Link> link_;
    CWnd* parent_ = nullptr;
    int controlId_ = 0;
    std::atomic<uint32_t> style_{0};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> visible_{true};
    mutable std::mutex textMutex_;
    std::string text_;
    CFont* font_ = nullptr;
    HICON icon_ = nullptr;
    QPainter* paintPainter_ = nullptr;
    CRect paintRect_;
    bool paintErased_ = true;
    bool paintOnScreen_ = false;
};
