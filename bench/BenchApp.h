#pragma once
// The one Qt application of the benchmark program, made by whichever benchmark asks first
// (offscreen unless the environment chooses a platform).
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/core/FramePainter.h"
#include "tests/core/TestModeSupport.h"

inline QApplication& BenchApp()
{
    static int argc = 1;
    static char name[] = "vka_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A bitmap of the whole frame with its device context and pens, for a benchmark to paint
// frames into; the bitmap is let go of before it goes.
struct BenchFrame {
    BenchFrame()
    {
        bitmap.CreateCompatibleBitmap(nullptr, FrameGeometry::kWidth, FrameGeometry::kHeight);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    ~BenchFrame() { dc.SelectObject(static_cast<CBitmap*>(nullptr)); }
    BenchFrame(const BenchFrame&) = delete;
    BenchFrame& operator=(const BenchFrame&) = delete;

    CBitmap bitmap;
    CDC dc;
    FramePens pens;
};

// A result datagram's bytes as the words the modes decode, as the link hands them over.
inline std::vector<uint32_t> DatagramWords(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}
