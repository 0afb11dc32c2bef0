#pragma once
// The speed of sound in the material under test: one value for the whole run, kept with
// the operator's settings, that turns every echo time into a depth. The material list
// names the speeds the operator picks from.
#include <array>
#include <cstdint>

struct MaterialSpeed {
    int nameId;      // string id of the material's name
    uint16_t metresPerSecond;
};

inline constexpr int kMaterialCount = 38;
// The materials in the order of the wave-speed menu.
extern const std::array<MaterialSpeed, kMaterialCount> MaterialSpeedTable;

// The wave speed in m/s, stored in the settings image so that it survives restarts and
// is saved with the settings file. Touched on the GUI thread only.
uint16_t WaveSpeed();
void SetWaveSpeed(uint16_t metresPerSecond);

// Depth in mm of a reflector whose echo returns after `us` microseconds: half the path
// travelled at the wave speed.
inline double EchoDepthMm(double us, uint32_t metresPerSecond) { return metresPerSecond * us * 5e-4; }
