#pragma once
// The amplitude scale a result's trace is sent in, as the GUI's display asks for it
// (settings word 0 bits 21-22). The logarithmic display (0) gets levels in dB in the
// model's own level window. A linear display (any other value) gets the amplitude in
// percent of the window's top level, times the display gain (word 0 bits 16-20, 4 is x1),
// held to 0..100 in a window of 100 down to 0: the GUI draws 100 at the top of a linear
// graph of 10 % a division, and the density image puts 0 on its bottom row.
#include <cstdint>
#include <vector>

namespace sim {

struct AmplitudeScale {
    bool linear = false;
    double displayGain = 1.0; // a factor; 1 at the GUI's default display gain of 4
};

AmplitudeScale AmplitudeScaleOf(uint32_t settingsWord0);

// A level in dB as a percentage of the full-scale level, times the display gain, held to
// 0..100.
float AmplitudePercent(float levelDb, float fullScaleDb, double displayGain);

// The trace result of `levels` (dB): in the dB window top..bottom, or on a linear scale
// as percentages of `top` in the window 100..0.
std::vector<uint8_t> EncodeScaledTrace(std::vector<float> levels, uint8_t extraWords, float top, float bottom,
                                       const AmplitudeScale& scale);

} // namespace sim
