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
// Longest line taken, and most bytes read from a file.
constexpr size_t kMaxLineLength = 80;
constexpr size_t kMaxFileBytes = (MaskFile::kMaxPoints + 1) * (kMaxLineLength + 2);

bool IsBlank(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// One "%i": optional white space and sign, decimal, octal (leading 0) or hex (0x).
bool ReadInteger(const char*& p, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 0);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    p = end;
    return true;
}

// A line "%i,%i" and nothing after but white space.
bool ParseLine(std::string_view line, MaskPoint& point)
{
    if (line.size() > kMaxLineLength)
        return false;
    const std::string text(line);
    const char* p = text.c_str();
    if (!ReadInteger(p, point.offsetKhz) || *p != ',')
        return false;
    ++p;
    if (!ReadInteger(p, point.levelDb))
        return false;
    return IsBlank(p);
}

int32_t RoundedDivide(int64_t n, int64_t d)
{
    return int32_t(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}
} // namespace

bool ParseMaskText(std::string_view text, std::vector<MaskPoint>& points)
{
    points.clear();
    std::vector<MaskPoint> read;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (IsBlank(line))
            continue;
        MaskPoint point{};
        if (read.size() == MaskFile::kMaxPoints || !ParseLine(line, point))
            return false;
        if (point.offsetKhz < 0 || point.offsetKhz > MaskFile::kMaxOffsetKhz ||
            std::abs(point.levelDb) > MaskFile::kMaxLevelDb)
            return false;
        if (!read.empty() && point.offsetKhz <= read.back().offsetKhz)
            return false;
        read.push_back(point);
    }
    if (read.empty())
        return false;
    points = std::move(read);
    return true;
}

bool ReadMaskFile(const std::string& path, std::vector<MaskPoint>& points)
{
    points.clear();
    std::FILE* f = OpenFile(path, "r");
    if (!f)
        return false;
    std::string text(kMaxFileBytes + 1, '\0');
    const size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    // A file longer than a whole mask can be is not one.
    if (n > kMaxFileBytes)
        return false;
    text.resize(n);
    return ParseMaskText(text, points);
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
    const int32_t first = -100 * mask[0].levelDb;
    for (int64_t d = 0; d <= std::min(distance[0], reach); ++d)
        put(d, first);
    for (size_t i = 1; i < mask.size(); ++i) {
        const int64_t from = distance[i - 1], to = distance[i];
        const int32_t a = -100 * mask[i - 1].levelDb, b = -100 * mask[i].levelDb;
        if (to == from && to <= reach)
            put(to, b);
        for (int64_t d = from + 1; d <= std::min(to, reach); ++d)
            put(d, a + RoundedDivide(int64_t(b - a) * (d - from), to - from));
    }
    return levels;
}
