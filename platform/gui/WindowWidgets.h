#pragma once
// The Qt widgets behind CWnd objects: each knows the CWnd that owns it and passes
// painting, clicks and closing to it. Only the platform's own sources include this.
#include <QDialog>
#include <QPushButton>
#include <QWidget>

class CWnd;
class CDialog;

class WindowHost {
public:
    virtual ~WindowHost();
    CWnd* owner = nullptr;
};

WindowHost* HostOf(QWidget* widget);
// The dialog that a control's owner belongs to, or null.
CDialog* DialogOf(const CWnd* control);

class DialogWidget : public QDialog, public WindowHost {
public:
    explicit DialogWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void reject() override; // Escape and the close box
    void accept() override; // Enter
};

class ButtonWidget : public QPushButton, public WindowHost {
public:
    explicit ButtonWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class StaticWidget : public QWidget, public WindowHost {
public:
    explicit StaticWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
