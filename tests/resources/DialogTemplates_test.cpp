/*
 * Checks the dialog template table through FindDialogTemplate, AllDialogTemplates and
 * LayoutTemplate. Each desktop template has a twin one id below, with the same caption and the
 * same controls in the same order. Controls must have distinct ids and fit inside their dialog.
 * The selection and numeric keypad templates must hold exactly the key ids their callers look up.
 * LayoutTemplate picks a template by adding the global g_layoutOffset to the id it is given.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/DialogTemplates.h"
#include "resources/UiGlobals.h"

namespace {

TEST(DialogTemplates, EveryDesktopTemplateHasItsEmbeddedTwin)
{
    const int desktopIds[] = {105, 144, 146, 148, 150, 201, 203, 205, 260, 300, 305, 310, 320};
    // Thirteen desktop ids and their twins give 26 entries, so the table can hold no template
    // outside these pairs.
    EXPECT_EQ(AllDialogTemplates().size(), 2 * std::size(desktopIds));
    for (int id : desktopIds) {
        ASSERT_NE(FindDialogTemplate(id), nullptr) << id;
        const DialogTemplate& t = *FindDialogTemplate(id);
        // The twin sits one id below, so 105 pairs with 104 and 320 with 319.
        const DialogTemplate* twin = FindDialogTemplate(t.id - 1);
        ASSERT_NE(twin, nullptr) << t.id;
        ASSERT_EQ(twin->controls.size(), t.controls.size()) << t.id;
        EXPECT_STREQ(twin->caption, t.caption);
        // The embedded dialogs are drawn larger for the touch screen; the main window's
        // embedded template only gives proportions, as it is scaled to fill its screen.
        if (id != 105) {
            EXPECT_GE(twin->width, t.width) << "the embedded screen is the larger one";
        }
        for (size_t i = 0; i < t.controls.size(); ++i) {
            EXPECT_EQ(twin->controls[i].id, t.controls[i].id);
            EXPECT_EQ(twin->controls[i].kind, t.controls[i].kind);
            EXPECT_EQ(twin->controls[i].style, t.controls[i].style);
            EXPECT_STREQ(twin->controls[i].text, t.controls[i].text);
        }
    }
}

TEST(DialogTemplates, ControlsHaveDistinctIdsAndLieInsideTheDialog)
{
    for (const DialogTemplate& t : AllDialogTemplates()) {
        std::set<int> ids;
        for (const ControlTemplate& c : t.controls) {
            // std::set::insert returns false in .second when the id is already in the set, which
            // flags a repeated control id.
            EXPECT_TRUE(ids.insert(c.id).second) << "template " << t.id << " repeats id " << c.id;
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            // The right and bottom edges may touch the dialog's width and height but not pass
            // them.
            EXPECT_LE(c.x + c.width, t.width) << t.id << " control " << c.id;
            EXPECT_LE(c.y + c.height, t.height) << t.id << " control " << c.id;
        }
    }
}

TEST(DialogTemplates, SelectionTemplatesHoldTheirKeysAndPagingRow)
{
    struct Case {
        int id;
        int keys;
    } cases[] = {{201, 50}, {203, 20}, {205, 10}};
    for (const auto& c : cases) {
        const DialogTemplate* t = FindDialogTemplate(c.id);
        ASSERT_NE(t, nullptr);
        std::set<int> ids;
        for (const ControlTemplate& control : t->controls)
            ids.insert(control.id);
        for (int k = 0; k < c.keys; ++k)
            EXPECT_TRUE(ids.count(206 + k)) << c.id;
        // The id just past the last key must be absent, so each grid holds exactly its stated
        // number of keys.
        EXPECT_FALSE(ids.count(206 + c.keys)) << c.id;
        for (int id : {2, 2620, 2624})
            EXPECT_TRUE(ids.count(id)) << c.id;
    }
}

TEST(DialogTemplates, NumericKeypadTemplatesHoldTheirKindsKeys)
{
    // Every kind: range, display, digits, Back, CLR, Up, Down, OK and Cancel; the sign
    // key for the whole numbers, the point for the others, the extras for frequencies.
    std::set<int> common{1, 2};
    for (int id = 151; id <= 166; ++id)
        common.insert(id);
    struct Case {
        int id;
        std::set<int> extra;
    } const cases[] = {{144, {168}}, {146, {168}}, {148, {167}}, {150, {167, 169, 170, 171, 172}}};
    for (const auto& c : cases) {
        // The same expected set is checked on the desktop template and on its twin.
        for (int tid : {c.id, c.id - 1}) {
            const DialogTemplate* t = FindDialogTemplate(tid);
            ASSERT_NE(t, nullptr) << tid;
            std::set<int> ids;
            for (const ControlTemplate& control : t->controls)
                ids.insert(control.id);
            std::set<int> expected = common;
            expected.insert(c.extra.begin(), c.extra.end());
            // The sets are compared whole, so a control outside the common ids and the extras also
            // fails the test.
            EXPECT_EQ(ids, expected) << tid;
        }
    }
}

TEST(DialogTemplates, LayoutOffsetChoosesTheBuildsTemplate)
{
    // The offset is global state, so its value is saved here and put back at the end of the test.
    const int32_t saved = g_layoutOffset;
    g_layoutOffset = 0;
    ASSERT_NE(LayoutTemplate(300), nullptr);
    EXPECT_EQ(LayoutTemplate(300)->id, 300);
    g_layoutOffset = -1;
    ASSERT_NE(LayoutTemplate(300), nullptr);
    // With an offset of -1, a request for 300 returns 299, the embedded twin.
    EXPECT_EQ(LayoutTemplate(300)->id, 299);
    // An id that has no template gives null whatever the offset.
    EXPECT_EQ(LayoutTemplate(999), nullptr);
    g_layoutOffset = saved;
}

} // namespace
