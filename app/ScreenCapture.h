#pragma once
// Saving what a device context shows as a Windows bitmap file.
#include <string>

class CDC;

// Copies width x height pixels from (0, 0) of the context into a bitmap file; true only
// when the whole file was written.
bool SaveScreenCapture(CDC* dc, int width, int height, const std::string& fileName);

// Writes a PNG of the bitmap file beside it (same name, ".png"); true when written.
bool SavePngBeside(const std::string& bitmapFileName);
