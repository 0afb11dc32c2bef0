#pragma once
// Feeds an arbitrary byte string to the link's reception code as a sequence of datagrams.
// Shared by the libFuzzer target and the randomised test that runs in every build.
#include <cstddef>
#include <cstdint>

// Input layout: byte 0 the running mode, byte 1 the sequence of the latest request,
// byte 2 flags (bit 0 paused, bit 1 a continuous IQ capture is running), bytes 3..6 the
// result geometry (points u16, traces, extra words), then datagrams, each a u16 length
// followed by that many bytes (cut short at the end of the input).
// Returns the results reported complete.
int FeedReplyStream(const uint8_t* data, size_t size);
