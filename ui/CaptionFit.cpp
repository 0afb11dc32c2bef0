#include "ui/CaptionFit.h"

#include <algorithm>

#include "platform/gui/TextLine.h"
#include "ui/ColorButton.h"

namespace {

// Room a key's frame and the caption's margins take from its width: the frame of 3 with
// the focus outline on each side, the caption's 3 more, and the pixels a line keeps clear
// of its box so that it is not shortened (a line as wide as its box less one is).
constexpr int kKeySides = 2 * (3 + 3) + 2;

bool IsWide(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC4; });
}

// The length in bytes of the UTF-8 character that starts with this byte.
size_t CharLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

double LineWidth(const std::string& line, const CaptionFaces& faces)
{
    CFont* face = IsWide(line) && faces.wide ? faces.wide : faces.latin;
    return face && face->IsCreated() ? face->Line(line).Size().width() : 0.0;
}

bool BreakAfter(const std::string& text, size_t at, size_t next)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == ' ' || c == '\\' || c == '/' || c == '_' || c == '-' || c == ',')
        return true;
    // Chinese text breaks between any two characters.
    return c >= 0xC4 || (next < text.size() && static_cast<unsigned char>(text[next]) >= 0xC4);
}

void TrimSpaces(std::string& s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    size_t first = 0;
    while (first < s.size() && s[first] == ' ')
        ++first;
    s.erase(0, first);
}

void FoldLine(std::string rest, const CaptionFaces& faces, int lineWidth, std::vector<std::string>& out)
{
    while (LineWidth(rest, faces) > lineWidth) {
        size_t lastFit = 0, lastBreak = 0;
        for (size_t at = 0; at < rest.size();) {
            const size_t next = std::min(rest.size(), at + CharLength(static_cast<unsigned char>(rest[at])));
            if (LineWidth(rest.substr(0, next), faces) > lineWidth)
                break;
            lastFit = next;
            if (BreakAfter(rest, at, next))
                lastBreak = next;
            at = next;
        }
        // A break where the text allows one; else as much as fits; else one character.
        size_t cut = lastBreak > 0 ? lastBreak : lastFit;
        if (cut == 0)
            cut = std::min(rest.size(), CharLength(static_cast<unsigned char>(rest[0])));
        std::string line = rest.substr(0, cut);
        rest.erase(0, cut);
        TrimSpaces(line);
        TrimSpaces(rest);
        if (!line.empty())
            out.push_back(line);
        if (rest.empty())
            return;
    }
    out.push_back(rest);
}

} // namespace

std::string FoldCaption(const std::string& text, const CaptionFaces& faces, int lineWidth)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        FoldLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start), faces, lineWidth,
                 lines);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string folded;
    for (size_t i = 0; i < lines.size(); ++i)
        folded += (i ? "\n" : "") + lines[i];
    return folded;
}

FittedCaption FitCaption(const std::string& text, const std::vector<CaptionFaces>& faces, CSize key, uint32_t style)
{
    FittedCaption fitted;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (!faces[i].latin || !faces[i].latin->IsCreated())
            continue;
        fitted.faces = i;
        fitted.text = FoldCaption(text, faces[i], int(key.cx) - kKeySides);
        const int lines = int(std::count(fitted.text.begin(), fitted.text.end(), '\n')) + 1;
        // The key measures its line height on the whole caption in its Latin face.
        const int lineHeight = int(faces[i].latin->TextExtent(fitted.text).cy);
        fitted.whole = KeyHeightForCaption(lineHeight, lines, style) <= key.cy;
        if (fitted.whole)
            return fitted;
    }
    return fitted;
}
