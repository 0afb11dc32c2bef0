// File jobs of the More menu as the operator runs them while the analyser measures
// against the simulated DSP: a temporary folder stands for the USB drive, and the
// platform's file layer makes it read-only or full. What counts is the status key the
// operator reads after the job, and what is left on the drive.
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "app/CVKAHXTDlg.h"
#include "app/MoreBTN_MenuDlg.h"
#include "core/CaptureFiles.h"
#include "core/GlobalSettings.h"
#include "core/GnssFix.h"
#include "core/ToolKeyHooks.h"
#include "modes/spectrum/DPX_block.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "tests/app/UpgradeFiles.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

DialogStep Click(int id)
{
    return [id](CDialog& d) {
        EXPECT_TRUE(d.ClickDlgItem(id)) << "key " << id << " in " << d.GetWindowText();
        return d.ModalResult() < 0 ? IDCANCEL : d.ModalResult();
    };
}

// An IQ capture of this many pairs in the newer format.
std::string IqCapture(uint32_t pairs)
{
    IqFileHeader h;
    h.samplePairs = pairs;
    h.scale = 1.0f;
    h.sampleRateMhz = 50.0f;
    uint8_t header[IqFileHeader::kSize];
    h.Write(header);
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + std::string(4 * size_t(pairs), '\x07');
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

int FilesEndingIn(const fs::path& folder, const std::string& extension)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().extension() == extension;
    return n;
}

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileJobsLive : public LiveModeTest {
protected:
    void PrepareFolder() override { SetDriveRootsForTesting({{'E', usb_.Path().string()}}); }
    void TearDown() override
    {
        SetFileOpenerForTesting({});
        SetDriveRootsForTesting({});
        LiveModeTest::TearDown();
    }

    // Key 113, the file manager, then the scripted dialogs.
    void FileManager(CDialog& d, std::vector<DialogStep> script)
    {
        steps.assign({Click(MoreMenuItem::kFileManager)});
        steps.insert(steps.end(), script.begin(), script.end());
        EXPECT_TRUE(Pump([&] { return d.GetDlgItem(113)->Widget()->isEnabled(); }));
        EXPECT_TRUE(d.ClickDlgItem(113));
        EXPECT_TRUE(Pump([&] { return steps.empty(); })) << steps.size() << " dialogs did not open";
        steps.clear();
    }

    // The job has ended as the window shows it: idle, and its keys back.
    void WaitForJobEnd(CDialog& d)
    {
        EXPECT_TRUE(Pump([&] {
            return g_fileJobState.load() == FileJobState::kIdle && d.GetDlgItem(113)->IsWindowEnabled() &&
                   d.GetDlgItem(IDOK)->IsWindowEnabled();
        })) << window_->StatusText();
    }

    static bool Paused() { return g_toolKeyHooks.isPaused && g_toolKeyHooks.isPaused(); }

    // What the status key itself shows.
    static std::string StatusKey(CDialog& d) { return d.GetDlgItem(IDOK)->GetWindowText(); }

    TempDir usb_;
};

// A decoding on a read-only drive and on one that fills up half way: the operator reads
// the failure on the status key after the job, and still after the window has drawn
// more results; no half-written float file or description is left. The same job on a
// sound drive ends with "File processing done.".
TEST_F(FileJobsLive, FailedDecodingStaysOnTheStatusKey)
{
    const std::string capture = IqCapture(5000); // a 40000-byte float file
    std::ofstream(usb_.Path() / "IQraw20260427093005.iqr", std::ios::binary) << capture;
    struct Case {
        const char* what;
        bool readOnly;
        size_t room; // a full drive: bytes it still takes
    } const cases[] = {
        {"read-only drive", true, 0},
        {"full drive", false, 28672},
    };
    Run([&](CVKAHXTDlg&, CDialog& d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::optional<upgrade_test::FailingDisk> full;
            if (c.readOnly) {
                SetFileOpenerForTesting([root = usb_.Path().string()](const std::string& path, const char* mode) -> std::FILE* {
                    if (mode[0] != 'r' && path.rfind(root, 0) == 0) {
                        errno = EROFS;
                        return nullptr;
                    }
                    return std::fopen(path.c_str(), mode);
                });
            } else {
                full.emplace(usb_.Path().string(), c.room);
            }
            FileManager(d, {Pick(7), Pick(0)}); // "Decode IQ data on USB drive", the one file
            WaitForJobEnd(d);
            Settle(5); // results drawn after the job: the window paints over and over
            EXPECT_EQ(window_->StatusText(), "File(s) Copy Error");
            EXPECT_EQ(StatusKey(d), "File(s) Copy Error");
            full.reset();
            SetFileOpenerForTesting({});
            EXPECT_EQ(FilesIn(usb_.Path()), std::vector<std::string>{"IQraw20260427093005.iqr"})
                << "no partial .dat or .txt";
        }
        FileManager(d, {Pick(7), Pick(0)});
        WaitForJobEnd(d);
        EXPECT_TRUE(Pump([&] { return StatusKey(d) == "File processing done."; })) << StatusKey(d);
        EXPECT_EQ(fs::file_size(usb_.Path() / "IQraw20260427093005.dat"), 40000u);
        EXPECT_TRUE(fs::exists(usb_.Path() / "IQhdr20260427093005.txt"));
    });
}

// GNSS fixes arrive once a second while a receiver is on, and each brings its text to the
// status key. The text a job ended with, a failure or "File processing done.", stays there
// through any number of them until the operator's next action (here the marker key);
// after that the next fix shows again.
TEST_F(FileJobsLive, JobTextOutlivesGnssFixes)
{
    std::ofstream(usb_.Path() / "IQraw20260427093005.iqr", std::ios::binary) << IqCapture(5000);
    struct Case {
        const char* what;
        bool full;
        const char* text;
    } const cases[] = {
        {"failed job", true, "File(s) Copy Error"},
        {"job done", false, "File processing done."},
    };
    uint32_t timeOfDay = 45296000;
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        // A fix as the receiver reports it; the window has taken it when the shared fix
        // carries its time.
        auto sendFix = [&] {
            GnssFix fix;
            WriteU32(&fix.bytes[0], 37774929);
            WriteU32(&fix.bytes[4], uint32_t(-122419416));
            WriteU32(&fix.bytes[8], 1520);
            WriteU32(&fix.bytes[12], timeOfDay += 1000);
            fix.bytes[16] = 1;
            dsp->SendRaw(dsp->MakeReply(0xF3, std::vector<uint8_t>(fix.bytes.begin(), fix.bytes.end())));
            EXPECT_TRUE(Pump([&] { return g_gnssFix.Get().TimeOfDayMs() == timeOfDay; }));
            return GnssFixText(fix);
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::optional<upgrade_test::FailingDisk> full;
            if (c.full)
                full.emplace(usb_.Path().string(), 28672);
            FileManager(d, {Pick(7), Pick(0)}); // "Decode IQ data on USB drive", the one file
            WaitForJobEnd(d);
            full.reset();
            ASSERT_TRUE(Pump([&] { return StatusKey(d) == c.text; })) << StatusKey(d);
            for (int n = 0; n < 3; ++n)
                sendFix();
            Settle(3);
            EXPECT_EQ(window.StatusText(), c.text);
            EXPECT_EQ(StatusKey(d), c.text);

            ASSERT_TRUE(d.ClickDlgItem(122)); // the operator's next action
            const std::string fixText = sendFix();
            EXPECT_TRUE(Pump([&] { return StatusKey(d) == fixText; })) << StatusKey(d);
            ASSERT_TRUE(d.ClickDlgItem(122));
            for (const char* name : {"IQraw20260427093005.dat", "IQhdr20260427093005.txt"})
                fs::remove(usb_.Path() / name);
        }
    });
    g_gnssFix.Set(GnssFix{});
}

// A lasting text gives way to the program's own news: the instrument falls silent after a
// failed job, the status key says so, and once the instrument is back the run it starts
// again reads "Running", not the silence that is over.
TEST_F(FileJobsLive, LostInstrumentEndsAJobTextsStay)
{
    std::ofstream(usb_.Path() / "IQraw20260427093005.iqr", std::ios::binary) << IqCapture(5000);
    Run([&](CVKAHXTDlg&, CDialog& d) {
        {
            upgrade_test::FailingDisk full(usb_.Path().string(), 28672);
            FileManager(d, {Pick(7), Pick(0)});
            WaitForJobEnd(d);
        }
        ASSERT_TRUE(Pump([&] { return StatusKey(d) == "File(s) Copy Error"; })) << StatusKey(d);
        dsp->SetSilent(true);
        EXPECT_TRUE(Pump([&] { return StatusKey(d) == "No data from the DSP. Reconnecting..."; }, 30000))
            << StatusKey(d);
        dsp->SetSilent(false);
        EXPECT_TRUE(Pump([&] { return StatusKey(d) == "Running"; }, 30000)) << StatusKey(d);
    });
}

// The operator pauses the display and starts a job; it ends while the window is paused
// (no results are drawn). Without resuming, a second job starts and runs, and the window
// closes when asked: neither waits for a paint.
TEST_F(FileJobsLive, JobEndingWhilePausedLeavesTheWindowFree)
{
    std::ofstream("results/a.csv") << "first log\n";
    std::ofstream("results/b.csv") << "second log\n";
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        ASSERT_TRUE(d.ClickDlgItem(IDOK)); // the status key pauses
        ASSERT_TRUE(Pump([&] { return Paused(); }));

        // The first job is held at its copy until the test lets it go.
        std::atomic<bool> release{false}, held{false};
        SetFileOpenerForTesting([&](const std::string& path, const char* mode) {
            while (path.find(".part") != std::string::npos && !release.load()) {
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return std::fopen(path.c_str(), mode);
        });
        FileManager(d, {Pick(0), Pick(0), Pick(0)}); // the newest log, copy only
        ASSERT_TRUE(Pump([&] { return held.load(); }));
        EXPECT_EQ(g_fileJobState.load(), FileJobState::kRunning);
        const uint32_t redraws = window.RedrawsRequested();
        Pump([] { return false; }, 200); // the window has painted what the dialogs covered
        PaintCounter paints(d.Widget());
        release = true;
        WaitForJobEnd(d);
        // The job's banner goes with the job: the graph is painted again, paused or not.
        EXPECT_TRUE(Pump([&] { return paints.count > 0; }));
        EXPECT_TRUE(Pump([&] { return StatusKey(d) == "File processing done."; })) << StatusKey(d);
        EXPECT_TRUE(Paused());
        EXPECT_EQ(window.RedrawsRequested(), redraws) << "the job ended without a result drawn";
        SetFileOpenerForTesting({});

        // A second job, still paused.
        asked.clear();
        FileManager(d, {Pick(0), Pick(2), Pick(0)}); // both logs, copy only
        WaitForJobEnd(d);
        EXPECT_TRUE(std::find(asked.begin(), asked.end(), "Please wait for stopping") == asked.end());
        EXPECT_EQ(upgrade_test::ReadAll(usb_.File("a.csv")), upgrade_test::Bytes("first log\n"));
        EXPECT_EQ(upgrade_test::ReadAll(usb_.File("b.csv")), upgrade_test::Bytes("second log\n"));
        EXPECT_TRUE(Paused());

        // Closing is not refused.
        asked.clear();
        window.OnCancel();
        EXPECT_TRUE(Pump([&] { return d.ModalResult() >= 0; }));
        EXPECT_TRUE(std::find(asked.begin(), asked.end(), "File handling in progress. Do not close. Wait!") ==
                    asked.end());
    });
}

// The block density display captures an IQ block and the screen by itself every 20 s of
// the instrument (key 117, "Auto IQ and screen cap in 20 sec"); the operator exports four
// CSV logs (Check All, Copy), the first of them slow to read. The automatic captures come
// and are written while the export waits on its source: the export is not stopped and
// every log reaches the drive; the keys rest as during a job, More among them, until the
// export has ended, and the close is refused while it runs.
TEST_F(FileJobsLive, AutomaticCapturesDuringAnExportNeitherEndNorFreeIt)
{
    const std::vector<std::string> logs = {"a.csv", "b.csv", "c.csv", "d.csv"};
    for (const std::string& name : logs)
        std::ofstream(fs::path("results") / name) << "log " << name << "\n";
    dsp->SetAutoCaptureSecond(40); // 20 s of the instrument last 0.8 s
    auto block = [](CVKAHXTDlg& w) { return dynamic_cast<DPX_block*>(w.Mode()); };
    RunMode<DPX_block>(DPX_block::kModeId, [&](CVKAHXTDlg& w) { return block(w)->PointCount() > 0; },
                       [&](CVKAHXTDlg& window, CDialog& d) {
        ASSERT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(4));
        ASSERT_TRUE(d.ClickDlgItem(117));
        ASSERT_EQ(d.GetDlgItem(117)->GetWindowText(), "Auto IQ\n20");

        // The first log read is held until the test lets it go: a source that is slow.
        std::atomic<bool> release{false}, held{false};
        SetFileOpenerForTesting([&](const std::string& path, const char* mode) {
            while (mode[0] == 'r' && path.find("results/") != std::string::npos &&
                   path.size() > 4 && path.compare(path.size() - 4, 4, ".csv") == 0 && !release.load()) {
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return std::fopen(path.c_str(), mode);
        });
        FileManager(d, {Pick(0), Pick(int(logs.size())), Pick(0)}); // CSV logs, Check All, Copy
        ASSERT_TRUE(Pump([&] { return held.load(); }));
        const int before = FilesEndingIn(usb_.Path(), ".iqr");
        // Two automatic captures are received and written while the export waits.
        ASSERT_TRUE(Pump([&] { return FilesEndingIn(usb_.Path(), ".iqr") >= before + 2 && !g_captureWriting.load(); },
                         20000))
            << StatusKey(d);
        Pump([] { return false; }, 300); // what the writer's end queued for the keys is done
        EXPECT_EQ(g_fileJobState.load(), FileJobState::kRunning) << "the export runs on";
        for (int id = 107; id <= 120; ++id)
            EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << "key " << id << " rests while the export runs";
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled()) << "the status key rests while the export runs";
        asked.clear();
        steps.push_back([](CDialog&) { return IDOK; }); // the operator reads the message
        window.OnCancel();
        EXPECT_EQ(asked, std::vector<std::string>{"File handling in progress. Do not close. Wait!"});
        EXPECT_LT(d.ModalResult(), 0);

        release = true;
        WaitForJobEnd(d);
        SetFileOpenerForTesting({});
        for (const std::string& name : logs)
            EXPECT_EQ(upgrade_test::ReadAll(usb_.File(name)), upgrade_test::Bytes("log " + name + "\n")) << name;
        // A job's failure would stay on the status key through the captures' successes
        // after it; their own texts may follow the job's "File processing done.".
        Pump([] { return false; }, 200);
        for (const char* failure : {"File process stopped by user", "File(s) Copy Error"})
            EXPECT_NE(StatusKey(d), failure);

        // The automatic captures end; the window closes once the last one is written.
        ASSERT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
        steps.push_back(Pick(0));
        ASSERT_TRUE(d.ClickDlgItem(117));
        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0 && !g_captureWriting.load(); }, 15000));
    });
}

// A capture and a file job hold the keys each for itself, from their own threads, and
// either may end first: the keys (More and the status key among them) rest until both
// have ended.
TEST_F(FileJobsLive, KeysComeBackWhenBothTheCaptureAndTheJobHaveEnded)
{
    struct Case {
        const char* what;
        bool jobEndsFirst;
    } const cases[] = {{"the job ends first", true}, {"the capture ends first", false}};
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto onWorker = [](const std::function<void()>& f) {
            std::thread worker(f);
            worker.join();
        };
        auto keysFree = [&] { return d.GetDlgItem(113)->IsWindowEnabled() && d.GetDlgItem(IDOK)->IsWindowEnabled(); };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            onWorker([&] { window.EnableFileJobKeys(false); });
            onWorker([&] { window.EnableCaptureKeys(false); });
            ASSERT_TRUE(Pump([&] { return !d.GetDlgItem(113)->IsWindowEnabled(); }));
            onWorker([&] { c.jobEndsFirst ? window.EnableFileJobKeys(true) : window.EnableCaptureKeys(true); });
            Pump([] { return false; }, 200); // what the first end queued is done
            EXPECT_FALSE(d.GetDlgItem(113)->IsWindowEnabled()) << "More rests while the other holds the keys";
            EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled());
            onWorker([&] { c.jobEndsFirst ? window.EnableCaptureKeys(true) : window.EnableFileJobKeys(true); });
            EXPECT_TRUE(Pump(keysFree));
        }
    });
}

} // namespace

namespace {

// The instrument falls silent while a file job or a capture holds the keys, and the
// window looks for it; the work ends meanwhile. The keys the search rests stay at rest
// (the status key stays readable), and come back with the run once the instrument
// answers again.
TEST_F(FileJobsLive, WorkEndingWhileTheDspIsLookedForLeavesTheKeysAtRest)
{
    struct Case {
        const char* what;
        void (CVKAHXTDlg::*hold)(bool);
    } const cases[] = {{"a file job", &CVKAHXTDlg::EnableFileJobKeys}, {"a capture", &CVKAHXTDlg::EnableCaptureKeys}};
    Run([&](CVKAHXTDlg& window, CDialog& d) {
        auto onWorker = [](const std::function<void()>& f) {
            std::thread worker(f);
            worker.join();
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Pump([&] { return d.GetDlgItem(113)->IsWindowEnabled(); }, 30000));
            onWorker([&] { (window.*c.hold)(false); });
            dsp->SetSilent(true);
            ASSERT_TRUE(Pump([&] { return window.LookingForDsp(); }, 30000)) << StatusKey(d);
            EXPECT_EQ(StatusKey(d), "No data from the DSP. Reconnecting...");
            onWorker([&] { (window.*c.hold)(true); }); // the work ends while the DSP is looked for
            Pump([] { return false; }, 300);           // what its end queued is done
            for (int id = 107; id <= 120; ++id)
                EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << "key " << id << " while the DSP is looked for";
            dsp->SetSilent(false);
            EXPECT_TRUE(Pump([&] { return StatusKey(d) == "Running"; }, 30000)) << StatusKey(d);
            EXPECT_TRUE(Pump([&] { return d.GetDlgItem(113)->IsWindowEnabled(); }));
        }
    });
}

} // namespace
