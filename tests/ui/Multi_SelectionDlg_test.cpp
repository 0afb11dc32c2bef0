/*
 * Checks the selection dialog that lays a list of item captions out on pages of 10, 20 or 50 keys
 * starting at id 206, with Prev and Next keys for paging. In single-choice mode a key press stores
 * the item index and ends with IDOK. In multiple-choice mode (the argument after the template)
 * presses toggle bits in m_selectionMask and the Cancel key becomes "Done (OK)". A uint16_t mask
 * can disable items. The last argument highlights either the current choice or the trailing items
 * in cyan. Highlights and disabling follow item indices, not key positions, when paging.
 */
#include "tests/ui/UiTestSupport.h"

#include <string>
#include <vector>

#include "ui/Multi_SelectionDlg.h"

namespace {

// Builds n captions "<stem>0" to "<stem>n-1".
std::vector<std::string> Items(int n, const std::string& stem = "Item ")
{
    std::vector<std::string> items;
    for (int i = 0; i < n; ++i)
        items.push_back(stem + std::to_string(i));
    return items;
}

// A snapshot of one key's caption, visibility and enabled state, read through View.
struct KeyView {
    std::string text;
    bool visible;
    bool enabled;
};

KeyView View(CDialog& d, int id)
{
    CWnd* w = d.GetDlgItem(id);
    return {w->GetWindowText(), bool(w->IsWindowVisible()), bool(w->IsWindowEnabled())};
}

class SelectionTest : public UiTest {};

TEST_F(SelectionTest, TwelveItemsOnTenKeyPages)
{
    const auto items = Items(12);
    int result = -1;
    // Single-choice mode on the 10-key template with no disabled items and no highlight. The
    // chosen index is written through &result.
    Multi_SelectionDlg dialog(12, items.data(), &result, "Choose", nullptr, nullptr, kSelection10Keys, 0, 0);
    ScopedModalResponder responder([&](CDialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Choose");
        for (int k = 0; k < 10; ++k) {
            const KeyView v = View(d, 206 + k);
            EXPECT_EQ(v.text, items[size_t(k)]);
            EXPECT_TRUE(v.visible && v.enabled) << k;
        }
        EXPECT_FALSE(View(d, kSelectionPrevId).visible);
        EXPECT_TRUE(View(d, kSelectionNextId).visible);
        EXPECT_EQ(View(d, kSelectionNextId).text, "Next page");
        EXPECT_EQ(View(d, kSelectionPrevId).text, "Prev page");

        // The second page shows items 10 and 11 on keys 206 and 207. The other eight keys are
        // hidden and captioned "N/A".
        EXPECT_TRUE(d.ClickDlgItem(kSelectionNextId));
        EXPECT_EQ(View(d, 206).text, "Item 10");
        EXPECT_EQ(View(d, 207).text, "Item 11");
        for (int k = 2; k < 10; ++k) {
            EXPECT_FALSE(View(d, 206 + k).visible) << k;
            EXPECT_EQ(View(d, 206 + k).text, "N/A");
        }
        EXPECT_TRUE(View(d, kSelectionPrevId).visible);
        EXPECT_FALSE(View(d, kSelectionNextId).visible);
        // ClickDlgItem returns false for a hidden key.
        EXPECT_FALSE(d.ClickDlgItem(208)) << "hidden keys cannot be pressed";

        EXPECT_TRUE(d.ClickDlgItem(kSelectionPrevId));
        // Going back restores all ten first-page keys, so key 215 shows item 9 again.
        EXPECT_TRUE(View(d, 215).visible);
        EXPECT_EQ(View(d, 215).text, "Item 9");
        EXPECT_TRUE(d.ClickDlgItem(kSelectionNextId));
        // Key 207 on page 1 picks item 1 * 10 + 1 = 11 and ends the dialog with IDOK.
        EXPECT_TRUE(d.ClickDlgItem(207));
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(result, 11);
}

TEST_F(SelectionTest, ListsThatFitOnOnePageHaveNoPaging)
{
    struct Case {
        int templateId, items, keys;
    } const cases[] = {{kSelection10Keys, 10, 10}, {kSelection10Keys, 3, 10}, {kSelection20Keys, 20, 20},
                       {kSelection50Keys, 37, 50}};
    for (const auto& c : cases) {
        const auto items = Items(c.items);
        Multi_SelectionDlg dialog(c.items, items.data(), nullptr, "T", nullptr, nullptr, c.templateId, 0, 0);
        EXPECT_EQ(dialog.m_keysPerPage, c.keys);
        ScopedModalResponder responder([&](CDialog& d) {
            EXPECT_FALSE(View(d, kSelectionPrevId).visible) << c.templateId;
            EXPECT_FALSE(View(d, kSelectionNextId).visible) << c.templateId;
            // Keys past the last item are hidden. With 37 items on 50 keys, keys 243 to 255 are
            // hidden.
            for (int k = 0; k < c.keys; ++k)
                EXPECT_EQ(View(d, 206 + k).visible, k < c.items) << c.templateId << " key " << k;
            EXPECT_TRUE(View(d, IDCANCEL).visible);
            EXPECT_TRUE(IsCyan(d, IDCANCEL));
            return 0;
        });
        dialog.DoModal();
    }
}

TEST_F(SelectionTest, SingleChoiceCancelLeavesTheResult)
{
    const auto items = Items(4);
    // 77 shows that Cancel writes nothing through the result pointer.
    int result = 77;
    Multi_SelectionDlg dialog(4, items.data(), &result, "T", nullptr, nullptr, kSelection10Keys, 0, 0);
    ScopedModalResponder responder([](CDialog& d) {
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(result, 77);
}

TEST_F(SelectionTest, MultipleChoiceTogglesAndDone)
{
    const auto items = Items(5);
    // Cancel before any toggle.
    {
        Multi_SelectionDlg dialog(5, items.data(), nullptr, "T", nullptr, nullptr, kSelection10Keys, 1, 0);
        ScopedModalResponder responder([](CDialog& d) {
            // Before any toggle the key reads "Cancel" and gives IDCANCEL.
            EXPECT_EQ(View(d, IDCANCEL).text, "Cancel");
            d.ClickDlgItem(IDCANCEL);
            return d.ModalResult();
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    Multi_SelectionDlg dialog(5, items.data(), nullptr, "T", nullptr, nullptr, kSelection10Keys, 1, 0);
    ScopedModalResponder responder([](CDialog& d) {
        // The first toggle turns key 207 cyan and relabels Cancel to "Done (OK)". The label then
        // stays, even after the net selection changes again.
        d.ClickDlgItem(207);
        EXPECT_TRUE(IsCyan(d, 207));
        EXPECT_EQ(View(d, IDCANCEL).text, "Done (OK)");
        d.ClickDlgItem(209);
        d.ClickDlgItem(209);
        EXPECT_TRUE(IsYellow(d, 209)) << "a second toggle returns the key to yellow";
        EXPECT_EQ(View(d, IDCANCEL).text, "Done (OK)");
        // -1 is the modal result while the dialog is still open.
        EXPECT_EQ(d.ModalResult(), -1) << "toggling does not end the dialog";
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Bit i stands for item i. Item 3 was toggled on then off, so only bit 1 remains. m_toggles
    // counts every press, here 3.
    EXPECT_EQ(dialog.m_selectionMask[0], 1u << 1);
    EXPECT_EQ(dialog.m_toggles, 3);
}

TEST_F(SelectionTest, EnabledItemsMask)
{
    const auto items = Items(20);
    struct Case {
        // One bit per item, 16 items per word, and a cleared bit disables the item. 0xFFFE clears
        // bit 0 (item 0). 0xFFFD in word 1 clears bit 1, which is item 16 + 1 = 17. An empty
        // vector passes null, and then every item is enabled.
        std::vector<uint16_t> mask; // empty: null
        std::vector<int> disabledItems;
    } const cases[] = {
        {{}, {}},
        {{0xFFFE, 0xFFFF}, {0}},
        {{0xFFFF, 0xFFFD}, {17}}, // item 17 sits on the second page, key 207
    };
    for (const auto& c : cases) {
        Multi_SelectionDlg dialog(20, items.data(), nullptr, "T", nullptr, c.mask.empty() ? nullptr : c.mask.data(),
                                  kSelection10Keys, 0, 0);
        ScopedModalResponder responder([&](CDialog& d) {
            for (int page = 0; page < 2; ++page) {
                for (int k = 0; k < 10; ++k) {
                    const int item = page * 10 + k;
                    const bool disabled =
                        std::find(c.disabledItems.begin(), c.disabledItems.end(), item) != c.disabledItems.end();
                    EXPECT_EQ(View(d, 206 + k).enabled, !disabled) << "item " << item;
                    EXPECT_TRUE(View(d, 206 + k).visible) << "disabled keys stay visible";
                }
                // Pages forward after checking each page. The second press happens on the last
                // page, where Next is hidden.
                d.ClickDlgItem(kSelectionNextId);
            }
            return 0;
        });
        dialog.DoModal();
    }
}

TEST_F(SelectionTest, PreselectionHighlights)
{
    struct Case {
        int items;
        int preselection;
        std::vector<int> cyanKeys;
    } const cases[] = {
        {6, -3, {208}},            // current choice number 3
        {6, 2, {210, 211}},        // the last two items
        {6, 9, {206, 207, 208, 209, 210, 211}}, // capped at the item count
        {12, 2, {}},               // trailing highlight only when all items fit
        {12, -11, {}},             // a current choice beyond the first page is not shown
        {6, 0, {}},
    };
    for (const auto& c : cases) {
        const auto items = Items(c.items);
        Multi_SelectionDlg dialog(c.items, items.data(), nullptr, "T", nullptr, nullptr, kSelection10Keys, 0,
                                  c.preselection);
        ScopedModalResponder responder([&](CDialog& d) {
            // Only the first page is inspected, which is why -11 (item 10, on page 2) shows no
            // highlight.
            for (int k = 0; k < std::min(c.items, 10); ++k) {
                const bool cyan = std::find(c.cyanKeys.begin(), c.cyanKeys.end(), 206 + k) != c.cyanKeys.end();
                EXPECT_EQ(IsCyan(d, 206 + k), cyan) << c.items << " items, preselection " << c.preselection
                                                    << ", key " << 206 + k;
            }
            return 0;
        });
        dialog.DoModal();
    }
}

TEST_F(SelectionTest, HighlightsFollowTheItemsWhenPaging)
{
    const auto items = Items(15);
    // Multiple-choice mode with the current choice being item 1.
    Multi_SelectionDlg dialog(15, items.data(), nullptr, "T", nullptr, nullptr, kSelection10Keys, 1, -2);
    ScopedModalResponder responder([](CDialog& d) {
        EXPECT_TRUE(IsCyan(d, 207)) << "current choice";
        d.ClickDlgItem(206); // select item 0
        d.ClickDlgItem(kSelectionNextId);
        // On the second page keys 206 and 207 hold items 10 and 11, so neither the selection of
        // item 0 nor the current-choice highlight of item 1 follows the key.
        EXPECT_TRUE(IsYellow(d, 206)) << "item 10 is not selected";
        EXPECT_TRUE(IsYellow(d, 207)) << "item 11 is not the current choice";
        d.ClickDlgItem(208); // select item 12
        d.ClickDlgItem(kSelectionPrevId);
        // Back on page 1, item 0 is selected and item 1 is the current choice. Key 208 (item 2)
        // was only pressed on the other page.
        EXPECT_TRUE(IsCyan(d, 206));
        EXPECT_TRUE(IsCyan(d, 207));
        EXPECT_TRUE(IsYellow(d, 208));
        d.ClickDlgItem(kSelectionNextId);
        EXPECT_TRUE(IsCyan(d, 208));
        d.ClickDlgItem(IDCANCEL);
        return d.ModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Only the toggled items 0 and 12 are set. The current-choice highlight of item 1 is not a
    // selection.
    EXPECT_EQ(dialog.m_selectionMask[0], (1u << 0) | (1u << 12));
}

// The pictures of the three templates (looked at as well) hold each key's face where it
// should be: the current choice (item 0) cyan, item 2 disabled and grey, the other items
// yellow, keys past the last item hidden (the dialog's blue shows there), Cancel and
// Prev cyan. Each picture is of the page after Next was pressed.
TEST_F(SelectionTest, Pictures)
{
    struct Case {
        int templateId;
        int keysPerPage;
        int items;
        uint8_t language;
        const char* name;
    } const cases[] = {
        {kSelection10Keys, 10, 12, 0, "selection_10"},
        {kSelection20Keys, 20, 18, 0, "selection_20"},
        {kSelection50Keys, 50, 60, 0, "selection_50"},
        {kSelection10Keys, 10, 7, 1, "selection_10_chinese"},
    };
    // Exact key and background colours, compared pixel for pixel.
    const QRgb yellow = qRgb(255, 255, 0), cyan = qRgb(0, 255, 255), grey = qRgb(232, 232, 232),
               dialogBlue = qRgb(0, 60, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_uiLanguage = c.language;
        // Items use a Chinese stem in the language-1 case.
        auto items = Items(c.items, c.language ? "项目 " : "Item ");
        // Gives item 1 a two-line caption so the pictures show how a wrapped caption is laid out.
        items[1] = "Block DPX with\nauto screen/IQ capture";
        // 0xFFFB clears bit 2, so item 2 is disabled and drawn grey. Preselection -1 below makes
        // item 0 the current choice.
        const uint16_t mask[] = {0xFFFB, 0xFFFF, 0xFFFF, 0xFFFF};
        Multi_SelectionDlg dialog(c.items, items.data(), nullptr, "Select an action", nullptr, mask, c.templateId,
                                  0, -1);
        ScopedModalResponder responder([&](CDialog& d) {
            d.ClickDlgItem(kSelectionNextId);
            const QImage picture = GrabImage(d.Widget());
            SavePicture(picture, c.name);
            // A point inside the key's bevel, clear of its caption.
            auto faceOf = [&](int id) {
                const QRect g = KeyOf(d, id)->Widget()->geometry();
                // Samples 6 pixels in from the key's top-left corner.
                return picture.pixel(g.left() + 6, g.top() + 6);
            };
            // Next only moves when the items overflow one page. With 18 items on 20 keys the first
            // page is still checked, and with 60 items on 50 keys page 1 shows items 50 to 59.
            const int page = c.items > c.keysPerPage ? 1 : 0;
            for (int k = 0; k < c.keysPerPage; ++k) {
                const int item = page * c.keysPerPage + k;
                // Keys past the last item show the dialog blue. For example, with 60 items key 216
                // would be item 60, so it is blue. Items 0 and 2 appear only in the one-page
                // cases.
                const QRgb expected = item >= c.items ? dialogBlue : item == 0 ? cyan : item == 2 ? grey : yellow;
                EXPECT_EQ(faceOf(206 + k), expected) << "key " << 206 + k << ", item " << item;
            }
            EXPECT_EQ(faceOf(IDCANCEL), cyan);
            // Prev is visible and cyan only on the second page. Next is always absent because no
            // case has a third page.
            EXPECT_EQ(faceOf(kSelectionPrevId), page ? cyan : dialogBlue);
            EXPECT_EQ(faceOf(kSelectionNextId), dialogBlue) << "no page after this one";
            return 0;
        });
        dialog.DoModal();
    }
}

} // namespace
