#pragma once
// Every test starts from the same process-wide state, whatever ran before it in the same
// test program: before its first test the program notes each global a test may change
// (as it stands then), and the listener the test main installs puts every one back
// before each test.
#include <atomic>
#include <functional>

// Puts one global back; registered before the first test.
void RegisterGlobalReset(std::function<void()> reset);
// Runs every registered reset.
void ResetGlobals();
// Registers the globals of the trees this test program is built from. A program built
// with tests/support/globals/ProgramGlobals.cpp has them; any other has none.
void RegisterProgramGlobals();

// Notes a global's value now and registers putting it back.
template <class T>
void KeepGlobal(std::atomic<T>& global)
{
    const T value = global.load();
    RegisterGlobalReset([&global, value] { global.store(value); });
}
template <class T>
void KeepGlobal(T& global)
{
    const T value = global;
    RegisterGlobalReset([&global, value] { global = value; });
}
