// The operator dialogs on every screen the program supports, in both layouts and both
// languages: each lies whole on its screen, every key shows its caption as whole as the
// same key drawn much larger does, and where no window caption shows the title the
// dialog draws it above its keys.
#include "tests/ui/UiTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Window.h"
#include "platform/gui/WindowCaptions.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "tests/support/QtTestApp.h"
#include "ui/AlphaKeyPad_Dlg.h"
#include "ui/Display_Dlg.h"
#include "ui/IP_Addr_Dlg.h"
#include "ui/Multi_Entry_Dlg.h"
#include "ui/Multi_SelectionDlg.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {

// A screen size in pixels, with the height and width that CreateUiFonts receives for it.
struct Screen {
    CSize size;
    int fontHeight, fontWidth; // the interface font the main window makes for it
};

// The screens the README names: the desktop window's 1280 x 800, the embedded panel's
// 1024 x 600 and the wider panels it fills.
const Screen kScreens[] = {
    {{1024, 600}, 17, 7}, {{1280, 800}, 25, 8}, {{1024, 768}, 17, 7}, {{1366, 768}, 25, 8}, {{1920, 1080}, 28, 11},
};

// The key drawn by its own drawing code into a picture of this size.
QImage DrawKey(CColorButton& key, int width, int height)
{
    // The white fill means only pixels the key actually paints can match the caption ink; a
    // disabled key is drawn with ODS_DISABLED, so its grey caption is the one counted.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CDC dc(&painter);
    dc.SelectObject(key.GetFont());
    DRAWITEMSTRUCT item;
    item.hwndItem = &key;
    item.hDC = &dc;
    item.rcItem = CRect(0, 0, width, height);
    item.itemState = key.IsWindowEnabled() ? 0 : ODS_DISABLED;
    key.DrawItem(&item);
    return image;
}

// The caption's ink: the key's text colour, or its grey when the key is disabled.
int CaptionInk(const QImage& image, const CColorButton& key)
{
    const COLORREF c = key.IsWindowEnabled() ? key.m_textColour : key.m_disabledTextColour;
    // A COLORREF keeps red in the low byte, then green, then blue, so the bytes are reordered for
    // qRgb.
    const QRgb ink = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    int count = 0;
    // The two-pixel border is skipped so the key's frame lines are never taken for caption ink.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            count += image.pixel(x, y) == ink;
    return count;
}

// QRect's right() and bottom() are inclusive (left + width - 1), so a rectangle exactly as large
// as the outer one counts as inside.
bool Inside(const QRect& inner, const QRect& outer)
{
    return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

int WhiteInk(const QImage& image, int top, int bottom)
{
    int count = 0;
    // Rows run from top up to bottom exclusive, both clamped to the image.
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == qRgb(255, 255, 255);
    return count;
}

class DialogFitTest : public UiTest {
protected:
    void TearDown() override
    {
        // The pretended screen, captions and fonts are global, so each test sets them back to
        // defaults, with 17 x 7 as the font pair, before the base teardown.
        PretendScreenSize(CSize());
        ClearPretendedWindowCaptions();
        CreateUiFonts(17, 7);
        UiTest::TearDown();
    }

    // Looks at a dialog as the operator gets it and records what is wrong.
    void Check(CDialog& d, const Screen& screen, bool captionsShown, const std::string& what)
    {
        SCOPED_TRACE(what);
        // checked counts the dialogs inspected; it numbers the saved pictures and is totalled by
        // the list test.
        ++checked;
        QWidget* window = d.Widget();
        ASSERT_NE(window, nullptr);
        // The window's position and size must lie within a screen whose origin is at (0, 0).
        const QRect onScreen(window->pos(), window->size());
        EXPECT_TRUE(Inside(onScreen, QRect(0, 0, screen.size.cx, screen.size.cy)))
            << "dialog at " << onScreen.x() << "," << onScreen.y() << " size " << onScreen.width() << " x "
            << onScreen.height();
        const DialogTemplate* t = FindDialogTemplate(d.TemplateId());
        ASSERT_NE(t, nullptr);
        // The dialog draws its own title strip when no window caption shows or the embedded layout
        // is in use (g_layoutOffset non-zero), and only when it has a title.
        const bool strip = !captionsShown || g_layoutOffset != 0;
        EXPECT_EQ(d.TitleStripHeight() > 0, strip && !d.GetWindowText().empty());
        // keysTop starts at the window's height and falls to the highest top among the visible
        // controls, so the title strip can be checked against it.
        int keysTop = window->height();
        for (const ControlTemplate& c : t->controls) {
            CWnd* control = d.GetDlgItem(c.id);
            // Template controls that are absent or hidden in this dialog are skipped, since a
            // template can hold more keys than a dialog shows.
            if (!control || !control->IsWindowVisible())
                continue;
            const QRect r = control->Widget()->geometry();
            keysTop = std::min(keysTop, r.top());
            EXPECT_TRUE(Inside(r, QRect(QPoint(0, 0), window->size()))) << "control " << c.id;
            auto* key = dynamic_cast<CColorButton*>(control);
            // Only colour keys with a caption go through the caption comparison; every other
            // visible control is only checked to lie inside the window.
            if (!key || key->GetWindowText().empty())
                continue;
            const QImage shown = DrawKey(*key, r.width(), r.height());
            // The roomy copy, three times the size plus 400 pixels of width, shows the whole
            // caption, so any shortfall in the real key's ink means clipping.
            const QImage roomy = DrawKey(*key, 3 * r.width() + 400, 3 * r.height());
            const int ink = CaptionInk(shown, *key);
            EXPECT_GT(ink, 0) << "key " << c.id;
            EXPECT_EQ(ink, CaptionInk(roomy, *key))
                << "key " << c.id << " (" << r.width() << " x " << r.height() << ") cuts its caption: "
                << key->GetWindowText();
        }
        if (d.TitleStripHeight() > 0) {
            EXPECT_LE(d.TitleStripHeight(), keysTop) << "the title lies above the keys";
            window->show();
            const QImage picture = GrabImage(window);
            window->hide();
            // More than 20 pure white pixels in the strip are taken as the drawn title.
            EXPECT_GT(WhiteInk(picture, 0, d.TitleStripHeight()), 20) << "the title is drawn: " << d.GetWindowText();
            // Pictures are saved only while a prefix is set, named by the prefix and the check
            // number.
            if (!picturePrefix.empty()) {
                SavePicture(picture, picturePrefix + std::to_string(checked));
            }
        }
    }

    // Opens the dialog with the checker as the operator's answer.
    void Open(CDialog& d, const Screen& screen, bool captionsShown, const std::string& what)
    {
        // Each dialog is checked while it is shown and then answered with IDCANCEL, so no choice
        // is ever acted on.
        ScopedModalResponder responder([&](CDialog& shown) {
            Check(shown, screen, captionsShown, what);
            return IDCANCEL;
        });
        d.DoModal();
    }

    // There are 5 screens × (desktop with 2 languages × 2 caption settings, plus embedded with 2
    // languages) = 30 settings. Globals are set before each run, and TearDown restores them
    // afterwards.
    void ForEachSetting(const std::function<void(const Screen&, bool, const std::string&)>& run)
    {
        for (const Screen& screen : kScreens)
            for (int layout : {0, -1})
                for (int language : {0, 1})
                    for (bool captions : {false, true}) {
                        if (layout != 0 && captions)
                            continue; // the embedded layout shows no caption anyway
                        g_layoutOffset = layout;
                        g_uiLanguage = uint8_t(language);
                        PretendScreenSize(screen.size);
                        PretendWindowCaptions(captions);
                        CreateUiFonts(screen.fontHeight, screen.fontWidth);
                        char what[96];
                        std::snprintf(what, sizeof what, "%ld x %ld, %s, %s, %s", long(screen.size.cx),
                                      long(screen.size.cy), layout ? "embedded" : "desktop",
                                      language ? "Chinese" : "English", captions ? "captions" : "no captions");
                        run(screen, captions, what);
                    }
    }

    int checked = 0;
    std::string picturePrefix;
};

// Strings are loaded in the order of the ids, in the language current at the call.
std::vector<std::string> Texts(std::initializer_list<int> ids)
{
    std::vector<std::string> texts;
    for (int id : ids)
        texts.push_back(LoadUiString(id));
    return texts;
}

// items is a function so the texts load only when the list is opened, after ForEachSetting has set
// g_uiLanguage for that setting.
struct List {
    const char* what;
    std::function<std::vector<std::string>()> items;
    int templateId;
    int titleId;
};

// The lists of the program, with their longest captions: the mode menus of both
// variants with the ADC and closing items, the ADC clock menu, the capture tools, the
// pulse-echo test's settings, the NR action menu, the More menu's advanced, factory,
// calibration and clock lists, and a list long enough to page.
const List kLists[] = {
    {"VKA mode menu",
     [] {
         std::vector<std::string> items;
         for (int i = 0; i < 16; ++i)
             items.push_back(LoadUiString(2450 + 4 * i));
         for (const std::string& s : Texts({2614, 2585, 2590}))
             items.push_back(s);
         return items;
     },
     kSelection20Keys, 3135},
    {"HXT mode menu", [] { return Texts({2450, 2514, 2518, 2526, 2534, 2530, 2522, 2538, 2590}); }, kSelection10Keys,
     3135},
    {"ADC clock menu", [] { return Texts({2595, 2605, 2610, 2600}); }, kSelection10Keys, 3135},
    {"capture tools",
     [] {
         std::vector<std::string> items = Texts({2820, 2824, 1226, 1234, 1230, 1246});
         char iq[128];
         std::snprintf(iq, sizeof iq, LoadUiString(1218).c_str(), 16384u, 8192u, 61u, 2u);
         items.push_back(iq);
         items.push_back("Engineer use");
         return items;
     },
     kSelection10Keys, 3135},
    {"pulse-echo settings", [] { return Texts({3080, 3090, 3095}); }, kSelection10Keys, 3135},
    {"NR action menu",
     [] {
         return std::vector<std::string>{LoadUiString(1322) + "-6 dB", LoadUiString(1330) + "1007"};
     },
     kSelection10Keys, 3135},
    {"advanced configurations",
     [] {
         std::vector<std::string> items = Texts({4568, 4576, 4580, 4584});
         char pause[96];
         std::snprintf(pause, sizeof pause, LoadUiString(4588).c_str(), 10000u);
         items.push_back(pause);
         for (const std::string& s : Texts({4592, 4596, 4600, 4604, 4608, 4612}))
             items.push_back(s);
         return items;
     },
     kSelection10Keys, 3135},
    {"factory use",
     [] {
         std::vector<std::string> items = {LoadUiString(4628) + LoadUiString(4632)};
         char interval[96];
         std::snprintf(interval, sizeof interval, LoadUiString(4644).c_str(), 100u);
         items.push_back(LoadUiString(4640) + interval);
         for (const std::string& s : Texts({4660, 4664, 4668, 4672}))
             items.push_back(s);
         return items;
     },
     kSelection10Keys, 3900},
    {"calibration", [] { return Texts({2750, 2755, 2760, 2765, 2770, 2775, 2810}); }, kSelection10Keys, 3135},
    {"clock reference", [] { return Texts({3020, 3024, 3028, 3032, 3036}); }, kSelection10Keys, 3135},
    {"RBW list with its long title",
     [] {
         return std::vector<std::string>{"100 kHz", "97.656 kHz", "50 kHz", "48.828 kHz", "10 kHz",
                                         "9.766 kHz", "1 kHz",     "976.56 Hz",  "100 Hz", "97.66 Hz"};
     },
     kSelection10Keys, 1414},
    {"band list, three pages",
     [] {
         // 120 two-line items exceed the 50-key template, so the list has to page.
         std::vector<std::string> items;
         for (int b = 1; b <= 120; ++b)
             items.push_back("Band " + std::to_string(b) + "\n" + std::to_string(700 + 10 * b) + " MHz");
         return items;
     },
     kSelection50Keys, 3900},
};

// The test covers every setting and every list, in both single and multiple choice; the 12 lists,
// 2 modes and 30 settings give 720 checks when every dialog opens.
TEST_F(DialogFitTest, EveryListShowsWholeCaptionsAndLiesOnEveryScreen)
{
    ForEachSetting([&](const Screen& screen, bool captions, const std::string& setting) {
        for (const List& list : kLists) {
            const std::vector<std::string> items = list.items();
            int result = -1;
            // Every second item grey, so that disabled captions are looked at too.
            const uint16_t enabled[8] = {0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555};
            for (bool multiple : {false, true}) {
                // The enabled mask goes only to single-choice dialogs; multiple choice passes
                // nullptr.
                Multi_SelectionDlg d(int(items.size()), items.data(), &result, LoadUiString(list.titleId), nullptr,
                                     multiple ? nullptr : enabled, list.templateId, multiple, -1);
                Open(d, screen, captions, setting + ", " + list.what + (multiple ? ", multiple choice" : ""));
            }
        }
    });
    EXPECT_GT(checked, 200);
}

TEST_F(DialogFitTest, KeypadsAndMessagesLieWholeOnEveryScreen)
{
    ForEachSetting([&](const Screen& screen, bool captions, const std::string& setting) {
        // Pictures of the smallest panel's embedded dialogs, for a person to look at.
        const bool smallest = screen.size.cx == 1024 && screen.size.cy == 600 && g_layoutOffset != 0;
        picturePrefix = smallest ? std::string("dialog_1024x600_embedded_") + (g_uiLanguage ? "zh_" : "en_") : "";
        for (int kind : {NumKeyPadKind::SignedInteger, NumKeyPadKind::UnsignedInteger, NumKeyPadKind::Decimal,
                         NumKeyPadKind::Frequency}) {
            NumKeyPad_Dlg keypad(kind, "Enter sync trigger period in ms, 0 means OFF", 0, 0, nullptr, 0, 30, 5);
            Open(keypad, screen, captions, setting + ", numeric keypad kind " + std::to_string(kind));
        }
        AlphaKeyPad_Dlg letters(LoadUiString(3016), 0, nullptr);
        Open(letters, screen, captions, setting + ", file-name keypad");
        uint32_t ips[3] = {0x7F000001, 0x7F000001, 0x7F000001};
        uint8_t serverContact = 0;
        IP_Addr_Dlg addresses(ips, &serverContact, nullptr);
        Open(addresses, screen, captions, setting + ", IP-address keypad");
        const std::string labels[4] = {"F0", "F1", "dF", "dT"}, units[4] = {"MHz", "MHz", "kHz", "ms"};
        int32_t values[4] = {800, 1000, 1000, 500}, minima[4] = {1, 1, 1, 1}, maxima[4] = {6000, 6000, 10000, 1000};
        // The entry dialog reads its arrays through these pointers, so the local arrays have to
        // stay in scope until DoModal returns.
        Multi_Entry_Dlg entries(nullptr);
        entries.m_count = 4;
        entries.m_values = values;
        entries.m_minima = minima;
        entries.m_maxima = maxima;
        entries.m_labels = labels;
        entries.m_units = units;
        Open(entries, screen, captions, setting + ", multi-entry");
        for (int kind : {kDisplayMessage, kDisplayYesNo, kDisplayLargeText}) {
            Display_Dlg message("BSCAN channel frequencies saved internally and \n also saved to file: results\\x.csv",
                                kind, -1, nullptr);
            Open(message, screen, captions, setting + ", information " + std::to_string(kind));
        }
    });
}

// Where nothing draws a caption the title stands in the dialog: the sync-trigger
// keypad's unit and "0 means OFF", the RBW list's fast column, the drive list's hint,
// the file-name keypad's prompt. Pictures at 1280 x 800 of each.
TEST_F(DialogFitTest, TitlesWithoutACaptionAreDrawnInTheDialog)
{
    // kScreens[1] is 1280 x 800.
    const Screen& screen = kScreens[1];
    PretendScreenSize(screen.size);
    PretendWindowCaptions(false);
    CreateUiFonts(screen.fontHeight, screen.fontWidth);
    picturePrefix = "dialog_title_";
    for (int language : {0, 1}) {
        g_uiLanguage = uint8_t(language);
        NumKeyPad_Dlg sync(NumKeyPadKind::UnsignedInteger, "Enter sync trigger period in ms, 0 means OFF", 0, 0,
                           nullptr, 0, 30, 0);
        Open(sync, screen, false, "sync trigger keypad");
        // kLists[10] is the RBW list and kLists[0] the first mode menu, so these indices depend on
        // the order of kLists.
        const std::vector<std::string> rbw = kLists[10].items();
        int result = -1;
        Multi_SelectionDlg rbwList(int(rbw.size()), rbw.data(), &result, LoadUiString(1414), nullptr, nullptr,
                                   kSelection10Keys, 0, -1);
        Open(rbwList, screen, false, "RBW list");
        const std::vector<std::string> drives = {"USB thumb drive   E:", "Hard drive   C:"};
        Multi_SelectionDlg driveList(2, drives.data(), &result, LoadUiString(5016), nullptr, nullptr,
                                     kSelection10Keys, 0, -1);
        Open(driveList, screen, false, "drive list");
        AlphaKeyPad_Dlg letters(LoadUiString(3016), 0, nullptr);
        Open(letters, screen, false, "file-name keypad");
        uint32_t ips[3] = {0x7F000001, 0x7F000001, 0x7F000001};
        uint8_t serverContact = 0;
        IP_Addr_Dlg addresses(ips, &serverContact, nullptr);
        Open(addresses, screen, false, "IP-address keypad");
        const std::vector<std::string> modes = kLists[0].items();
        Multi_SelectionDlg modeMenu(int(modes.size()), modes.data(), &result, LoadUiString(3135), nullptr, nullptr,
                                    kSelection20Keys, 0, -1);
        Open(modeMenu, screen, false, "mode menu");
    }
}

} // namespace

namespace {

// A title or item handed over as the English text of the string table shows in the
// chosen language; a text the table does not hold stays as it is.
TEST_F(DialogFitTest, EnglishTextsOfTheStringTableShowInChinese)
{
    // With language 1 set, one responder records the title of each dialog, plus the first two keys
    // and Cancel of the list.
    g_uiLanguage = 1;
    const std::string items[] = {"Single Trace", "875.000 MHz"};
    int result = -1;
    std::vector<std::string> seen;
    ScopedModalResponder responder([&](CDialog& d) {
        seen.push_back(d.GetWindowText());
        if (dynamic_cast<Multi_SelectionDlg*>(&d)) {
            seen.push_back(d.GetDlgItem(kSelectionFirstKeyId)->GetWindowText());
            seen.push_back(d.GetDlgItem(kSelectionFirstKeyId + 1)->GetWindowText());
            seen.push_back(d.GetDlgItem(IDCANCEL)->GetWindowText());
        }
        return IDCANCEL;
    });
    Multi_SelectionDlg list(2, items, &result, "Make a selection", nullptr, nullptr, kSelection10Keys, 0, 0);
    list.DoModal();
    NumKeyPad_Dlg keypad(NumKeyPadKind::UnsignedInteger, "Set Time Span in ms", 0, 0, nullptr, 10, 40, 20);
    keypad.DoModal();
    AlphaKeyPad_Dlg letters("Enter File Name", 0, nullptr);
    letters.DoModal();
    // Texts found in the string table come out in Chinese, including the keypad's title, which
    // takes a different form; "875.000 MHz" is not in the table and stays as it is.
    EXPECT_EQ(seen, (std::vector<std::string>{"请选择", "单迹线", "875.000 MHz", "取消", "设置时间跨度 (ms)", "输入文件名"}));
}

} // namespace
