#pragma once
#include <cstdint>
#include <string>

// "|value| / divisor" "." "|value| mod divisor" with as many digits after the point as
// the divisor (a power of ten) has zeros, and a minus sign for a negative value:
// (-1500000, 1000000) gives "-1.500000".
std::string FormatFixedPoint(int32_t value, int32_t divisor);

// A span in kHz as the span key shows it: "20 MHz", "2.500 MHz" or "500 kHz".
std::string FormatSpanKhz(uint32_t spanKhz);
// A resolution bandwidth of numerator / denominator kHz as the RBW key shows it: whole
// Hz or Hz with two decimals below 1 kHz, else whole kHz or kHz with three decimals. A
// zero denominator counts as one.
std::string FormatRbwKhz(uint64_t numerator, uint64_t denominator);

// A printf format into a string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Texts from the DSP are single-byte (Latin-1); the GUI works in UTF-8.
std::string Latin1ToUtf8(const char* text, size_t length);
