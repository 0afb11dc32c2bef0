#include "tests/support/GlobalStateReset.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
std::vector<std::function<void()>>& Resets()
{
    static std::vector<std::function<void()>> resets;
    return resets;
}
} // namespace

void RegisterGlobalReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void ResetGlobals()
{
    for (const auto& reset : Resets())
        reset();
}

// A program without globals of the system's trees (the platform's, the simulator's, the
// console client's tests) registers none.
__attribute__((weak)) void RegisterProgramGlobals() {}
