// A caption laid out for a key too narrow for it: broken where the text allows, every line
// as wide as the key at most, no letter lost, and in the largest size the key holds whole.
#include "tests/ui/UiTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/TextLine.h"
#include "ui/CaptionFit.h"
#include "ui/UiFonts.h"

namespace {

// getline splits at each '\n', and a trailing newline adds no empty line: "a\nb" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Spaces are dropped, so a fold that swallowed a space at a break still compares equal: "ab cd"
// folded to "ab\ncd" gives "abcd" both ways.
std::string Letters(const std::string& text)
{
    std::string letters;
    for (char c : text)
        if (c != ' ')
            letters += c;
    return letters;
}

double Width(const std::string& line, const CaptionFaces& faces)
{
    // A line that holds any of the listed bytes is measured with the wide face; any other line
    // uses the latin face.
    const bool wide = line.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9") != std::string::npos;
    return (wide ? faces.wide : faces.latin)->Line(line).Size().width();
}

class CaptionFitTest : public UiTest {};

TEST_F(CaptionFitTest, LinesBreakWhereTheTextAllowsAndKeepEveryLetter)
{
    // g_uiFonts[0] serves as the latin face and g_uiFonts[1] as the wide one.
    const CaptionFaces faces{&g_uiFonts[0], &g_uiFonts[1]};
    const struct {
        const char* what;
        std::string text;
        int width;
        const char* joiner;   // what joins the lines back into the text
        const char* lineEnds; // the characters a line but the last may end with; empty: any
    } cases[] = {
        {"words break at spaces", "Results refused as damaged. Check the DSP.", 120, " ", ""},
        {"a path after its separators and underscores",
         "results\\Real_Time_Spectrum_Analyzer_dBm_vs_MHz_20261213170420.png", 150, "", "\\_"},
        {"Chinese between any two characters", "结果已损坏, 被拒收。请检查DSP。", 100, "", ""},
        {"a word without a break point anywhere", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 90, "", ""},
        {"a caption that fits stays as it is", "Running", 150, "", ""},
        {"lines of the caption's own stay lines", "Screen Capture\nIQ capture", 150, "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // FoldCaption returns the lines joined by '\n'.
        const std::string folded = FoldCaption(c.text, faces, c.width);
        const std::vector<std::string> lines = Lines(folded);
        ASSERT_FALSE(lines.empty());
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(Width(lines[i], faces), c.width) << lines[i];
            EXPECT_FALSE(lines[i].empty());
            EXPECT_NE(lines[i].front(), ' ');
            EXPECT_NE(lines[i].back(), ' ');
            // The end rule holds for every line but the last. For the path case, each broken line
            // must end in '\\' or '_'.
            if (i + 1 < lines.size() && *c.lineEnds) {
                EXPECT_NE(std::string(c.lineEnds).find(lines[i].back()), std::string::npos) << lines[i];
            }
            // Joining with " " restores the spaces that the word case broke at, so its text must
            // come back exactly.
            joined += (i ? c.joiner : "") + lines[i];
        }
        // Lines the caption already has, when each of them fits, come back unchanged.
        if (std::string(c.joiner) == "\n") {
            EXPECT_EQ(folded, c.text);
        } else if (std::string(c.joiner) == " ") {
            EXPECT_EQ(joined, c.text) << folded;
        } else {
            EXPECT_EQ(Letters(joined), Letters(c.text)) << folded; // a space at a break goes
        }
        if (c.text == "Running") {
            EXPECT_EQ(folded, "Running");
        } else if (c.width < 150 || c.text.size() > 40) {
            EXPECT_GT(lines.size(), 1u) << "the text is wider than the key";
        }
    }
    // Without a break point the lines are as full as the key: the next letter would not fit.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The unbroken text at width 90 gives lines cut between letters.
    const std::vector<std::string> lines = Lines(FoldCaption(letters, faces, 90));
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_GT(Width(lines[i] + lines[i + 1].front(), faces), 90) << lines[i];
}

TEST_F(CaptionFitTest, TheLargestSizeWhoseLinesTheKeyHoldsIsTaken)
{
    CFont large[2], small[2];
    large[0].CreateFont(25, 8, 1200, "Times New Roman");
    large[1].CreateFont(25, 8, 1200, "SimSun");
    small[0].CreateFont(12, 5, 1200, "Times New Roman");
    small[1].CreateFont(12, 5, 1200, "SimSun");
    // The sizes are ordered largest first, and fitted.faces is the index of the size chosen.
    const std::vector<CaptionFaces> faces = {{&large[0], &large[1]}, {&small[0], &small[1]}};
    const std::string path = "results\\Real_Time_Spectrum_Analyzer_dBm_vs_MHz_20261213170420.png";
    constexpr uint32_t kStyle = WS_VISIBLE | BS_MULTILINE;
    const struct {
        const char* what;
        std::string text;
        CSize key;
        size_t faces;
        bool whole;
    } cases[] = {
        {"a short text in the large size", "Running", {200, 60}, 0, true},
        {"a path too long for two large lines", path, {200, 60}, 1, true},
        {"a key too small for any size", path, {60, 20}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FittedCaption fitted = FitCaption(c.text, faces, c.key, kStyle);
        // "Running" fits in the large size (index 0); the path at 200 x 60 needs the small one
        // (index 1). At 60 x 20 the small size is taken with whole false.
        EXPECT_EQ(fitted.faces, c.faces) << fitted.text;
        EXPECT_EQ(fitted.whole, c.whole) << fitted.text;
        const std::vector<std::string> lines = Lines(fitted.text);
        if (c.whole) {
            // For a whole fit, the height that KeyHeightForCaption gives for the line height at
            // the chosen size and the line count must not exceed the key's height.
            EXPECT_LE(KeyHeightForCaption(int(faces[c.faces].latin->TextExtent(fitted.text).cy), int(lines.size()),
                                          kStyle),
                      c.key.cy);
        }
    }
}

} // namespace
