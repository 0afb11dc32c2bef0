#pragma once
// Changing the instrument's network addresses from the operator's dialog.
#include <cstdint>

class DspCommandPacket;

// Shows the instrument, gateway and server addresses and the server-contact flag. On OK
// the new instrument address becomes `dspAddress`, the addresses and the flag are queued
// to the DSP with command 21, and the address file is rewritten with `fileGuiType` (the
// type as the file names it, see GuiTypeAsWritten).
void EditDspIpAddress(uint32_t& dspAddress, int fileGuiType, DspCommandPacket& packet);
