#pragma once
// The spectrum analyser as the main window runs it, for the fuzz targets that feed it the
// files it reads: a quiet window, the offscreen widget platform for its dialogs, and a
// graph laid out as on a 1280 x 800 screen.
#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/DefaultSettingsImage.h"
#include "core/DspCommandPacket.h"
#include "core/MainWindowKeys.h"
#include "core/TestBase.h"
#include "modes/spectrum/SPANA_Test.h"

namespace fuzz {

class QuietMainWindow : public MainWindowKeys {
public:
    void SetKeyText(int, const std::string& text) override { seen_ += text.size(); }
    void EnableKey(int, bool) override {}
    void SetStatusText(const std::string& text) override { seen_ += text.size(); }
    void InvalidateGraph(bool) override {}
    void PostWindowMessage(unsigned) override {}
    CFont* TitleFont() override { return nullptr; }

private:
    size_t seen_ = 0;
};

// The one application object, on the offscreen platform (dialogs are answered, never shown).
inline void WidgetPlatform()
{
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "vka_fuzzer";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

inline std::unique_ptr<TestBase> MakeSpectrumMode(MainWindowKeys& window, DspCommandPacket& packet, uint8_t variant)
{
    std::unique_ptr<TestBase> mode(CreateSpanaTest(&window, &packet, variant, nullptr));
    mode->SetGraphArea(CRect(80, 60, 1080, 660), CRect(), 100, 60, 60, 0, 600);
    mode->AllocGraticuleBuffers();
    mode->BuildGraticule();
    return mode;
}

} // namespace fuzz
