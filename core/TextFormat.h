#pragma once
#include <cstdint>
#include <string>

// "|value| / divisor" "." "|value| mod divisor" with as many digits after the point as
// the divisor (a power of ten) has zeros, and a minus sign for a negative value:
// (-1500000, 1000000) gives "-1.500000".
std::string FormatFixedPoint(int32_t value, int32_t divisor);

// A printf format into a string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Texts from the DSP are single-byte (Latin-1); the GUI works in UTF-8.
std::string Latin1ToUtf8(const char* text, size_t length);
