/*
 * Reads one line of menu input and sorts it into a command, a blank line, a malformed line, an
 * out-of-range number or the end of input. ReadMenuLine first takes a raw line with ReadLine, then
 * treats lines of spaces, tabs and carriage returns as empty before parsing. ParseFour walks the
 * line left to right with strtol, requiring a comma before each of the last three numbers and only
 * blanks after the fourth.
 */
#include "dsp_api_client/MenuInput.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace api {
namespace {
// The newline is dropped. A last line without a newline still counts, and false means end of file
// with nothing read.
bool ReadLine(std::FILE* input, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(input)) != EOF) {
        if (c == '\n')
            return true;
        line.push_back(char(c));
    }
    return !line.empty();
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

MenuInput ParseFour(const std::string& line, int out[4], std::string* number)
{
    const char* p = line.c_str();
    for (int i = 0; i < 4; ++i) {
        while (IsBlank(*p))
            ++p;
        if (i > 0) {
            if (*p != ',')
                return MenuInput::NotFourNumbers;
            ++p;
        }
        char* end = nullptr;
        errno = 0;
        // Base 10 with an optional sign, so " 3 , -1,0,0" gives 3, -1, 0, 0. On failure, out keeps
        // the numbers parsed before it.
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            return MenuInput::NotFourNumbers;
        // long can be wider than int, so 3000000000 may fit a long and still be refused here.
        if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
            // Digits that were read but do not fit: say so rather than "not four numbers",
            // since the count may well be right.
            const char* first = p;
            while (IsBlank(*first))
                ++first;
            if (number)
                number->assign(first, size_t(end - first));
            return MenuInput::NumberOutOfRange;
        }
        out[i] = int(v);
        p = end;
    }
    while (IsBlank(*p))
        ++p;
    // Trailing blanks are allowed, but "1,2,3,4,5" leaves ",5" and is NotFourNumbers.
    return *p == '\0' ? MenuInput::Command : MenuInput::NotFourNumbers;
}
} // namespace

MenuInput ReadMenuLine(std::FILE* input, int out[4], std::string* number)
{
    std::string line;
    if (!ReadLine(input, line))
        return MenuInput::End;
    // Only space, tab and CR count as blank here, while ParseFour skips every isspace character.
    if (line.find_first_not_of(" \t\r") == std::string::npos)
        return MenuInput::Empty;
    return ParseFour(line, out, number);
}

} // namespace api
