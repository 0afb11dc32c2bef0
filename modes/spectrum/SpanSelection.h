#pragma once
// The span dialogs of the spectrum-family modes. They edit the spectrum setup words in
// the command packet (s0 span index and span mode, s3 bit 31) and answer with a click
// result: 0 nothing to do, 3 restart the measurement with the new setup.
#include <cstdint>

class DspCommandPacket;
class MainWindowKeys;

// The span list: the instrument's span table, then up to four extra choices (span-mode
// toggle or effective span, numerical entry, wide-band/sweeping, narrow band).
// extraChoices: how many extra choices follow the table (at most 4); disabledSmall: how
// many of the smallest spans cannot be chosen.
int SelectSpan(DspCommandPacket& packet, MainWindowKeys* window, int extraChoices, int disabledSmall);

// The effective span (80..100) on a keypad; queues the effective-span command only when
// the value changes. Always 0.
int EnterEffectiveSpan(DspCommandPacket& packet);

// The ten MHz spans of the table as a plain list. Choosing the current span again
// toggles the span mode when its index shares a bit with toggleMask.
int SelectBandwidthMHz(uint32_t& spanWord, uint32_t toggleMask);
