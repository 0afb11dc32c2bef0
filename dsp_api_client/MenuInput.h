#pragma once
// One line of menu input: four integers separated by commas.
#include <cstdio>

namespace api {

enum class MenuInput { Command, NotFourNumbers, End };

// Reads the next line; lines of blanks only are passed over. A number outside the range of
// int, a missing comma or anything after the fourth number makes the line NotFourNumbers.
MenuInput ReadMenuLine(std::FILE* input, int out[4]);

} // namespace api
