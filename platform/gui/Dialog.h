#pragma once
// The dialog base: a window built from a dialog template, run modally on a nested event
// loop until EndDialog, with its controls addressed by id and bound to the dialog's
// members by data exchange. Every dialog paints its background with g_backgroundBrush
// (dark blue) unless it answers OnCtlColor otherwise.
#include <functional>
#include <map>
#include <memory>

#include "platform/DialogTemplate.h"
#include "platform/gui/Controls.h"

class QEventLoop;

// The background of every dialog of the program: solid RGB(0, 60, 100).
extern CBrush g_backgroundBrush;
// The control-colour answer that every dialog gives: the background brush, nothing else.
HBRUSH DialogOnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
};

// Binds the dialog's control with this id to the member object.
void DDX_Control(CDataExchange* dx, int controlId, CWnd& control);

class CDialog : public CWnd {
public:
    // The template is read when the dialog runs; null makes DoModal fail with -1.
    CDialog(const DialogTemplate* dialogTemplate, CWnd* parent);
    ~CDialog() override;

    // IDOK, IDCANCEL or what EndDialog was given; -1 when the window cannot be made.
    int DoModal();
    void EndDialog(int result);
    // The code given to EndDialog in this run, -1 while none was given.
    int ModalResult() const { return result_; }

    CWnd* GetDlgItem(int controlId) const;
    void SetDlgItemText(int controlId, std::string_view text);
    BOOL UpdateData(BOOL saveAndValidate = true);

    // Presses a button the way the operator does: only an enabled, shown button.
    // Returns whether the press happened.
    bool ClickDlgItem(int controlId);

    int TemplateId() const { return template_ ? template_->id : 0; }

    // Where no caption shows the dialog's title, the dialog draws its window text itself:
    // centred in a strip this high across the top of its client area, in this font,
    // white on the background, wrapped into lines where it is wider than the dialog.
    // A height of 0 draws none.
    void SetTitleStrip(int height, CFont* font);
    int TitleStripHeight() const { return titleStripHeight_; }
    // The platform's side: draws the title strip when the dialog has one.
    void DrawTitleStrip(CDC& dc) const;

    // Handlers, as the system's dialogs override them.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // A button of the dialog was clicked; the base handles IDOK and IDCANCEL.
    virtual BOOL OnCommand(int controlId);
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);

    // The platform's side: binds a control object to the control of that id.
    void BindControl(int controlId, CWnd& control);

private:
    bool CreateFromTemplate();
    void DestroyWindow();

    const DialogTemplate* template_;
    CWnd* parentWindow_;
    struct Control {
        std::unique_ptr<CWnd> own; // the stand-in object until a member is bound
        CWnd* bound = nullptr;
    };
    std::map<int, Control> controls_;
    QEventLoop* loop_ = nullptr;
    int result_ = -1;
    int titleStripHeight_ = 0;
    CFont* titleFont_ = nullptr;
};

// The program is ending (Ctrl-C, kill, the session's end): every modal dialog open over
// `window` ends at once with IDCANCEL, innermost first, and every dialog asked for from
// now on returns IDCANCEL at once without showing, so that nothing waits for an operator
// who is no longer asked. `window`'s own modal loop runs on and ends as it chooses (null:
// every open dialog ends). GUI thread only.
void EndModalDialogsForExit(const CDialog* window);
// Dialogs show again (for tests that ended a window this way).
void AllowModalDialogsAgain();

// Tests answer modal dialogs without showing them: while a responder is installed,
// DoModal builds and initialises the dialog, hands it to the responder and returns the
// responder's answer. Nested dialogs reach the same responder.
using ModalResponder = std::function<int(CDialog&)>;
void SetModalResponder(ModalResponder responder);
void ClearModalResponder();

class ScopedModalResponder {
public:
    explicit ScopedModalResponder(ModalResponder responder) { SetModalResponder(std::move(responder)); }
    ~ScopedModalResponder() { ClearModalResponder(); }
    ScopedModalResponder(const ScopedModalResponder&) = delete;
    ScopedModalResponder& operator=(const ScopedModalResponder&) = delete;
};
