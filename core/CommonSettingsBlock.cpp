/*
 * Converts the five settings words to and from 20 raw packet bytes, word i at byte 4 x i, through
 * the byte-order helpers.
 */
#include "core/CommonSettingsBlock.h"

#include "platform/ByteOrder.h"

CommonSettingsBlock CommonSettingsBlock::FromBytes(const uint8_t* bytes)
{
    CommonSettingsBlock b;
    for (int i = 0; i < kWords; ++i)
        b.w[i] = ReadU32(bytes + 4 * i);
    return b;
}

void CommonSettingsBlock::ToBytes(uint8_t* bytes) const
{
    for (int i = 0; i < kWords; ++i)
        WriteU32(bytes + 4 * i, w[i]);
}
