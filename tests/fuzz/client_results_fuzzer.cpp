// libFuzzer entry: arbitrary datagram sequences into the console client's result
// assembly (a u16 length before each datagram).
#include <cstdint>

#include "dsp_api_client/FragmentAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    api::FragmentAssembler assembler;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = size_t(data[at] | (data[at + 1] << 8));
        if (length > size - at - 2)
            length = size - at - 2;
        if (assembler.Add(data + at + 2, length)) {
            volatile uint32_t sum = 0;
            for (size_t i = 0; i < assembler.Info().bytes; ++i)
                sum = sum + assembler.Data()[i];
        }
        at += 2 + length;
    }
    return 0;
}
