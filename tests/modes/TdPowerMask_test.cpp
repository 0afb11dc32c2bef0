#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modes/cellular/TdPowerMask.h"

namespace {
std::optional<TdPowerMask> Read(const std::string& text, int points)
{
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    auto mask = ReadTdPowerMask(f, points);
    std::fclose(f);
    return mask;
}
} // namespace

TEST(TdPowerMaskTest, PositionsBecomeTracePoints)
{
    struct Case {
        const char* text;
        int points;
        bool startsHigh;
        std::vector<int> boundaries;
    } const cases[] = {
        {"U\n5\n10\n", 1000, false, {250, 500}},
        {"d 1e1 inf -inf\n", 1000, true, {500, 1000, 0}},
        {"D\n-7\n40\n", 3001, true, {0, 3001}},
        {"u\n10\nx\n15\n", 1000, false, {500}},
    };
    for (const Case& c : cases) {
        const auto mask = Read(c.text, c.points);
        ASSERT_TRUE(mask) << c.text;
        EXPECT_EQ(mask->startsHigh, c.startsHigh) << c.text;
        EXPECT_EQ(mask->boundaries, c.boundaries) << c.text;
    }
}

// A trace without points takes no mask, whatever the file holds: an infinite position
// scaled to no points is not a number, and is never made a point.
TEST(TdPowerMaskTest, NoMaskWithoutATraceOrAPosition)
{
    for (const auto& [text, points] : std::vector<std::pair<std::string, int>>{
             {"U52inf", 0}, {"D\n5\n", 0}, {"D\n5\n", -3}, {"", 100}, {"X\n5\n", 100}, {"D\n", 100}, {"D\nnan\n", 100}})
        EXPECT_FALSE(Read(text, points)) << text << " for " << points << " points";
}
