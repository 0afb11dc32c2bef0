// IQ captures taken from the capture key of the running main window against the simulated
// DSP: a continuous capture fills its numbered files until its file limit, and a window
// whose capture is still being written refuses to close and never ends before its writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/AppGlobals.h"
#include "app/CVKAHXTDlg.h"
#include "app/ModeFactory.h"
#include "core/CommandCode.h"
#include "core/GlobalSettings.h"
#include "core/WindowMessages.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlockBytes = 32 + 4 * sim::DspSimulator::kIqPairsPerBlock;
constexpr uint32_t kBlocksPerSecond = 10; // the simulated DSP's block rate
constexpr const char* kFileHandlingInProgress = "File handling in progress. Do not close. Wait!";

std::vector<uint32_t> ArgumentsOf(const sim::DspSimulator& dsp, uint8_t code)
{
    std::vector<uint32_t> arguments;
    for (const auto& c : CommandsReceived(dsp))
        if (c[1] == code)
            arguments.push_back(ReadU32(&c[152]));
    return arguments;
}

// True when `text` is `prefix`, then `digits` decimal digits, then `suffix`.
bool IsStamped(const std::string& text, const std::string& prefix, size_t digits, const std::string& suffix)
{
    if (text.size() != prefix.size() + digits + suffix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(prefix.size() + digits, suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + digits; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// n of a continuous capture's file "CIQraw<yymmddhhmm>_<n>.iqr".
std::optional<size_t> SequenceNumber(const std::string& name)
{
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos || !IsStamped(name.substr(0, underscore), "CIQraw", 10, ""))
        return std::nullopt;
    const std::string rest = name.substr(underscore + 1);
    const size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || !IsStamped(rest, "", dot, ".iqr"))
        return std::nullopt;
    return std::stoul(rest.substr(0, dot));
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A disk that writes only while its gate is open, and slowly then.
class SlowDisk {
public:
    SlowDisk()
    {
        SetFileOpenerForTesting([this](const std::string& path, const char* mode) -> std::FILE* {
            if (path.find("IQraw") == std::string::npos || std::string(mode) != "wb")
                return std::fopen(path.c_str(), mode);
            std::FILE* real = std::fopen(path.c_str(), mode);
            if (!real)
                return nullptr;
            auto* file = new Cookie{this, real};
            cookie_io_functions_t io{};
            io.write = &SlowDisk::Write;
            io.close = &SlowDisk::Close;
            return fopencookie(file, mode, io);
        });
    }
    ~SlowDisk()
    {
        Open();
        SetFileOpenerForTesting({});
    }

    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool Writing() const { return writing_.load(); }
    bool Closed() const { return closed_.load(); }

private:
    struct Cookie {
        SlowDisk* disk;
        std::FILE* real;
    };
    static ssize_t Write(void* c, const char* data, size_t size)
    {
        auto* cookie = static_cast<Cookie*>(c);
        SlowDisk* disk = cookie->disk;
        disk->writing_ = true;
        {
            std::unique_lock lock(disk->mutex_);
            disk->changed_.wait_for(lock, std::chrono::seconds(20), [disk] { return disk->open_; });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ssize_t(std::fwrite(data, 1, size, cookie->real));
    }
    static int Close(void* c)
    {
        auto* cookie = static_cast<Cookie*>(c);
        const int result = std::fclose(cookie->real);
        cookie->disk->closed_ = true;
        delete cookie;
        return result;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::atomic<bool> writing_{false};
    std::atomic<bool> closed_{false};
};

class CaptureWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        previous = fs::current_path();
        fs::current_path(dir.Path());
        fs::create_directories("results");
        fs::create_directories("cfg");
        fs::create_directories("usb");
        // One USB drive, so the capture key's folder is "E:\" without asking.
        SetDriveRootsForTesting({{'E', (dir.Path() / "usb").string(), true}});
        SetModeFactory([](uint8_t variant, uint8_t, MainWindowKeys* w, DspCommandPacket* p, std::FILE* log) {
            return new ProbeMode(w, p, variant, log);
        });
        g_restartCode = RestartCode::kEnd;
        dsp = StartSimulator({});
    }
    void TearDown() override
    {
        SetModeFactory({});
        SetDriveRootsForTesting({});
        fs::current_path(previous);
    }

    int Run(CVKAHXTDlg& window, const std::function<void(CVKAHXTDlg&)>& whileOpen)
    {
        window.Connection().port = dsp->Port();
        window.Connection().localPort = 0;
        ScopedModalResponder responder([&](CDialog& d) {
            if (&d != &window) {
                if (!steps.empty()) {
                    DialogStep step = steps.front();
                    steps.erase(steps.begin());
                    return step(d);
                }
                if (auto* message = dynamic_cast<Display_Dlg*>(&d))
                    messages.push_back(message->m_message);
                return IDOK;
            }
            d.Widget()->show();
            whileOpen(window);
            if (d.ModalResult() < 0)
                window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        return window.DoModal();
    }

    // The operator sets the ADC from key 120's menu (16: the ADC clock item; then 0 normal,
    // 1 continuous IQ at 5 MHz, 2 at 10 MHz) in a window of its own: the instrument answers
    // with its device information and the window closes to open again on a new link.
    void EnterAdcState(int item)
    {
        CVKAHXTDlg window(dsp->Address(), 300, false);
        Run(window, [&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] { return w.TracesDrawn() && w.Packet().Code() == 0; })) << w.StatusText();
            steps = {Pick(16), Pick(item)};
            w.OnCommand(120);
            EXPECT_TRUE(steps.empty());
            EXPECT_TRUE(Pump([&] { return w.ModalResult() >= 0; }, 20000)) << w.StatusText();
        });
        EXPECT_EQ(g_restartCode.load(), RestartCode::kReopenWindow);
        g_restartCode = RestartCode::kEnd;
    }

    TempDir dir;
    fs::path previous;
    std::unique_ptr<sim::DspSimulator> dsp;
    std::vector<DialogStep> steps;
    std::vector<std::string> messages;
};

} // namespace

// Key 112's continuous choice for one minute: the instrument streams 600 blocks (sent
// here in a few seconds), the window files one second of blocks per numbered file and
// stops the stream at the limit of 60 files. The files hold every block's samples once,
// in order, as sent.
TEST_F(CaptureWindowTest, ContinuousCaptureFromTheCaptureKeyFillsItsNumberedFiles)
{
    dsp->SetIqBlockInterval(8);
    std::vector<std::string> texts;
    EnterAdcState(2); // continuous IQ at 10 MHz
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
        EXPECT_EQ(w.Echo().Get(Settings::kAdcState), 2u);
        ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));

        steps = {Pick(5), Type("1")}; // "Start Continuous IQ capture", one minute
        ASSERT_TRUE(w.ClickDlgItem(112));
        EXPECT_TRUE(steps.empty());
        ASSERT_TRUE(Pump(
            [&] {
                const std::string text = w.StatusText();
                if (texts.empty() || texts.back() != text)
                    texts.push_back(text);
                return text == "Acquisition done";
            },
            120000))
            << w.StatusText();
        EXPECT_TRUE(Pump([&] { return ArgumentsOf(*dsp, CommandCode::kContinuousIq).size() == 2; }));
    });
    EXPECT_EQ(ArgumentsOf(*dsp, CommandCode::kContinuousIq), (std::vector<uint32_t>{60, 0}))
        << "one minute, then the stop at the file limit";
    EXPECT_TRUE(ArgumentsOf(*dsp, CommandCode::kCaptureTransfer).empty()) << "no block is taken for a single capture";
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("File-seq: ", 0) == 0; }));

    std::vector<fs::path> files(60);
    std::vector<std::string> strays;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        const std::optional<size_t> n = SequenceNumber(name);
        if (n && *n < files.size() && entry.path().parent_path() == dir.Path() / "usb")
            files[*n] = entry.path();
        else if (entry.path().extension() == ".iqr")
            strays.push_back(name);
    }
    EXPECT_TRUE(strays.empty()) << strays.front();

    const auto blocks = dsp->CapturesSent();
    ASSERT_EQ(blocks.size(), 60 * kBlocksPerSecond);
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE("file " + std::to_string(n));
        ASSERT_FALSE(files[n].empty());
        const std::vector<uint8_t> file = ReadAll(files[n]);
        ASSERT_EQ(file.size(), 40 + kBlocksPerSecond * (kBlockBytes - 32));
        EXPECT_EQ(file[7], 0xF9);
        EXPECT_EQ(ReadU32(&file[24]), kBlocksPerSecond * sim::DspSimulator::kIqPairsPerBlock);
        for (size_t b = 0; b < kBlocksPerSecond; ++b) {
            const auto& sent = blocks[n * kBlocksPerSecond + b];
            ASSERT_EQ(sent.size(), kBlockBytes);
            const size_t at = 40 + b * (kBlockBytes - 32);
            ASSERT_TRUE(std::equal(sent.begin() + 32, sent.end(), file.begin() + long(at)))
                << "block " << n * kBlocksPerSecond + b << " is not in its place";
        }
    }
}

// The operator stops a continuous capture with the same key: the stream ends, the file
// being filled is closed at once with the blocks it has, and every block sent is in the
// files.
TEST_F(CaptureWindowTest, StoppedContinuousCaptureKeepsEveryBlockSent)
{
    dsp->SetIqBlockInterval(20);
    const fs::path usb = dir.Path() / "usb";
    EnterAdcState(1); // continuous IQ at 5 MHz
    CVKAHXTDlg window(dsp->Address(), 300, false);
    Run(window, [&](CVKAHXTDlg& w) {
        ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
        EXPECT_EQ(w.Echo().Get(Settings::kAdcState), 1u);
        ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));
        steps = {Pick(5), Type("1")};
        ASSERT_TRUE(w.ClickDlgItem(112));
        ASSERT_TRUE(Pump([&] { return w.StatusText() == "File-seq: 2"; }, 30000)) << w.StatusText();
        ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0 && w.Echo().Get(Settings::kContinuousIqRunning); }));
        // A few blocks into the fourth file.
        EXPECT_TRUE(Pump([&] { return dsp->CapturesSent().size() >= 3 * kBlocksPerSecond + 3; }, 15000));
        steps = {Pick(5)}; // now "Stop continuous IQ capture"
        ASSERT_TRUE(w.ClickDlgItem(112));
        EXPECT_TRUE(steps.empty());
        ASSERT_TRUE(Pump([&] { return !w.Echo().Get(Settings::kContinuousIqRunning); }));
        EXPECT_EQ(ArgumentsOf(*dsp, CommandCode::kContinuousIq), (std::vector<uint32_t>{60, 0}));

        // Read while the window is still open: the stop itself completed the files.
        std::vector<uint8_t> sent, stored;
        for (const auto& block : dsp->CapturesSent())
            sent.insert(sent.end(), block.begin() + 32, block.end());
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(usb))
            files.push_back(entry.path());
        ASSERT_GE(files.size(), 4u);
        const std::string stem = files[0].filename().string().substr(0, 16); // "CIQraw" and the minute
        for (size_t n = 0; n < files.size(); ++n) {
            const fs::path file = usb / (stem + "_" + std::to_string(n) + ".iqr");
            ASSERT_TRUE(fs::exists(file)) << file;
            const std::vector<uint8_t> bytes = ReadAll(file);
            ASSERT_GE(bytes.size(), 40u);
            EXPECT_EQ(4 * uint64_t(ReadU32(&bytes[24])), bytes.size() - 40) << "file " << n << " is complete";
            stored.insert(stored.end(), bytes.begin() + 40, bytes.end());
        }
        EXPECT_GT(sent.size(), 3 * kBlocksPerSecond * (kBlockBytes - 32)) << "the stop came in the fourth file";
        EXPECT_EQ(stored.size(), sent.size());
        EXPECT_TRUE(stored == sent) << "every block once, in order";
    });
}

// While a capture is still being written (the disk is slow), the close box, a stop
// request and the relaunch item all leave the window open with the operator told why.
// When the program's loop ends the window anyway, the window does not go before the
// writer has finished the file.
TEST_F(CaptureWindowTest, WindowWaitsForTheCaptureWriter)
{
    SlowDisk disk;
    std::thread opener;
    {
        auto window = std::make_unique<CVKAHXTDlg>(dsp->Address(), 300, false);
        Run(*window, [&](CVKAHXTDlg& w) {
            ASSERT_TRUE(Pump([&] { return w.TracesDrawn(); })) << w.StatusText();
            EXPECT_EQ(w.Echo().Get(Settings::kIqCapturePossible), 1u) << "the instrument has room for IQ captures";
            ASSERT_TRUE(Pump([&] { return w.Packet().Code() == 0; }));

            steps = {Pick(3)}; // "Capture ... IQ data"
            ASSERT_TRUE(w.ClickDlgItem(112));
            ASSERT_TRUE(Pump([&] { return disk.Writing(); })) << w.StatusText();
            EXPECT_EQ(w.StatusText(), "Wait...Writing to file");
            EXPECT_FALSE(w.GetDlgItem(120)->IsWindowEnabled()) << "the keys wait for the writer";

            w.Widget()->close(); // the close box
            Pump([] { return false; }, 200);
            EXPECT_LT(w.ModalResult(), 0);
            EXPECT_TRUE(w.Measuring());

            w.StopMeasurement(StopReason::kStopped);
            ASSERT_TRUE(Pump([&] { return !w.Measuring(); }));
            w.PostWindowMessage(WindowMessage::MSG_STOP_REQUEST);
            Pump([] { return false; }, 200);
            EXPECT_LT(w.ModalResult(), 0);

            steps = {Pick(17)}; // "Reset and Relaunch", asked of the menu itself
            w.OnCommand(120);
            EXPECT_TRUE(steps.empty());
            EXPECT_LT(w.ModalResult(), 0);
            EXPECT_EQ(g_restartCode.load(), RestartCode::kEnd);
            EXPECT_EQ(messages, std::vector<std::string>(3, kFileHandlingInProgress));
            EXPECT_FALSE(disk.Closed()) << "the file was still being written";

            // The program's loop ends the window regardless; the disk goes on a little later.
            w.EndDialog(IDCANCEL);
            opener = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                disk.Open();
            });
        });
        window.reset();
        EXPECT_TRUE(disk.Closed()) << "the writer finished before the window went";
    }
    if (opener.joinable())
        opener.join();
    // A writer left running would report to the window that is gone: let it finish here.
    for (int i = 0; i < 500 && g_captureWriting.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::vector<fs::path> captures;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "usb"))
        captures.push_back(entry.path());
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_TRUE(IsStamped(captures[0].filename().string(), "IQraw", 14, ".iqr")) << captures[0];
    const auto blocks = dsp->CapturesSent();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(ReadAll(captures[0]), blocks[0]);
    EXPECT_FALSE(g_captureWriting.load());
    EXPECT_EQ(g_fileJobState.load(), FileJobState::kIdle) << "a capture has no part in the file jobs' state";
}
