#pragma once
// One line of menu input: four integers separated by commas.
#include <cstdio>
#include <string>

namespace api {

enum class MenuInput { Command, Empty, NotFourNumbers, NumberOutOfRange, End };

// Reads the next line. A line of blanks only is Empty; a number outside the range of int
// is NumberOutOfRange, with its text in `number`; a missing number or comma, or anything
// after the fourth number, makes the line NotFourNumbers. The first fault from the left
// decides.
MenuInput ReadMenuLine(std::FILE* input, int out[4], std::string* number = nullptr);

} // namespace api
