#pragma once
// The rows of the string table, sorted by English id.
#include <span>

struct StringRow {
    int id;              // English text at id, Chinese at id + 1
    const char* english; // UTF-8
    const char* chinese; // UTF-8
};

std::span<const StringRow> StringTableRows();
