// The operator's window with the spectrum analyser against the simulated DSP, grabbed as
// a picture in both colour schemes and both languages, on the desktop and on the
// embedded screen: every key on the screen, every caption whole, the keys' colours.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "app/CVKAHXTDlg.h"
#include "app/ModeCatalog.h"
#include "core/CommandCode.h"
#include "core/DisplayState.h"
#include "core/InstrumentVariant.h"
#include "core/TestBase.h"
#include "core/WindowMessages.h"
#include "modes/ModeFactories.h"
#include "platform/gui/DeviceContext.h"
#include "resources/StringTable.h"
#include "resources/UiGlobals.h"
#include "tests/core/KeyDialogScript.h"
#include "tests/modes/LiveModeFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/UiFonts.h"

namespace fs = std::filesystem;

namespace {

// The x of the strongest green (trace colour 0) pixel in the graph, or -1.
int BrightestTraceColumn(const QImage& image, const CRect& graph)
{
    for (int y = graph.top; y < graph.bottom; ++y)
        for (int x = graph.left; x < graph.right; ++x)
            if (image.pixel(x, y) == qRgb(0, 255, 0))
                return x;
    return -1;
}

// Pixels of this colour inside the key's frame (three pixels in from every edge).
int InkPixels(const QImage& image, QRgb ink)
{
    int count = 0;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            count += image.pixel(x, y) == ink;
    return count;
}

// The key drawn by its own drawing code, caption and font as it has them, in a key 400
// pixels wider and three times as high: there nothing of its caption can be cut.
QImage DrawRoomy(CColorButton& key)
{
    const QWidget* widget = key.Widget();
    QImage image(widget->width() + 400, 3 * widget->height(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        CDC dc(&painter);
        dc.SelectObject(key.GetFont());
        DRAWITEMSTRUCT item;
        item.CtlID = UINT(key.GetDlgCtrlID());
        item.hwndItem = &key;
        item.hDC = &dc;
        item.rcItem = CRect(0, 0, image.width(), image.height());
        item.itemState = key.IsWindowEnabled() ? 0 : ODS_DISABLED;
        key.DrawItem(&item);
    }
    return image;
}

struct ScreenCase {
    const char* name;
    int guiType;
    CSize pretend; // empty: the test screen itself, 1280 x 800
};

// Keys 107..129 and the status key.
std::vector<int> AllKeys()
{
    std::vector<int> ids;
    for (int id = 107; id <= 129; ++id)
        ids.push_back(id);
    ids.push_back(IDOK);
    return ids;
}

// Every key lies on the window, apart from the others, and shows its caption whole.
void ExpectKeysReachableAndWhole(CDialog& d, const std::string& picture)
{
    const QRect client = d.Widget()->rect();
    std::map<int, QRect> placed;
    for (int id : AllKeys()) {
        auto* key = dynamic_cast<CColorButton*>(d.GetDlgItem(id));
        ASSERT_NE(key, nullptr) << id;
        const QRect r = key->Widget()->geometry();
        EXPECT_TRUE(client.contains(r)) << picture << ": key " << id << " off the window";
        for (const auto& [other, o] : placed)
            EXPECT_FALSE(r.intersects(o)) << picture << ": keys " << id << " and " << other << " overlap";
        placed[id] = r;
        if (key->GetWindowText().find_first_not_of(" \n") == std::string::npos)
            continue; // a blank key
        const QRgb ink = key->IsWindowEnabled() ? key->m_textColour : key->m_disabledTextColour;
        const QRgb inkRgb = qRgb(GetRValue(ink), GetGValue(ink), GetBValue(ink));
        const int shown = InkPixels(GrabImage(key->Widget()), inkRgb);
        const int whole = InkPixels(DrawRoomy(*key), inkRgb);
        EXPECT_GT(whole, 0) << picture << ": key " << id;
        EXPECT_EQ(shown, whole) << picture << ": key " << id << " cuts its caption \"" << key->GetWindowText()
                                << "\"";
    }
}

// One window on one screen, grabbed in both schemes and both languages.
void PictureWindow(const ScreenCase& screen, sim::DspSimulator& dsp)
{
    SCOPED_TRACE(screen.name);
    const bool embedded = screen.guiType >= 400;
    g_layoutOffset = embedded ? -1 : 0;
    PretendScreenSize(screen.pretend);
    const CSize screenSize = screen.pretend.cx > 0 ? screen.pretend : CSize(1280, 800);

    QElapsedTimer sinceStart;
    sinceStart.start();
    CVKAHXTDlg window(dsp.Address(), screen.guiType, false);
    window.Connection().port = dsp.Port();
    window.Connection().localPort = 0;
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window)
            return IDOK;
        d.Widget()->show();
        EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
        // A figure for the record, not a limit.
        std::printf("%s: time from the window's construction to the first trace: %lld ms\n", screen.name,
                    static_cast<long long>(sinceStart.elapsed()));
        EXPECT_TRUE(Pump([&] { return window.RedrawsRequested() > 5; })) << window.StatusText();
        const CRect graph = window.Mode()->MainGraph();

        // The window's size: the desktop one leaves room for its frame on the screen, the
        // embedded one covers its screen without a caption.
        const QWidget* w = d.Widget();
        if (embedded) {
            EXPECT_EQ(w->geometry(), QRect(0, 0, screenSize.cx, screenSize.cy));
            EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        } else {
            EXPECT_LE(w->width() + 16, screenSize.cx);
            EXPECT_LE(w->height() + 40, screenSize.cy);
            EXPECT_EQ(d.GetWindowText(), "Orva Vozuduzozav VKA-300 ver 20260427");
            EXPECT_FALSE(w->windowIcon().isNull());
            SavePicture(w->windowIcon().pixmap(32, 32).toImage().scaled(128, 128), "window_icon");
        }
        EXPECT_LT(graph.right, d.GetDlgItem(107)->Widget()->x());
        EXPECT_LT(graph.bottom, d.GetDlgItem(121)->Widget()->y());

        const std::string prefix = std::string("window_") + screen.name;
        // The simulator's strongest carrier is at 875 MHz, the centre of the 50 MHz span.
        QImage dark = GrabImage(d.Widget());
        SavePicture(dark, prefix + "_dark_en");
        const int peak = BrightestTraceColumn(dark, graph);
        EXPECT_NEAR(peak, (graph.left + graph.right) / 2, graph.Width() / 100 + 2);
        EXPECT_EQ(dark.pixel(graph.left + 3, graph.top + 3), qRgb(0, 0, 0)) << "dark background";
        EXPECT_EQ(d.GetDlgItem(114)->GetWindowText(), "Frequency\n875.0000 MHz");
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), "Running");
        ExpectKeysReachableAndWhole(d, prefix + "_en");

        window.ToggleColorScheme();
        Pump([&] { return false; }, 300);
        QImage bright = GrabImage(d.Widget());
        SavePicture(bright, prefix + "_bright_en");
        EXPECT_EQ(bright.pixel(graph.left + 3, graph.top + 3), qRgb(255, 255, 255)) << "bright background";

        // The Chinese captions come from the string table with the language byte set.
        g_uiLanguage = 1;
        window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
        Pump([&] { return d.GetDlgItem(120)->GetWindowText() == "模式"; }, 2000);
        Pump([&] { return false; }, 300);
        SavePicture(GrabImage(d.Widget()), prefix + "_bright_zh");
        EXPECT_EQ(d.GetDlgItem(120)->GetWindowText(), "模式");
        EXPECT_EQ(d.GetDlgItem(113)->GetWindowText(), "软件升级\n文件导出\nGNSS+系统信息");
        ExpectKeysReachableAndWhole(d, prefix + "_zh");
        window.ToggleColorScheme();
        Pump([&] { return false; }, 300);
        SavePicture(GrabImage(d.Widget()), prefix + "_dark_zh");
        EXPECT_EQ(window.TraceColorIndex(), 0);
        EXPECT_EQ(g_drawColors.trace[1], RGB(255, 255, 0));
        g_uiLanguage = 0;

        window.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
    PretendScreenSize(CSize());
    g_layoutOffset = 0;
}

} // namespace

TEST(MainWindowPicture, LiveSpectrumOnEachScreenInBothSchemesAndLanguages)
{
    TestApp();
    TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_directories("results");
    InstallModeFactories();
    auto dsp = StartSimulator();

    const ScreenCase screens[] = {
        {"desktop_1280x800", 300, CSize()},
        {"embedded_1280x800", 400, CSize()},
        {"embedded_1024x600", 400, CSize(1024, 600)},
        {"desktop_1024x600", 300, CSize(1024, 600)},
    };
    for (const ScreenCase& screen : screens)
        PictureWindow(screen, *dsp);
    fs::current_path(previous);
}

TEST(MainWindowPicture, KeysShowBlackCaptionsOnGreyWithGreyShadow)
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
    ScopedModalResponder responder([&](CDialog& d) {
        if (&d != &window)
            return IDOK;
        d.Widget()->show();
        EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
        for (int id : {107, 114, 120, 121, 127}) {
            SCOPED_TRACE(id);
            QWidget* key = d.GetDlgItem(id)->Widget();
            EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled());
            const QImage image = GrabImage(key);
            if (id == 114)
                SavePicture(image, "key_frequency");
            std::map<QRgb, int> inside;
            for (int y = 3; y < image.height() - 3; ++y)
                for (int x = 3; x < image.width() - 3; ++x)
                    ++inside[image.pixel(x, y)];
            // The face is the key's most common colour, the caption black, nothing blue.
            const auto face = std::max_element(inside.begin(), inside.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_EQ(face->first, qRgb(200, 200, 200));
            EXPECT_GT(inside[qRgb(0, 0, 0)], 20);
            EXPECT_EQ(inside.count(qRgb(0, 0, 255)), 0u);
            // The inner bottom and right lines of the raised frame are the grey shadow
            // (one pixel further in when the key has the focus outline).
            const int in = key->hasFocus() ? 1 : 0;
            EXPECT_EQ(image.pixel(image.width() / 2, image.height() - 2 - in), qRgb(128, 128, 128));
            EXPECT_EQ(image.pixel(image.width() - 2 - in, image.height() / 2), qRgb(128, 128, 128));
        }
        window.OnCancel();
        Pump([&] { return d.ModalResult() >= 0; });
        return d.ModalResult();
    });
    window.DoModal();
    fs::current_path(previous);
}

namespace {

// The text without its spaces and line breaks: what a caption laid out in lines must keep.
std::string Letters(const std::string& text)
{
    std::string letters;
    for (char c : text)
        if (c != ' ' && c != '\n')
            letters += c;
    return letters;
}

} // namespace

// The status key's texts of the link (the silent DSP, refused results) and the path of a
// screen capture, on the usual and the smallest screens in both layouts and both
// languages: each shows whole, as the same key drawn much larger shows it, and none of its
// letters is left out.
TEST(MainWindowPicture, StatusTextsAreWholeOnTheStatusKeyOnEachScreen)
{
    TestApp();
    TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_directories("results");
    InstallModeFactories();
    auto dsp = StartSimulator();

    const ScreenCase screens[] = {
        {"desktop_1280x800", 300, CSize()},
        {"embedded_1280x800", 400, CSize()},
        {"embedded_1024x600", 400, CSize(1024, 600)},
        {"desktop_1024x600", 300, CSize(1024, 600)},
    };
    for (const ScreenCase& screen : screens) {
        SCOPED_TRACE(screen.name);
        g_layoutOffset = screen.guiType >= 400 ? -1 : 0;
        PretendScreenSize(screen.pretend);
        CVKAHXTDlg window(dsp->Address(), screen.guiType, false);
        window.Connection().port = dsp->Port();
        window.Connection().localPort = 0;
        ScopedModalResponder responder([&](CDialog& d) {
            if (&d != &window)
                return IDOK;
            d.Widget()->show();
            EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
            auto* key = dynamic_cast<CColorButton*>(d.GetDlgItem(IDOK));
            for (uint8_t language : {0, 1}) {
                g_uiLanguage = language;
                window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
                Pump([&] { return d.GetDlgItem(120)->GetWindowText() == (language ? "模式" : "MODE"); }, 2000);
                window.SetStatusText("");
                window.RequestScreenCapture("");
                EXPECT_TRUE(Pump([&] { return window.StatusText().find(".png") != std::string::npos; }))
                    << window.StatusText();
                const std::string texts[] = {LoadUiString(3568), LoadUiString(5196), window.StatusText()};
                for (size_t i = 0; i < std::size(texts); ++i) {
                    const std::string& text = texts[i];
                    SCOPED_TRACE(text);
                    window.SetStatusText(text);
                    Pump([] { return false; }, 50);
                    EXPECT_EQ(Letters(key->GetWindowText()), Letters(text)) << "the status key leaves letters out";
                    const QImage shown = GrabImage(key->Widget());
                    SavePicture(shown, std::string("status_key_") + screen.name + (language ? "_zh_" : "_en_") +
                                           std::to_string(i));
                    const QRgb ink = qRgb(GetRValue(key->m_textColour), GetGValue(key->m_textColour),
                                          GetBValue(key->m_textColour));
                    const int whole = InkPixels(DrawRoomy(*key), ink);
                    EXPECT_GT(whole, 0);
                    EXPECT_EQ(InkPixels(shown, ink), whole) << "the status key cuts \"" << key->GetWindowText() << "\"";
                }
            }
            g_uiLanguage = 0;
            window.OnCancel();
            Pump([&] { return d.ModalResult() >= 0; });
            return d.ModalResult();
        });
        window.DoModal();
        PretendScreenSize(CSize());
        g_layoutOffset = 0;
    }
    fs::current_path(previous);
}

// Every mode of both instruments on the smallest screen, in the desktop and the embedded
// layout and in both languages: each key shows its caption whole, as the same key drawn
// much larger does, once the mode has started and drawn.
TEST(MainWindowPicture, EveryModesCaptionsAreWholeOnTheSmallestScreen)
{
    TestApp();
    TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_directories("results");
    InstallModeFactories();

    const struct {
        uint8_t variant;
        int modes; // the mode menu's first items, the mode ids in order
    } instruments[] = {{InstrumentVariant::kVka, 16}, {InstrumentVariant::kHxt, 8}};
    const ScreenCase screens[] = {
        {"embedded_1024x600", 400, CSize(1024, 600)},
        {"desktop_1024x600", 300, CSize(1024, 600)},
    };
    for (const auto& instrument : instruments) {
        sim::SimOptions options;
        options.variant = instrument.variant;
        auto dsp = StartSimulator(options);
        for (const ScreenCase& screen : screens) {
            SCOPED_TRACE(screen.name);
            g_layoutOffset = screen.guiType >= 400 ? -1 : 0;
            PretendScreenSize(screen.pretend);
            CVKAHXTDlg window(dsp->Address(), screen.guiType, false);
            window.Connection().port = dsp->Port();
            window.Connection().localPort = 0;
            int pick = -1; // the mode menu's item to choose next
            ScopedModalResponder responder([&](CDialog& d) {
                if (&d != &window) {
                    // The mode menu answered with the mode; anything a mode asks as it
                    // starts (a calibration, a caution) declined.
                    if (pick >= 0 && dynamic_cast<Multi_SelectionDlg*>(&d))
                        return Pick(std::exchange(pick, -1))(d);
                    return IDCANCEL;
                }
                d.Widget()->show();
                EXPECT_TRUE(Pump([&] { return window.TracesDrawn(); })) << window.StatusText();
                for (uint8_t language : {0, 1}) {
                    g_uiLanguage = language;
                    window.PostWindowMessage(WindowMessage::MSG_RELAYOUT);
                    Pump([&] { return d.GetDlgItem(120)->GetWindowText() == (language ? "模式" : "MODE"); }, 2000);
                    const int opened = window.Packet().ModeId();
                    for (int item = 1; item <= instrument.modes; ++item) {
                        const int id = (opened + item) % instrument.modes; // the mode it opened in last
                        if (!LookUpMode(instrument.variant, uint8_t(id)).available)
                            continue;
                        EXPECT_TRUE(Pump([&] { return window.Packet().Code() == 0; }));
                        const size_t starts = CommandsWithCode(*dsp, CommandCode::kStart).size();
                        pick = id;
                        window.OnCommand(120);
                        // A start counts its redraws from 0.
                        const bool started = Pump([&] {
                            return CommandsWithCode(*dsp, CommandCode::kStart).size() > starts &&
                                   window.Packet().ModeId() == id && window.Measuring() &&
                                   window.RedrawsRequested() >= 3;
                        });
                        EXPECT_TRUE(started) << "mode " << id << ": " << window.StatusText();
                        if (!started)
                            continue;
                        Pump([] { return false; }, 100);
                        ExpectKeysReachableAndWhole(d, std::string(screen.name) + (language ? "_zh" : "_en") +
                                                           "_variant" + std::to_string(instrument.variant) + "_mode" +
                                                           std::to_string(id));
                    }
                }
                g_uiLanguage = 0;
                window.OnCancel();
                Pump([&] { return d.ModalResult() >= 0; }, 15000);
                return d.ModalResult();
            });
            window.DoModal();
            PretendScreenSize(CSize());
            g_layoutOffset = 0;
        }
    }
    fs::current_path(previous);
}
