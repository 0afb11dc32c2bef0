/*
 * Provides the analyser fixture: SetInstrumentTables publishes span and RBW bytes through
 * g_deviceInfo, OpenSpana exposes the trace mode, level unit and drag flags that other keys own,
 * and SpanaTest builds the mode over a recording window and a command packet inside a temporary
 * working folder. TearDown destroys the mode before clearing the modal responder and restoring the
 * globals.
 */
#pragma once
// The spectrum analyser on a recording main window, with instrument tables a test sets.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "core/DeviceInfoBlock.h"
#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "modes/spectrum/SPANA_Test.h"
#include "platform/gui/Dialog.h"
#include "ui/Multi_SelectionDlg.h"
#include "resources/UiGlobals.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

// Span table entries from index 0 and RBW table rows 0..4, as the instrument reports them.
inline void SetInstrumentTables(std::initializer_list<uint8_t> spans, std::initializer_list<uint8_t> rbwRows)
{
    DeviceInfoBlock info;
    size_t i = DeviceInfoBlock::kSpanTableOffset;
    for (uint8_t s : spans)
        info.bytes[i++] = s;
    i = 73;
    for (uint8_t r : rbwRows)
        info.bytes[i++] = r;
    g_deviceInfo.Set(info);
}

// The analyser with the settings that other keys own opened to the test.
class OpenSpana : public SPANA_Test {
public:
    using SPANA_Test::SPANA_Test;
    void SetTraceMode(uint8_t mode) { traceMode_ = mode; }
    void SetLevelUnit(uint8_t state) { levelUnitState_ = state; }
    bool DragsEnabled() const { return horizontalDragEnabled_ && verticalDragEnabled_; }
};

class SpanaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        g_uiLanguage = 0;
        StartFreshRun(InstrumentVariant::kVka);
        // Span index 1 is 50 and RBW row 2 is 4, giving the 50 MHz span and the 125 kHz spacing
        // that the factory setup shows.
        SetInstrumentTables({100, 50, 40, 20, 10, 5, 2, 1, 1, 1, 50, 20, 10, 5}, {10, 5, 4, 2, 1});
        Create(InstrumentVariant::kVka);
    }
    void TearDown() override
    {
        mode.reset();
        ClearModalResponder();
        g_uiLanguage = 0;
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    void Create(uint8_t variant)
    {
        mode.reset();
        mode = std::make_unique<OpenSpana>(&window, &packet, variant, nullptr);
        // Reassigning keeps the window at the address passed to the mode while emptying its
        // records.
        window = RecordingMainWindow();
    }
    uint32_t Setup(SettingsField f) const { return packet.SetupSetting(f); }
    void SetSetup(SettingsField f, uint32_t v) { packet.SetSetupSetting(f, v); }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    // Members are destroyed in reverse order, so the mode goes before the window and packet it was
    // given.
    std::unique_ptr<OpenSpana> mode;
};
