#pragma once
// Logs grow by whole rows: the rows of one append reach the file in one write and the
// file is closed at once, so a run that ends abruptly keeps every row written before.
// A drive that takes only part of them (full, read-only, pulled out) leaves the file as
// it was before the append: whole rows only, never the first bytes of one.
#include <string_view>

// Appends `rows` to the file of this name (as the system writes it, "E:\x.csv"). False
// when they could not all be written and closed; the file is then cut back to its
// length before the append.
bool AppendWholeRows(std::string_view name, std::string_view rows);
