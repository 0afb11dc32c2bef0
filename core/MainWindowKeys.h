#pragma once
// What a measurement mode needs of the main window: key captions, redraws, private
// messages, the status line and the title font. The main window implements it; tests
// fake it. Every call may come from the work thread as well as from the GUI thread, so
// an implementation queues what touches widgets and never blocks.
#include <cstdint>
#include <string>

#include "core/StatusOutcome.h"

class CFont;

// Control ids of the soft keys beside the graph and of the status key.
namespace SoftKey {
inline constexpr int kFirst = 107;
inline constexpr int kLast = 120;
inline constexpr int kStatus = 1;
} // namespace SoftKey

class MainWindowKeys {
public:
    virtual ~MainWindowKeys() = default;

    // The caption (UTF-8, "\n" breaks lines) of key 107..120.
    virtual void SetKeyText(int keyId, const std::string& text) = 0;
    virtual void EnableKey(int keyId, bool enable) = 0;
    // Text on the wide status key.
    virtual void SetStatusText(const std::string& text) = 0;
    // A text that reports how an operation ended (core/StatusOutcome.h): it stays on the
    // status key until the operator's next action.
    virtual void ShowOutcome(const std::string& text, Outcome) { SetStatusText(text); }
    // Repaints the graph area, or the whole drawing area with the axis labels.
    virtual void InvalidateGraph(bool wholeDrawingArea) = 0;
    // Posts one of the window's private messages (WindowMessages.h).
    virtual void PostWindowMessage(unsigned message) = 0;
    // The font of the graph's title in the current language; null keeps the context's.
    virtual CFont* TitleFont() = 0;
    // The colour scheme, 0 dark or 1 bright, and the switch between the two (GUI thread
    // only). A window without schemes stays dark.
    virtual int ColorScheme() const { return 0; }
    virtual void ToggleColorScheme() {}
};
