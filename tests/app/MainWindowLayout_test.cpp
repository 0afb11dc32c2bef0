// The main window's keys on screens of several sizes: on the screen, apart, and high
// enough for their captions in the font that the window's width selects.
#include <gtest/gtest.h>

#include "app/MainWindowLayout.h"
#include "resources/DialogTemplates.h"

namespace {

bool Inside(const CRect& r, CSize client)
{
    return r.left >= 0 && r.top >= 0 && r.right <= client.cx && r.bottom <= client.cy;
}

bool Overlap(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

TEST(MainWindowLayout, KeysOnTheScreenAndHighEnoughForTheirCaptions)
{
    struct Case {
        int templateId;
        CSize area;
        bool fill;
        CSize client; // expected; empty: only that it fits the area
    } cases[] = {
        // The desktop window keeps its size where the screen has room for it...
        {105, {1264, 760}, false, {1264, 760}},
        {105, {1904, 1040}, false, {1264, 760}},
        // ...shrinks with a smaller screen, and steps below the width of the larger
        // font where its keys would be too low for that font.
        {105, {1350, 728}, false, {}},
        {105, {1264, 740}, false, {}},
        {105, {1008, 728}, false, {}},
        // A screen lower than wide takes its width all the same: the keys keep the width
        // their captions need (a 1024 x 600 screen less the frame).
        {105, {1008, 560}, false, {1008, 560}},
        {105, {1264, 560}, false, {}},
        // The embedded window fills its screen.
        {104, {1024, 600}, true, {1024, 600}},
        {104, {1280, 800}, true, {1280, 800}},
        {104, {1024, 768}, true, {1024, 768}},
        {104, {1366, 768}, true, {1366, 768}},
        {104, {1920, 1080}, true, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.templateId << " on " << c.area.cx << " x " << c.area.cy);
        const DialogTemplate* t = FindDialogTemplate(c.templateId);
        ASSERT_NE(t, nullptr);
        const MainWindowLayout layout = LayoutMainWindow(*t, c.area, c.fill);
        if (c.client.cx > 0) {
            EXPECT_EQ(layout.client, c.client);
        }
        EXPECT_LE(layout.client.cx, c.area.cx);
        EXPECT_LE(layout.client.cy, c.area.cy);
        ASSERT_EQ(layout.controls.size(), 24u);
        const int soft = SoftKeyHeightNeeded(layout.client.cx);
        const int bottom = BottomKeyHeightNeeded(layout.client.cx);
        for (size_t i = 0; i < layout.controls.size(); ++i) {
            const auto& [id, r] = layout.controls[i];
            EXPECT_TRUE(Inside(r, layout.client)) << "key " << id;
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(Overlap(r, layout.controls[j].second)) << "keys " << id << ", " << layout.controls[j].first;
            EXPECT_GE(r.Height(), id >= 107 && id <= 120 ? soft : bottom) << "key " << id;
            if (id >= 107 && id <= 120)
                EXPECT_GE(r.left, layout.keyColumnLeft);
            else
                EXPECT_GE(r.top, layout.keyRowTop);
        }
    }
}
