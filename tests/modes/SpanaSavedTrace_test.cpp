// Key 118's saved trace: saved from the next result, offered for recall only under the
// settings it was saved with, and laid over trace 1 only when the operator recalls it.
#include <map>

#include "core/WindowMessages.h"
#include "platform/Paths.h"
#include "tests/modes/SpanaTraceSupport.h"

namespace {

constexpr int kSave = 0, kRecall = 1, kUndo = 2, kToFile = 3, kMask = 4;

struct MenuState {
    bool enabled[5] = {};
};

std::function<int(CDialog&)> Look(MenuState& state, std::function<int(CDialog&)> then)
{
    return [&state, then](CDialog& d) {
        for (int i = 0; i < 5; ++i)
            state.enabled[i] = d.GetDlgItem(kSelectionFirstKeyId + i)->IsWindowEnabled();
        return then(d);
    };
}

class SpanaSavedTraceTest : public SpanaTraceTest {
protected:
    int Key118(std::vector<std::function<int(CDialog&)>> answers)
    {
        Answer(std::move(answers));
        std::string caption;
        const int result = mode->OnSoftKey12(caption);
        ClearModalResponder();
        return result;
    }
    void SaveNextTrace(double db)
    {
        Key118({Choose(kSave)});
        Feed(db);
        ASSERT_EQ(window.statusTexts.back(), "Trace saved");
    }
};

TEST_F(SpanaSavedTraceTest, RecalledOnlyUnderTheSameSettings)
{
    Feed(-80.0);
    MenuState menu;
    Key118({Look(menu, Cancel())});
    EXPECT_TRUE(menu.enabled[kSave]);
    EXPECT_FALSE(menu.enabled[kRecall]); // nothing saved yet
    EXPECT_FALSE(menu.enabled[kUndo]);
    EXPECT_FALSE(menu.enabled[kToFile]);
    EXPECT_TRUE(menu.enabled[kMask]);

    SaveNextTrace(-40.0);
    Feed(-70.0);
    const std::vector<int> live = TraceY(0);
    const std::vector<int> saved(kPoints, mode->TopLevel() * 100 + mode->LevelLow() + 4000);

    // Offered, but looking at the menu does not show it: trace 1 is put back.
    const std::vector<int> before = TraceY(1);
    Key118({Look(menu, Cancel())});
    EXPECT_TRUE(menu.enabled[kRecall]);
    EXPECT_EQ(TraceY(1), before);
    EXPECT_EQ(mode->TraceMode(), TestBase::kSingleTrace);

    window = RecordingMainWindow();
    EXPECT_EQ(Key118({Choose(kRecall)}), 2);
    EXPECT_EQ(mode->TraceMode(), TestBase::kTwoTraces);
    EXPECT_EQ(TraceY(1), saved);
    EXPECT_EQ(TraceY(0), live);
    EXPECT_EQ(window.statusTexts, std::vector<std::string>{"Trace recalled"});
    EXPECT_FALSE(mode->DragsEnabled());
    std::map<int, bool> keys;
    for (const auto& [key, enable] : window.enabledKeys)
        keys[key] = enable;
    EXPECT_EQ(keys.size(), 15u); // 107..120 and 127
    for (const auto& [key, enable] : keys)
        EXPECT_EQ(enable, key == 118) << "key " << key;

    // In the recall only the undo is offered; it brings back the single trace.
    window = RecordingMainWindow();
    Key118({Look(menu, Choose(kUndo))});
    EXPECT_FALSE(menu.enabled[kSave]);
    EXPECT_FALSE(menu.enabled[kRecall]);
    EXPECT_TRUE(menu.enabled[kUndo]);
    EXPECT_FALSE(menu.enabled[kMask]);
    EXPECT_EQ(mode->TraceMode(), TestBase::kSingleTrace);
    EXPECT_EQ(window.statusTexts, std::vector<std::string>{"Trace recall undone"});
    EXPECT_TRUE(mode->DragsEnabled());
    // The keys come back by the window's rules, not all of them at once.
    EXPECT_EQ(window.messages, std::vector<unsigned>{WindowMessage::MSG_KEY_RULES});
    for (const auto& [key, enable] : window.enabledKeys)
        EXPECT_FALSE(enable && key != 118) << "key " << key;

    // Other settings: not offered.
    struct Change {
        const char* what;
        std::function<void()> apply, undo;
    } const changes[] = {
        {"centre frequency", [&] { packet.SetSetting(Settings::kCenterFrequencyKhz, kCentreKhz + 1); },
         [&] { packet.SetSetting(Settings::kCenterFrequencyKhz, kCentreKhz); }},
        {"span", [&] { SetSetup(SpectrumSetup::kSpanIndex, 3); }, [&] { SetSetup(SpectrumSetup::kSpanIndex, 1); }},
        {"averaging", [&] { packet.SetSetting(Settings::kAveragingCount, 9); },
         [&] { packet.SetSetting(Settings::kAveragingCount, 1); }},
    };
    SetSetup(SpectrumSetup::kSpanIndex, 1);
    packet.SetSetting(Settings::kAveragingCount, 1);
    SaveNextTrace(-40.0);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        Key118({Look(menu, Cancel())});
        EXPECT_FALSE(menu.enabled[kRecall]);
        c.undo();
        Key118({Look(menu, Cancel())});
        EXPECT_TRUE(menu.enabled[kRecall]);
    }
}

TEST_F(SpanaSavedTraceTest, CaptionAndTraceLog)
{
    EXPECT_EQ(mode->GetSoftKeyText(118), "Save/Recall\nTrace\nMask OFF");
    g_uiLanguage = 1;
    EXPECT_EQ(mode->GetSoftKeyText(118), "保存/调用\n迹线\n模板关");
    EXPECT_EQ(mode->GetSoftKeyText(117), "迹线模式\n单迹线");
    g_uiLanguage = 0;

    // Every 256th trace from the start of the log.
    const int16_t values[3] = {-1234, 0, 55};
    mode->LogTrace(values, 3); // not started: nothing
    mode->StartTraceLog("results\\trace.log");
    for (int i = 0; i < 600; ++i)
        mode->LogTrace(values, 3);
    std::FILE* f = OpenFile("results\\trace.log", "r");
    ASSERT_NE(f, nullptr);
    std::string text(200, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    EXPECT_EQ(text, "-12.3\n0.0\n0.6\n-12.3\n0.0\n0.6\n");
}

} // namespace
