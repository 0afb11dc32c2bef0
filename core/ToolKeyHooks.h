#pragma once
// What the capture-tools and More keys of every mode need of the application shell: the
// main window's state, the storage rule and the More menu. The shell installs the hooks
// at start-up; tests install their own. They are called on the GUI thread only. A hook
// left empty stands for "nothing there": no More menu, no usable folder, not paused, the
// desktop GUI.
#include <cstdint>
#include <functional>
#include <string>

class DspCommandPacket;

// Folder choices of the storage rule (the shell's output-folder flags).
namespace CaptureFolderFlag {
inline constexpr uint8_t kUsbDriveOrResults = 3;
}

struct ToolKeyHooks {
    // Runs the More menu modally with the command packet; its result is the click result.
    std::function<int(DspCommandPacket&)> runMoreMenu;
    std::function<bool()> isPaused;
    // 300 desktop, 400 embedded.
    std::function<int()> guiType;
    // The folder for files of unitBytes each, or empty when none is usable; with
    // freeUnits the count of free units is stored.
    std::function<std::string(uint32_t unitBytes, uint8_t flags, uint32_t* freeUnits)> getOutputFolder;
    // The instrument's network addresses in the operator's dialog (command 21 on OK).
    std::function<void(DspCommandPacket&)> editDspAddress;
};
extern ToolKeyHooks g_toolKeyHooks;

// A screen capture asked for by a key: the main window counts the countdown down on its
// timer and saves the capture when it runs out, under fileName, or under a name of its
// own when fileName is empty. The delay lets the key's own dialog close first.
struct ScreenCaptureRequest {
    uint8_t countdown = 0;
    std::string fileName;
};
extern ScreenCaptureRequest g_screenCaptureRequest;
inline constexpr uint8_t kScreenCaptureDelayTicks = 10;

// The capture the keys prepare and the capture writer carries out. The key writes it
// before it queues the capture command; the work thread reads it once it has taken the
// command, whose code is published after it.
struct CaptureRecord {
    std::string path;               // the folder, or for a continuous capture folder + base name
    uint32_t continuousSeconds = 0; // 0: one capture, or stopped
    bool untilStopped = false;      // record until stopped
    uint32_t blocksWritten = 0;
    uint32_t filesWritten = 0;
};
extern CaptureRecord g_captureRecord;
