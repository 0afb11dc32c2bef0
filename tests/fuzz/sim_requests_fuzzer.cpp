// libFuzzer entry: arbitrary bytes as the datagrams the simulated DSP takes from the GUI
// (its requests and, before the program is loaded, the boot records) and on the console
// client's port, handled in order by a fresh simulator that is never started: what it
// answers is only queued, and nothing leaves the process.
#include <algorithm>
#include <cstdint>

#include "sim/DspSimulator.h"
#include "sim/SimWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0: the variant (bits 0-1) and whether the DSP program runs from the start
    // (bit 2). Then datagrams: a u16 (little-endian) of the length, bit 15 set for the
    // console client's port, and the bytes.
    sim::SimOptions options;
    options.port = 0;
    options.apiPort = 0;
    options.variant = uint8_t(1 + (data[0] & 3) % 3);
    options.booted = (data[0] & 4) == 0;
    sim::DspSimulator dsp(options);
    size_t at = 1;
    while (at + 2 <= size) {
        const unsigned word = data[at] | data[at + 1] << 8;
        at += 2;
        const size_t length = std::min<size_t>(word & 0x7FFF, size - at);
        dsp.TakeDatagram(data + at, std::min<size_t>(length, sim::kMaxDatagram), (word & 0x8000) != 0);
        at += length;
    }
    (void)dsp.SettingsWords();
    (void)dsp.DeviceInfo();
    (void)dsp.Booted();
    return 0;
}
