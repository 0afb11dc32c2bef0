#pragma once
// The real-time analyser's trace geometry as the instrument derives it from a start's
// setup: the span from the span index and the device information's span table, the point
// count and spacing from the RBW choice (a row of the RBW table, or the fast column).
#include <array>
#include <cstdint>

namespace sim {

struct AnalyserGeometry {
    uint32_t spanKhz = 0;
    uint32_t points = 0;
    double spacingKhz = 0.0;
};

// The geometry of the setup (its first twelve bytes: setup words 0..2). The fast column's
// missing or impossible factors are replaced by the instrument's own, and the point count
// is written into setup word 0 bits 9-27, as the instrument reports them back.
AnalyserGeometry PlanAnalyserGeometry(uint8_t* setupWords, const std::array<uint8_t, 256>& deviceInfo);

} // namespace sim
