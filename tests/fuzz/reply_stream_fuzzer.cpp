// libFuzzer entry: arbitrary datagram sequences into the link's reception code.
#include "tests/fuzz/ReplyStreamHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FeedReplyStream(data, size);
    return 0;
}
