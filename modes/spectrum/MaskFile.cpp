#include "modes/spectrum/MaskFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Paths.h"

namespace {
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One "%i" at `p`: white space, an optional sign, then decimal, octal (leading 0) or hex
// (0x). False when no number is there or it does not fit an int.
bool ReadInteger(std::string_view text, size_t& p, int& value)
{
    while (p < text.size() && IsSpace(text[p]))
        ++p;
    // strtol needs a terminated string; a number is short, so a small copy will do.
    char digits[40];
    size_t n = 0;
    while (p + n < text.size() && n + 1 < sizeof digits && !IsSpace(text[p + n]) && text[p + n] != ',') {
        digits[n] = text[p + n];
        ++n;
    }
    if (n + 1 == sizeof digits)
        return false; // longer than any number an int holds
    digits[n] = '\0';
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(digits, &end, 0);
    if (end == digits || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    p += size_t(end - digits);
    return true;
}

int32_t RoundedDivide(int64_t n, int64_t d)
{
    return int32_t(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}
} // namespace

std::vector<MaskPoint> ParseMaskText(std::string_view text)
{
    std::vector<MaskPoint> points;
    size_t p = 0;
    while (points.size() < MaskFile::kMaxPoints) {
        MaskPoint point{};
        if (!ReadInteger(text, p, point.offsetKhz) || p >= text.size() || text[p] != ',')
            break;
        ++p;
        if (!ReadInteger(text, p, point.levelDb))
            break;
        // Laid outward from the centre: an offset that goes back cannot be drawn.
        if (point.offsetKhz < (points.empty() ? 0 : points.back().offsetKhz))
            break;
        point.offsetKhz = std::min(point.offsetKhz, MaskFile::kMaxOffsetKhz);
        point.levelDb = std::clamp(point.levelDb, -MaskFile::kMaxLevelDb, MaskFile::kMaxLevelDb);
        points.push_back(point);
    }
    return points;
}

std::vector<MaskPoint> ReadMaskFile(const std::string& path)
{
    std::FILE* f = OpenFile(path, "r");
    if (!f)
        return {};
    std::string text(MaskFile::kMaxFileBytes, '\0');
    const size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(n);
    return ParseMaskText(text);
}

std::vector<int32_t> BuildMaskLevels(const std::vector<MaskPoint>& mask, int points, uint32_t numerator,
                                     uint32_t denominator)
{
    if (mask.empty() || points < 1 || numerator == 0 || denominator == 0)
        return {};
    // Distances from the centre point in trace points; offsets closer than a point
    // apart fall on the same point, where the later one is a step.
    std::vector<int64_t> distance;
    for (const MaskPoint& m : mask) {
        int64_t k = (int64_t(m.offsetKhz) * denominator + numerator / 2) / numerator;
        if (distance.empty())
            k = std::max<int64_t>(k, 1);
        distance.push_back(std::max(k, distance.empty() ? k : distance.back()));
    }

    std::vector<int32_t> levels(size_t(points), MaskFile::kOutsideLevel);
    const int centre = points / 2;
    const int64_t reach = std::max(centre, points - 1 - centre); // farthest trace point from the centre
    auto put = [&](int64_t d, int32_t value) {
        if (centre + d < points)
            levels[size_t(centre + d)] = value;
        if (centre - d >= 0)
            levels[size_t(centre - d)] = value;
    };
    // Up to the first mask point its level holds, then straight lines between points.
    const int32_t first = 100 * mask[0].levelDb;
    for (int64_t d = 0; d <= std::min(distance[0], reach); ++d)
        put(d, first);
    for (size_t i = 1; i < mask.size(); ++i) {
        const int64_t from = distance[i - 1], to = distance[i];
        const int32_t a = 100 * mask[i - 1].levelDb, b = 100 * mask[i].levelDb;
        if (to == from && to <= reach)
            put(to, b);
        for (int64_t d = from + 1; d <= std::min(to, reach); ++d)
            put(d, a + RoundedDivide(int64_t(b - a) * (d - from), to - from));
    }
    return levels;
}
