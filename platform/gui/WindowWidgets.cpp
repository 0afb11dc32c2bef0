/*
 * Qt widget classes that forward their events to the CWnd set as their owner. DialogWidget paints
 * through the CDialog: it asks TakeEraseFor whether to clear the background, fills it from
 * OnCtlColor and draws the title strip, then brackets OnPaint with BeginPaintFor and EndPaintFor.
 * It also turns left clicks and wheel turns into the CWnd calls, and Escape, Enter and the close
 * box into OnCommand. Buttons send their control id to the parent dialog's OnCommand when clicked
 * and may be owner-drawn; statics draw their window text. A widget with no owner paints plainly or
 * not at all.
 */
#include "platform/gui/WindowWidgets.h"

#include <QBackingStore>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QPainter>

#include "platform/gui/Controls.h"
#include "platform/gui/Dialog.h"

WindowHost::~WindowHost()
{
    // Owner is cleared before ForgetWidget, which does not touch the widget, since the derived
    // widget is already being destroyed here.
    if (CWnd* o = owner) {
        owner = nullptr;
        o->ForgetWidget();
    }
}

WindowHost* HostOf(QWidget* widget) { return dynamic_cast<WindowHost*>(widget); }

// Null for a null control, or when the control's parent is not a CDialog.
CDialog* DialogOf(const CWnd* control) { return control ? dynamic_cast<CDialog*>(control->GetParent()) : nullptr; }

namespace {

// QRect's right and bottom are inclusive and CRect's are exclusive, hence the +1.
CRect ToCRect(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

} // namespace

DialogWidget::DialogWidget(QWidget* parent) : QDialog(parent)
{
    // The dialog erases its own background, and only when an invalidation asks for it
    // (see paintEvent): a window that repaints its graph without erasing is not cleared
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DialogWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    auto* dialog = dynamic_cast<CDialog*>(owner);
    // With no CDialog owner, only the palette's window colour is painted.
    if (!dialog) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    // A paint into a picture of the window (grab, render) is no paint of the window.
    QBackingStore* store = backingStore();
    // The paint counts as on screen only when the painter draws into the window's backing store.
    // Grab and render paint elsewhere, always erase, and leave the pending invalidations for the
    // real paint.
    const bool onScreen = store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
    const bool erase = onScreen ? dialog->TakeEraseFor(event->region()) : true;
    if (erase) {
        CDC dc(&painter);
        // A brush from OnCtlColor fills the area, and a null brush falls back to the palette's
        // window colour. The title strip is drawn only on an erased paint.
        if (HBRUSH brush = dialog->OnCtlColor(&dc, dialog, CTLCOLOR_DLG))
            dc.FillRect(ToCRect(event->rect()), brush);
        else
            painter.fillRect(event->rect(), palette().window());
        dialog->DrawTitleStrip(dc);
    }
    dialog->BeginPaintFor(&painter, ToCRect(event->rect()), erase, onScreen);
    dialog->OnPaint();
    dialog->EndPaintFor();
}

namespace {
// The buttons and keys held with a mouse event, as MK_ bits.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // For a press, buttons() already holds the pressed button; for a release, it no longer holds
    // the released one.
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// Fractional positions are truncated toward zero.
CPoint ToCPoint(const QPointF& p) { return {int(p.x()), int(p.y())}; }
} // namespace

void DialogWidget::mousePressEvent(QMouseEvent* event)
{
    // Only the left button reaches the owner, but every press still goes on to QDialog.
    if (owner && event->button() == Qt::LeftButton)
        owner->OnLButtonDown(MouseFlags(event->buttons(), event->modifiers()), ToCPoint(event->position()));
    QDialog::mousePressEvent(event);
}

void DialogWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (owner && event->button() == Qt::LeftButton)
        owner->OnLButtonUp(MouseFlags(event->buttons(), event->modifiers()), ToCPoint(event->position()));
    QDialog::mouseReleaseEvent(event);
}

void DialogWidget::wheelEvent(QWheelEvent* event)
{
    // Only the vertical delta is passed, so a purely horizontal turn has 0 and goes straight to
    // QDialog. When the owner returns true, the event is consumed.
    const int delta = event->angleDelta().y();
    if (owner && delta != 0 &&
        owner->OnMouseWheel(MouseFlags(event->buttons(), event->modifiers()), short(delta), ToCPoint(event->position()))) {
        event->accept();
        return;
    }
    QDialog::wheelEvent(event);
}

void DialogWidget::reject()
{
    // Neither override calls QDialog's, so the dialog does not close by itself; OnCommand with
    // IDCANCEL or IDOK decides.
    if (auto* dialog = dynamic_cast<CDialog*>(owner))
        dialog->OnCommand(IDCANCEL);
}

void DialogWidget::accept()
{
    if (auto* dialog = dynamic_cast<CDialog*>(owner))
        dialog->OnCommand(IDOK);
}

ButtonWidget::ButtonWidget(QWidget* parent) : QPushButton(parent)
{
    // Not auto-default, so a button that takes focus does not become the dialog's default for
    // Enter.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // The click goes to the parent dialog as a command carrying this control's id. Without an
        // owner, or without a dialog parent, it is dropped.
        if (CDialog* dialog = DialogOf(owner))
            dialog->OnCommand(owner->GetDlgCtrlID());
    });
}

void ButtonWidget::paintEvent(QPaintEvent* event)
{
    auto* button = dynamic_cast<CButton*>(owner);
    // An owner-drawn button paints every pixel of itself: the window under it need not be
    // painted first (the main window would otherwise repaint its graph under a key whose
    // caption changes with every result).
    const bool ownerDrawn = button && (button->GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW;
    // The attribute is made to follow the style at each paint, because the style can change after
    // construction.
    if (testAttribute(Qt::WA_OpaquePaintEvent) != ownerDrawn)
        setAttribute(Qt::WA_OpaquePaintEvent, ownerDrawn);
    if (!ownerDrawn) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    CDC dc(&painter);
    dc.SelectObject(button->GetFont());
    // The item describes the whole button and its pressed, disabled, focused and default state for
    // DrawItem.
    DRAWITEMSTRUCT item;
    item.CtlID = UINT(button->GetDlgCtrlID());
    item.hwndItem = button;
    item.hDC = &dc;
    item.rcItem = CRect(0, 0, width(), height());
    if (isDown())
        item.itemState |= ODS_SELECTED;
    if (!isEnabled())
        item.itemState |= ODS_DISABLED;
    if (hasFocus())
        item.itemState |= ODS_FOCUS;
    if (button->IsDefault())
        item.itemState |= ODS_DEFAULT;
    button->DrawItem(&item);
}

StaticWidget::StaticWidget(QWidget* parent) : QWidget(parent) {}

void StaticWidget::paintEvent(QPaintEvent*)
{
    if (!owner)
        return;
    QPainter painter(this);
    CDC dc(&painter);
    dc.SelectObject(owner->GetFont());
    const CRect r(0, 0, width(), height());
    // The background is filled only when the dialog's OnCtlColor gives a brush; otherwise nothing
    // is filled.
    if (CDialog* dialog = DialogOf(owner)) {
        if (HBRUSH brush = dialog->OnCtlColor(&dc, owner, CTLCOLOR_STATIC))
            dc.FillRect(r, brush);
    }
    UINT format = DT_WORDBREAK | DT_NOPREFIX;
    // The low two style bits select the alignment: SS_CENTER centres the text, SS_RIGHT
    // right-aligns it, and any other value leaves it left. The text wraps at words, and & is shown
    // as is.
    const uint32_t align = owner->GetStyle() & 0x3;
    if (align == SS_CENTER)
        format |= DT_CENTER;
    else if (align == SS_RIGHT)
        format |= DT_RIGHT;
    CRect text = r;
    dc.DrawText(owner->GetWindowText(), &text, format);
}
