#include "dsp_api_client/MenuInput.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace api {
namespace {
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

bool ParseFour(const std::string& line, int out[4])
{
    const char* p = line.c_str();
    for (int i = 0; i < 4; ++i) {
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (i > 0) {
            if (*p != ',')
                return false;
            ++p;
        }
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
            return false;
        out[i] = int(v);
        p = end;
    }
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return *p == '\0';
}
} // namespace

MenuInput ReadMenuLine(std::FILE* input, int out[4])
{
    std::string line;
    for (;;) {
        if (!ReadLine(input, line))
            return MenuInput::End;
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            break;
    }
    return ParseFour(line, out) ? MenuInput::Command : MenuInput::NotFourNumbers;
}

} // namespace api
