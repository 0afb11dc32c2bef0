/*
 * Builds the material table at compile time by pairing each speed with a name id. The chosen wave
 * speed is kept as a 16-bit value in the settings image.
 */
#include "modes/ultrasonic/WaveSpeed.h"

#include "core/DefaultSettingsImage.h"

namespace {
constexpr int kFirstMaterialName = 3180; // names four ids apart

constexpr std::array<uint16_t, kMaterialCount> kSpeeds = {
    6375, 12903, 4394, 3531, 2769, 4928, 4648, 5766, 1930, 3251, 5817, 5893, 4572,
    2159, 5842,  1448, 6248, 5359, 5639, 2692, 3962, 2692, 2337, 2388, 5740, 2311,
    3607, 5893,  5918, 5664, 1372, 3327, 6096, 5182, 3378, 1473, 4216, 4648,
};

constexpr std::array<MaterialSpeed, kMaterialCount> MakeTable()
{
    std::array<MaterialSpeed, kMaterialCount> table{};
    for (int i = 0; i < kMaterialCount; ++i)
        table[size_t(i)] = {kFirstMaterialName + 4 * i, kSpeeds[size_t(i)]};
    return table;
}
} // namespace

const std::array<MaterialSpeed, kMaterialCount> MaterialSpeedTable = MakeTable();

uint16_t WaveSpeed() { return g_defaultSettings.U16(DefaultSettingsImage::kWaveSpeedOffset); }

void SetWaveSpeed(uint16_t metresPerSecond)
{
    g_defaultSettings.SetU16(DefaultSettingsImage::kWaveSpeedOffset, metresPerSecond);
}
