/*
 * Turns printf formats and numbers into display strings. FormatText writes into a short stack
 * buffer first and formats again into a string only when the text is longer. FormatSpanKhz and
 * FormatRbwKhz build their labels through FormatText. FormatFixedPoint and Latin1ToUtf8 work on
 * their own.
 */
#include "core/TextFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first vsnprintf consumes args, so the second pass needs its own copy, taken before any
    // use.
    va_list again;
    va_copy(again, args);
    // Most texts are short: formatted once on the stack; a longer one is formatted again
    // into a string of its length.
    char shortText[256];
    const int n = std::vsnprintf(shortText, sizeof shortText, format, args);
    va_end(args);
    std::string text;
    // n is the length without the terminator. A negative n (an error) or zero leaves the string
    // empty. A 300-character text gives n = 300, which does not fit in 256, so it is formatted
    // again into 301 bytes and cut back to 300.
    if (n > 0 && size_t(n) < sizeof shortText) {
        text.assign(shortText, size_t(n));
    } else if (n > 0) {
        text.resize(size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(n));
    }
    va_end(again);
    return text;
}

std::string FormatFixedPoint(int32_t value, int32_t divisor)
{
    if (divisor <= 0)
        divisor = 1;
    // Counts the divisor's zeros: 1000 goes 1000, 100, 10, which is 3 digits. Any divisor below 10
    // gives no point.
    int digits = 0;
    for (int32_t d = divisor; d >= 10; d /= 10)
        ++digits;
    // Widened before llabs so that the magnitude of INT32_MIN fits.
    int64_t magnitude = std::llabs(int64_t(value));
    std::string fraction = std::to_string(magnitude % divisor);
    // Leading zeros keep the place value: (1005, 1000) leaves 5, padded to "005", which gives
    // "1.005".
    if (int(fraction.size()) < digits)
        fraction.insert(0, size_t(digits) - fraction.size(), '0');
    // The sign comes from value, not from the whole part, so (-500, 1000) gives "-0.500".
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / divisor);
    if (digits > 0)
        text += "." + fraction;
    return text;
}

std::string Latin1ToUtf8(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
        } else {
            // Bytes 0x80 to 0xFF become two bytes: 0xE9 gives 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string FormatSpanKhz(uint32_t span)
{
    // Zero also takes this branch and gives "0 MHz".
    if (span % 1000 == 0)
        return FormatText("%u MHz", span / 1000);
    if (span >= 1000)
        return FormatText("%u.%03u MHz", span / 1000, span % 1000);
    return FormatText("%u kHz", span);
}

std::string FormatRbwKhz(uint64_t n, uint64_t d)
{
    d = d == 0 ? 1 : d;
    if (n < d) {
        // Below 1 kHz: whole Hz, or Hz with two decimals.
        if (n * 1000 % d == 0)
            return FormatText("%u Hz", unsigned(n * 1000 / d));
        // Rounded half up through d / 2: n = 1, d = 3 fails the whole-Hz test, and (100000 + 1) /
        // 3 = 33333 gives "333.33 Hz". By contrast, n = 1, d = 2 is whole and gives "500 Hz".
        const uint64_t hundredths = (n * 100000 + d / 2) / d;
        return FormatText("%u.%02u Hz", unsigned(hundredths / 100), unsigned(hundredths % 100));
    }
    if (n % d == 0)
        return FormatText("%u kHz", unsigned(n / d));
    // n = 3, d = 2 gives "1.500 kHz", while n = 4, d = 2 gives "2 kHz" above.
    return FormatText("%.3f kHz", double(n) / double(d));
}
