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

        // Named by the status line, made safe, in the results folder.
        window.SetStatusText("lat=1.5, lon=2/3:\n%s..");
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
        EXPECT_EQ(name.rfind("lat_1.5_lon_2_3_s_", 0), 0u) << name;
        EXPECT_EQ(window.StatusText(), "results\\" + bitmaps[0].stem().string() + ".png");

        // Both files hold the window as it was, keys included.
        const QImage bmp(QString::fromStdString(bitmaps[0].string()), "BMP");
        fs::path png = bitmaps[0];
        png.replace_extension(".png");
        const QImage pngImage(QString::fromStdString(png.string()), "PNG");
        const QImage live = GrabImage(d.Widget());
        EXPECT_EQ(bmp.size(), live.size());
        EXPECT_EQ(pngImage.size(), live.size());
        const QPoint keyCentre = d.GetDlgItem(120)->Widget()->geometry().center();
        EXPECT_EQ(bmp.pixel(keyCentre), live.pixel(keyCentre));
        EXPECT_EQ(pngImage.pixel(keyCentre), live.pixel(keyCentre));
        EXPECT_EQ(bmp.pixel(5, 5), live.pixel(5, 5));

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
