#include "platform/gui/Dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <vector>

#include "platform/gui/WindowWidgets.h"

CBrush g_backgroundBrush(RGB(0, 60, 100));

HBRUSH DialogOnCtlColor(CDC*, CWnd*, UINT) { return &g_backgroundBrush; }

namespace {

// Held by shared_ptr so that DoModal keeps its own copy while the responder runs, even if a nested
// call clears or replaces the installed one.
std::shared_ptr<ModalResponder>& InstalledResponder()
{
    static std::shared_ptr<ModalResponder> responder;
    return responder;
}

// The dialogs whose modal runs are under way, outermost first (GUI thread only).
std::vector<CDialog*> g_modalRuns;
// Set once the program is ending: no dialog shows any more.
bool g_modalRefused = false;

// Keeps the dialog on the list of modal runs while it runs.
class ModalRun {
public:
    // Made and destroyed on DoModal's stack, so the list follows the nesting of the runs under
    // way.
    explicit ModalRun(CDialog* dialog) : dialog_(dialog) { g_modalRuns.push_back(dialog); }
    ~ModalRun() { g_modalRuns.erase(std::find(g_modalRuns.begin(), g_modalRuns.end(), dialog_)); }
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

private:
    CDialog* dialog_;
};

} // namespace

// Example: with runs A, B, C (C innermost) and window B, only C is cancelled and the walk stops at
// B. With a null window, every run is cancelled.
void EndModalDialogsForExit(const CDialog* window)
{
    g_modalRefused = true;
    // Ending a run only asks its loop to return: the list stays as it is meanwhile.
    for (auto d = g_modalRuns.rbegin(); d != g_modalRuns.rend() && *d != window; ++d)
        (*d)->EndDialog(IDCANCEL);
}

void AllowModalDialogsAgain() { g_modalRefused = false; }

void SetModalResponder(ModalResponder responder)
{
    // An empty std::function installs nothing, so DoModal falls back to the real event loop.
    InstalledResponder() = responder ? std::make_shared<ModalResponder>(std::move(responder)) : nullptr;
}

void ClearModalResponder() { InstalledResponder().reset(); }

void DDX_Control(CDataExchange* dx, int controlId, CWnd& control)
{
    // Binds only on the loading pass, and only once: a member that already has a window is left
    // alone by later UpdateData calls.
    if (!dx || !dx->m_pDlgWnd || dx->m_bSaveAndValidate || control.GetSafeHwnd())
        return;
    dx->m_pDlgWnd->BindControl(controlId, control);
}

CDialog::CDialog(const DialogTemplate* dialogTemplate, CWnd* parent)
    : template_(dialogTemplate), parentWindow_(parent)
{
}

CDialog::~CDialog() { DestroyWindow(); }

bool CDialog::CreateFromTemplate()
{
    // A core application alone cannot make widgets, so DoModal then returns -1.
    if (!template_ || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // The dialog is parented to the parent's top-level window, not to the parent control itself.
    QWidget* parentWidget = parentWindow_ && parentWindow_->Widget() ? parentWindow_->Widget()->window() : nullptr;
    auto* window = new DialogWidget(parentWidget);
    window->setFixedSize(template_->width, template_->height);
    AttachWidget(window, 0, parentWindow_, WS_VISIBLE | WS_CAPTION, template_->caption ? template_->caption : "");
    for (const ControlTemplate& control : template_->controls) {
        QWidget* widget = nullptr;
        Control entry;
        // Every kind other than Button becomes a static.
        if (control.kind == ControlKind::Button) {
            widget = new ButtonWidget(window);
            entry.own = std::make_unique<CButton>();
        } else {
            widget = new StaticWidget(window);
            entry.own = std::make_unique<CStatic>();
        }
        widget->setGeometry(control.x, control.y, control.width, control.height);
        entry.own->AttachWidget(widget, control.id, this, control.style, control.text ? control.text : "");
        // A later template control with the same id replaces the earlier entry.
        controls_[control.id] = std::move(entry);
    }
    return true;
}

void CDialog::DestroyWindow()
{
    // Both objects are detached before the window is deleted along with its child widgets.
    for (auto& [id, control] : controls_) {
        if (control.bound)
            control.bound->DetachWidget();
        if (control.own)
            control.own->DetachWidget();
    }
    controls_.clear();
    titleStripHeight_ = 0;
    titleFont_ = nullptr;
    QWidget* window = Widget();
    DetachWidget();
    delete window;
}

int CDialog::DoModal()
{
    // Cleared first, so that ModalResult and ClickDlgItem see this run and not the last one.
    result_ = -1;
    if (g_modalRefused)
        return result_ = IDCANCEL; // the program is ending: nobody answers any more
    if (!CreateFromTemplate())
        return -1;
    ModalRun run(this);
    OnInitDialog();
    // OnInitDialog may already have called EndDialog. The dialog then closes without showing and
    // without asking the responder.
    int answer = result_;
    if (answer < 0) {
        if (std::shared_ptr<ModalResponder> responder = InstalledResponder()) {
            answer = (*responder)(*this);
        } else {
            Widget()->setWindowModality(Qt::ApplicationModal);
            Widget()->show();
            QEventLoop loop;
            loop_ = &loop;
            // A quit that came before exec is lost, because exec starts afresh. Checking result_
            // keeps the loop from waiting for an EndDialog that has already happened.
            if (result_ < 0)
                loop.exec();
            // Cleared before teardown, so a later EndDialog only records its code.
            loop_ = nullptr;
            answer = result_;
        }
    }
    // Reached on every path after creation, the responder's included.
    DestroyWindow();
    return answer;
}

void CDialog::EndDialog(int result)
{
    // Outside a running loop this only records the code for DoModal to read.
    result_ = result;
    if (loop_)
        loop_->quit();
}

CWnd* CDialog::GetDlgItem(int controlId) const
{
    const auto found = controls_.find(controlId);
    if (found == controls_.end())
        return nullptr;
    return found->second.bound ? found->second.bound : found->second.own.get();
}

void CDialog::SetDlgItemText(int controlId, std::string_view text)
{
    if (CWnd* control = GetDlgItem(controlId))
        control->SetWindowText(text);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate != 0);
    DoDataExchange(&exchange);
    // Always true: no data-exchange step here can report a failed check.
    return true;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

BOOL CDialog::OnCommand(int controlId)
{
    if (controlId == IDOK) {
        OnOK();
        return true;
    }
    if (controlId == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

HBRUSH CDialog::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) { return DialogOnCtlColor(dc, window, ctlColor); }

bool CDialog::ClickDlgItem(int controlId)
{
    CWnd* control = GetDlgItem(controlId);
    // result_ >= 0 means the run already has its answer, so a second press in the same run is
    // refused.
    if (!control || result_ >= 0 || !control->IsWindowEnabled() || !control->IsWindowVisible())
        return false;
    // A static with that id is not a Qt button and cannot be pressed.
    auto* button = qobject_cast<QAbstractButton*>(control->Widget());
    if (!button)
        return false;
    // A key enabled from the work thread has its state at once and its widget only when
    // this thread gets to the change: the state is what counts.
    if (!button->isEnabled())
        button->setEnabled(true);
    button->click();
    return true;
}

void CDialog::BindControl(int controlId, CWnd& control)
{
    const auto found = controls_.find(controlId);
    if (found == controls_.end() || found->second.bound)
        return;
    CWnd& standIn = *found->second.own;
    uint32_t style = standIn.GetStyle();
    if (control.OnCreate(style) < 0)
        return;
    QWidget* widget = standIn.Widget();
    const std::string text = standIn.GetWindowText();
    const bool enabled = standIn.IsWindowEnabled();
    const bool visible = standIn.IsWindowVisible();
    CFont* font = standIn.GetFont();
    standIn.DetachWidget();
    control.AttachWidget(widget, controlId, this, style, text);
    control.EnableWindow(enabled);
    control.ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (font)
        control.SetFont(font);
    found->second.bound = &control;
}

void CDialog::SetTitleStrip(int height, CFont* font)
{
    // A negative height becomes 0, which draws no strip.
    titleStripHeight_ = std::max(height, 0);
    titleFont_ = font;
    Invalidate();
}

void CDialog::DrawTitleStrip(CDC& dc) const
{
    if (titleStripHeight_ <= 0)
        return;
    CRect client;
    GetClientRect(&client);
    CRect strip(client.left + 4, client.top, client.right - 4, client.top + titleStripHeight_);
    CFont* previous = titleFont_ ? dc.SelectObject(titleFont_) : nullptr;
    const std::string title = GetWindowText();
    CRect measured = strip;
    // DT_CALCRECT only measures, setting measured to the wrapped text's extent.
    dc.DrawText(title, &measured, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    CRect text = strip;
    text.top += std::max(0, (strip.Height() - measured.Height()) / 2);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.DrawText(title, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    // previous is restored only when a font was selected.
    if (titleFont_)
        dc.SelectObject(previous);
}
