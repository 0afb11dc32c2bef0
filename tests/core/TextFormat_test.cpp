#include <gtest/gtest.h>

#include <string>

#include "core/TextFormat.h"

namespace {

// Texts of every length come out whole, the short ones formatted on the stack and the
// long ones into a string of their size: lengths about that boundary, and far beyond it.
TEST(TextFormat, TextsOfAnyLengthComeOutWhole)
{
    for (size_t length : {0u, 1u, 254u, 255u, 256u, 257u, 4000u}) {
        const std::string filler(length, 'x');
        EXPECT_EQ(FormatText("%s", filler.c_str()), filler) << length;
        EXPECT_EQ(FormatText("%s%d", filler.c_str(), 7), filler + "7") << length;
    }
    EXPECT_EQ(FormatText("%.1f dB", -5.84), "-5.8 dB");
    EXPECT_EQ(FormatText("%d(%d)", 502, 1), "502(1)");
}

} // namespace
