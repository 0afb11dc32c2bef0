// Screen captures of the running window: a bitmap file and a PNG beside it, with names
// that stay safe whatever the status line says.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "app/CVKAHXTDlg.h"
#include "core/ToolKeyHooks.h"
#include "modes/ModeFactories.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
std::vector<fs::path> Files(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == extension)
            out.push_back(e.path());
    return out;
}
} // namespace

TEST(ScreenCapture, WindowPictureAsBitmapAndPng)
{
    TestApp();
    TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_directories("results");
    InstallModeFactories();
    auto dsp = StartSimulator();

    CVKAHXTDlg window(dsp->Address(), 300, false);
    window.Connection().port = dsp->Port();
    window.Connection().localPort = 0;
    ScopedModalResponder responder([&](CDialog& d) -> int {
        if (&d != &window)
            return IDOK;
        d.Widget()->show();
        EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); }));

        // Named after the mode's own status, made safe, in the results folder, which is
        // made when it is missing. Whatever the status key held before (a failed
        // capture's word, the last capture's path) plays no part in the name.
        fs::remove_all("results");
        window.SetStatusText("Screen Cap failed");
        window.RequestScreenCapture("");
        EXPECT_TRUE(Pump([&] { return window.StatusText().find(".png") != std::string::npos; })) << window.StatusText();
        const auto bitmaps = Files("results", ".bmp");
        if (bitmaps.size() != 1u) {
            ADD_FAILURE() << "expected one bitmap file";
            window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        }
        const std::string name = bitmaps[0].filename().string();
        const std::string base = "Real_Time_Spectrum_Analyzer_dBm_vs_MHz_";
        EXPECT_EQ(name.rfind(base, 0), 0u) << name;
        EXPECT_EQ(window.StatusText(), "results\\" + bitmaps[0].stem().string() + ".png");
        // The next automatic capture, with the first one's path on the status key.
        fs::remove(bitmaps[0]);
        window.RequestScreenCapture("");
        EXPECT_TRUE(Pump([&] { return Files("results", ".bmp").size() == 1u; }));
        for (const fs::path& next : Files("results", ".bmp"))
            EXPECT_EQ(next.filename().string().rfind(base, 0), 0u) << next << ": the names do not snowball";

        // Both files hold the window as it was, keys included.
        const auto latest = Files("results", ".bmp");
        EXPECT_EQ(latest.size(), 1u);
        const fs::path shot = latest.empty() ? bitmaps[0] : latest[0];
        const QImage bmp(QString::fromStdString(shot.string()), "BMP");
        fs::path png = shot;
        png.replace_extension(".png");
        const QImage pngImage(QString::fromStdString(png.string()), "PNG");
        const QImage live = GrabImage(d.Widget());
        EXPECT_EQ(bmp.size(), live.size());
        EXPECT_EQ(pngImage.size(), live.size());
        const QPoint keyCentre = d.GetDlgItem(120)->Widget()->geometry().center();
        EXPECT_EQ(bmp.pixel(keyCentre), live.pixel(keyCentre));
        EXPECT_EQ(pngImage.pixel(keyCentre), live.pixel(keyCentre));
        EXPECT_EQ(bmp.pixel(5, 5), live.pixel(5, 5));

        // Captures come faster than the second the names are stamped with (the
        // instrument's automatic ones do): a later one is kept beside the earlier one
        // under a name of its own, never over it.
        fs::remove_all("results");
        window.RequestScreenCapture("");
        EXPECT_TRUE(Pump([&] { return fs::exists("results") && Files("results", ".png").size() == 1u; }));
        window.RequestScreenCapture("");
        EXPECT_TRUE(Pump([&] { return Files("results", ".png").size() == 2u; })) << window.StatusText();
        EXPECT_EQ(Files("results", ".bmp").size(), 2u);
        for (const fs::path& bitmap : Files("results", ".bmp")) {
            fs::path beside = bitmap;
            EXPECT_TRUE(fs::exists(beside.replace_extension(".png"))) << bitmap;
        }

        // A key's request waits its countdown, then uses the typed name.
        g_screenCaptureRequest.countdown = kScreenCaptureDelayTicks;
        g_screenCaptureRequest.fileName = "MY CAPTURE";
        EXPECT_TRUE(Pump([&] { return fs::exists("MY_CAPTURE.png"); }));
        EXPECT_TRUE(fs::exists("MY_CAPTURE.bmp"));

        window.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
    fs::current_path(previous);
}
