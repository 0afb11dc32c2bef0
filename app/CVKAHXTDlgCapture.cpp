// Screen captures: the window's picture as a bitmap file with a PNG beside it.
#include "app/CVKAHXTDlg.h"
#include "resources/StringTable.h"
#include "app/OutputFolder.h"
#include "app/ScreenCapture.h"
#include "app/TimeTexts.h"
#include "core/CaptureFiles.h"
#include "core/TestBase.h"
#include "core/ToolKeyHooks.h"
#include "platform/gui/DeviceContext.h"

namespace {
constexpr uint32_t kCaptureRoomBytes = 400000;
constexpr size_t kMaxBaseName = 64;

// Status texts and typed names may hold anything (the DSP's own texts among them): a file
// name keeps letters, digits, '.', '_' and '-' only, so it can neither leave its folder
// nor trouble a converter. Empty when nothing of the text is left.
std::string SanitisedName(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        if (safe)
            out += char(c);
        else if (!out.empty() && out.back() != '_')
            out += '_';
        if (out.size() >= kMaxBaseName)
            break;
    }
    while (!out.empty() && (out.back() == '_' || out.back() == '.'))
        out.pop_back();
    while (!out.empty() && out.front() == '.')
        out.erase(0, 1);
    return out;
}

std::string SafeFileName(const std::string& text)
{
    const std::string name = SanitisedName(text);
    return name.empty() ? "capture" : name;
}

// The names are stamped to the second, and captures can come faster (the instrument's
// automatic captures, a key pressed twice): a later one takes "<name>_<n>" rather than
// replace the pair of files an earlier one wrote.
std::string UnusedCapturePath(const std::string& path)
{
    auto used = [](const std::string& p) { return CaptureFileExists(p + ".bmp") || CaptureFileExists(p + ".png"); };
    if (!used(path))
        return path;
    for (unsigned n = 1;; ++n) {
        std::string candidate = path + "_" + std::to_string(n);
        if (!used(candidate))
            return candidate;
    }
}
} // namespace

void CVKAHXTDlg::RequestScreenCapture(const std::string& name)
{
    pendingCaptureName_ = name;
    captureRequest_ = true;
    InvalidateGraph(true);
}

std::string CVKAHXTDlg::CaptureBaseName()
{
    std::lock_guard lock(modeMutex_);
    if (mode_ == nullptr)
        return {};
    const std::string status = SanitisedName(mode_->GetStatusText());
    return status.empty() ? mode_->GetModeName() : status;
}

void CVKAHXTDlg::CaptureScreen(const std::string& name)
{
    std::string path;
    if (!name.empty()) {
        path = SafeFileName(name);
    } else {
        const std::string folder =
            GetOutputFolder(kCaptureRoomBytes, FolderFlag::kUsbDrive | FolderFlag::kResults);
        if (folder.empty()) {
            ShowOutcome(UiText("Cancelled"), Outcome::kFailed);
            return;
        }
        // Named after what the mode shows, not after the status key: that holds the last
        // capture's own result (its path, "Screen Cap failed"), and captures taken one
        // after another would each carry the name of the one before.
        path = UnusedCapturePath(folder + SafeFileName(CaptureBaseName()) + GetTimestampSuffix());
    }
    ShowLastStatusText(); // the picture holds the status key as it stands
    CRect client;
    GetClientRect(&client);
    CBitmap picture; // outlives the context that reads it
    CDC dc;
    bool saved = GrabClientArea(picture) && dc.CreateCompatibleDC(nullptr);
    if (saved) {
        dc.SelectObject(&picture);
        saved = SaveScreenCapture(&dc, client.Width(), client.Height(), path + ".bmp");
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }
    // The PNG is made in the program, from the bitmap just written.
    const bool converted = saved && SavePngBeside(path + ".bmp");
    // A paused display goes on once its picture is taken; what the capture came to is
    // told after that news, so that it stays until the operator's next action.
    if (paused_.load())
        OnOK();
    ShowOutcome(converted ? path + ".png" : UiText("Screen Cap failed"), converted ? Outcome::kDone : Outcome::kFailed);
}
