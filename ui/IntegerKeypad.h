#pragma once
// How the operator's dialogs ask for one whole number on the numeric keypad: the kind
// (0 signed, 1 unsigned), the title, the limits and the start value. The keypad clamps
// what is typed into the limits.
#include <cstdint>
#include <functional>
#include <string>

class CWnd;

struct IntegerKeypadRequest {
    int kind = 0;
    std::string title;
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t start = 0;
    CWnd* parent = nullptr;
};

// Returns IDOK with the entered value, or IDCANCEL.
int RunIntegerKeypad(const IntegerKeypadRequest& request, int64_t* value);

// The numeric keypad dialog asked for a whole number: the default keypad.
int RunNumericKeypad(const IntegerKeypadRequest& request, int64_t* value);

// The keypad that answers: the numeric keypad dialog unless another runner is installed
// here (tests install their own). An empty function brings the numeric keypad back.
using IntegerKeypadRunner = std::function<int(const IntegerKeypadRequest&, int64_t*)>;
void SetIntegerKeypadRunner(IntegerKeypadRunner runner);
