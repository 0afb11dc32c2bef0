#pragma once
// A screen of the test's own (Xvfb) on which the operator's program runs as on a desktop:
// the test sees which windows are open and clicks as an operator does (through the X
// server's test extension), so that a process test can open a dialog in the real program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class XScreen {
public:
    struct TopWindow {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // A screen of 1280 x 1024, or of the size given (an embedded instrument's 1024 x 600).
    XScreen() : XScreen(1280, 1024) {}
    XScreen(int width, int height);
    // A screen another program runs (the demo's Xvfb), by its display name (":3"): watched
    // and clicked on as the own one, and left running.
    explicit XScreen(const std::string& displayName);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // The screen runs and the test can click on it.
    bool Ready() const;
    // "DISPLAY=:n" for the program's environment.
    std::string DisplayVariable() const;
    // The windows shown at the top level (no window manager: their place is on the root).
    std::vector<TopWindow> ShownWindows();
    // Waits (generously) until `done` holds for the shown windows.
    bool AwaitWindows(const std::function<bool(const std::vector<TopWindow>&)>& done, int timeoutMs = 30000);
    // A fingerprint of what the screen shows in the window's place: it changes when the
    // window draws something new.
    uint64_t PictureHash(const TopWindow& window);
    // What the screen shows in the window's place, row by row, each pixel as 0xRRGGBB;
    // empty when it cannot be read.
    std::vector<uint32_t> Picture(const TopWindow& window);
    // A left click at a point of the screen, as the operator's mouse makes it.
    void Click(int x, int y);

private:
    void Connect(const std::string& displayName);
    struct Server;
    std::unique_ptr<Server> server_;
};
