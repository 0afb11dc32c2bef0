#pragma once
#include <cstdint>

// The instrument variant the DSP reports at the handshake.
namespace InstrumentVariant {
enum : uint8_t {
    kHxt = 1, // ultrasonic and component tester
    kVka = 2, // RF analyser
    kPeb = 3, // vector-network-analyser variant
};
}
