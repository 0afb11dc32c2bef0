#pragma once
// Listing stored files newest first, and letting the operator pick one.
#include <string>
#include <vector>

// The names (without folder) of the `limit` newest files matching the pattern
// ("folder\*.msk": a folder and a name with * and ? wildcards), newest first by creation
// time (equal times in directory order); folders are skipped.
std::vector<std::string> ListFilesByCreationTime(size_t limit, const std::string& pattern);

// Looks in the USB drive, "results\" and "cfg\" (where the flags ask, in that order) for
// files matching the pattern and lets the operator choose one; the chosen path (folder
// and name), or empty when none was found ("No files found") or the choice was cancelled.
std::string PickStoredFile(uint8_t folderFlags, const std::string& pattern);
