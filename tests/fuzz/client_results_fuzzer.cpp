// libFuzzer entry: arbitrary datagram sequences into the console client's result
// assembly (a u16 length before each datagram); every result completed is decoded into
// levels, printed as the menu and listen mode print it, for both instrument families.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dsp_api_client/ApiClient.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietStandardOutput();
    fuzz::WorkFolder(); // the direction-finding print writes its polar table here
    api::FragmentAssembler assembler;
    fuzz::Datagrams datagrams(data, size);
    const uint8_t* d;
    size_t length;
    while (datagrams.Next(d, length)) {
        if (!assembler.Add(d, length))
            continue;
        const api::ResultInfo& info = assembler.Info();
        if (info.bytes > api::kResultCapacity)
            std::abort();
        for (uint8_t family : {uint8_t(1), uint8_t(2)}) {
            const std::vector<float> values = api::DecodeTraceValues(assembler.Data(), info, family);
            // Never more values than the samples that arrived.
            if (values.size() > info.bytes)
                std::abort();
            volatile float sum = 0;
            for (float v : values)
                sum = sum + v;
            api::PrintTabulatedResult(assembler.Data(), info, family);
        }
        api::PrintListenRecord(assembler.Data(), info.bytes);
    }
    return 0;
}
