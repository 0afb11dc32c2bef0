// Spans and RBW codes chosen from the device information's tables, and the span the
// current mode measures.
#include <cstdio>
#include <limits>

#include "dsp_api_client/ApiClient.h"

namespace api {
namespace {
constexpr size_t kSpanTable = 53;     // device information: 14 span bytes
constexpr size_t kWideSpanTable = 67; // 6 wide spans, units of 100 MHz
constexpr size_t kRbwTable = 73;      // 5 point counts / 100, then 6 wide-span divisors

// The index whose value equals `value`, else the first j with t[j] > value > t[j + 1],
// else 1 (the table runs downwards).
int ExactOrBracket(const uint8_t* table, int entries, long value, long unit)
{
    for (int j = 0; j < entries; ++j)
        if (long(table[j]) * unit == value)
            return j;
    for (int j = 0; j + 1 < entries; ++j)
        if (long(table[j]) * unit > value && value > long(table[j + 1]) * unit)
            return j;
    return 1;
}

// Of the candidates (0 marks an impossible one), the exact match or else the nearest.
int NearestCandidate(const std::vector<int64_t>& candidates, int64_t target)
{
    int best = 0;
    double bestError = std::numeric_limits<double>::infinity();
    for (size_t c = 0; c < candidates.size(); ++c) {
        if (candidates[c] <= 0)
            continue;
        if (candidates[c] == target)
            return int(c);
        double d = double(candidates[c] - target);
        if (d * d < bestError) {
            bestError = d * d;
            best = int(c);
        }
    }
    return best;
}
} // namespace

int ApiClient::SelectSpanIndex(int mhz) const
{
    return ExactOrBracket(&link_.deviceInfo[kSpanTable], 10, mhz, 1);
}

int ApiClient::SelectRbwCode(int spanMhz, int numerator, int denominator) const
{
    const int64_t target = int64_t(numerator) * 1000 / denominator;
    const int index = SelectSpanIndex(spanMhz);
    const uint32_t w1 = SetupWord(packet_.data(), 1);
    const int shift = int(Bits(SetupWord(packet_.data(), 2), 0, 5));
    std::vector<int64_t> candidates(10, 0);
    for (int c = 0; c < 10; ++c) {
        int64_t a, b;
        if (c & 1) {
            const int exponent = shift + (c >> 1) - 3;
            if (exponent < 0 || exponent > 31)
                continue;
            a = int64_t(Bits(w1, 21, 10)) * 125;
            b = int64_t(Bits(w1, 11, 10)) << exponent;
        } else {
            a = int64_t(link_.deviceInfo[kSpanTable + size_t(index)]) * (index > 9 ? 10 : 1000);
            b = int64_t(link_.deviceInfo[kRbwTable + size_t(c >> 1)]) * 100;
        }
        if (b > 0)
            candidates[size_t(c)] = (a * 1000 + b / 2) / b;
    }
    return NearestCandidate(candidates, target);
}

uint32_t ApiClient::SelectWideSpan(int mhz, int rbw)
{
    const int index = ExactOrBracket(&link_.deviceInfo[kWideSpanTable], 6, mhz, 100);
    std::vector<int64_t> candidates(6, 0);
    for (size_t c = 0; c < 6; ++c) {
        int64_t divisor = link_.deviceInfo[kRbwTable + c + 5];
        if (divisor > 0)
            candidates[c] = (500000 + divisor / 2) / divisor;
    }
    const int code = NearestCandidate(candidates, int64_t(rbw) * 1000);
    std::printf("wix: %d, %d\n", index, code);
    uint32_t w = SetupWord(packet_.data(), 0);
    w = WithBits(w, 0, 4, uint32_t(index));
    w = WithBits(w, 4, 2, 3);
    w = WithBits(w, 28, 4, uint32_t(code));
    SetSetupWord(packet_.data(), 0, w);
    return StartMode(1);
}

uint32_t ApiClient::SpanKhz() const
{
    const uint8_t* p = packet_.data();
    const uint32_t index = Bits(SetupWord(p, 0), 0, 4);
    const uint8_t* spans = &link_.deviceInfo[kSpanTable];
    switch (p[kMode]) {
    case 1: return index < 6 ? uint32_t(link_.deviceInfo[kWideSpanTable + index]) * 100000 : 0;
    case 6: return Bits(SetupWord(p, 2), 28, 4) * SetupWord(p, 3);
    case 12: return index < 14 ? uint32_t(spans[index]) * 1000 : 0;
    default:
        if (index >= 14)
            return 0;
        // Entries above index 9 are in units of 10 kHz.
        return uint32_t(spans[index]) * (index > 9 ? 10 : 1000);
    }
}

} // namespace api
