#pragma once
// Lays a caption out for a key it is too long for, as the soft keys' captions are laid out
// by hand: its lines broken where they are wider than the key, in the largest of a few
// sizes of type whose lines the key then shows whole. A line breaks after a space, a path's
// separator, an underscore or a hyphen, before or after a Chinese character, and only where
// none of those is near enough between any two characters.
#include <string>
#include <vector>

#include "platform/gui/GdiObjects.h"

// The faces a caption is drawn in: lines with a character beyond the 8-bit range in the
// wide (Chinese) one, the others in the Latin one.
struct CaptionFaces {
    CFont* latin = nullptr;
    CFont* wide = nullptr;
};

struct FittedCaption {
    std::string text;  // the caption with its lines broken
    size_t faces = 0;  // which of the faces it was laid out in
    bool whole = true; // false when even the smallest faces could not show it whole
};

// The caption's lines each broken into lines no wider than `lineWidth` in their face.
std::string FoldCaption(const std::string& text, const CaptionFaces& faces, int lineWidth);

// The caption for a key of this size and style: laid out in the first of `faces` (largest
// first) in which it needs no more lines than the key shows whole; else in the last.
FittedCaption FitCaption(const std::string& text, const std::vector<CaptionFaces>& faces, CSize key, uint32_t style);
