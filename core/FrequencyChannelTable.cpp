#include "core/FrequencyChannelTable.h"

#include <cstdio>
#include <initializer_list>

#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"

namespace {
void Put(std::array<uint32_t, FrequencyChannelTable::kEntries>& e, size_t first, uint8_t tag,
         std::initializer_list<uint32_t> khz)
{
    for (uint32_t f : khz)
        e[first++] = FrequencyChannelTable::Entry(tag, f);
}
} // namespace

void FrequencyChannelTable::LoadDefaults()
{
    entries.fill(kEmptyEntry);
    Put(entries, 0, 4, {763250, 873751});
    Put(entries, 2, 7, {2524950, 3408960, 3509760, 2506950, 2606550, 3495360, 3730080, 3851040});
    Put(entries, 10, 1, {874200, 939000, 954000, 1815000, 1870000, 2120000});
    Put(entries, 20, 2, {1800000, 1895000, 1909400, 2017500, 2330000, 2624200, 2664600});
    Put(entries, 30, 3, {869100, 869300, 869500, 948200, 948400, 948600, 1830400});
    Put(entries, 40, 0x0B, {944800, 945400, 945600, 946400, 948400});
    Put(entries, 47, 4, {627650, 873850, 1965650});
    for (uint32_t n = 0; n < 12; ++n)
        entries[50 + n] = Entry(0x0A, 2412000 + 5000 * n); // 2.4 GHz WLAN channels 1..12
    const uint32_t wlan5[] = {36, 40, 44, 48, 52, 56, 60, 64, 149, 153, 157, 161};
    for (size_t i = 0; i < 12; ++i)
        entries[70 + i] = Entry(0x0A, 5000000 + 5000 * wlan5[i]);
    Put(entries, 90, 0x0C, {450000, 843000, 915000, 2445000, 5760000});
}

bool FrequencyChannelTable::Load(const char* name)
{
    std::array<uint8_t, 4 * kEntries> bytes{};
    size_t read = 0;
    if (std::FILE* f = OpenFile(name, "rb")) {
        read = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // A file cut short keeps the operator's presets it still holds: every whole entry
    // read stands, and only the entries past its end come from the defaults.
    LoadDefaults();
    const size_t whole = read / 4;
    for (size_t i = 0; i < whole; ++i)
        entries[i] = ReadU32(&bytes[4 * i]);
    return whole == kEntries;
}

bool FrequencyChannelTable::Save(const char* name) const
{
    std::array<uint8_t, 4 * kEntries> bytes{};
    for (size_t i = 0; i < kEntries; ++i)
        WriteU32(&bytes[4 * i], entries[i]);
    // Replaced whole: a crash or a full disk while saving leaves the last good table.
    return ReplaceFileWhole(name, bytes.data(), bytes.size());
}
