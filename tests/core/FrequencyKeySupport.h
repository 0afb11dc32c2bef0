/*
 * Test support for the frequency soft key. It supplies a probe mode that exposes its preset tag
 * and channel-table flag, helpers that write the instrument's frequency limits and clear the
 * global band state, and a fixture that builds the mode on a recording main window. SetUp prepares
 * dialogs, the band table, limits of 9 to 6000 MHz and the band state before the mode exists.
 * TearDown destroys the mode before resetting the globals and the device info it reads.
 */
#pragma once
// A mode on a recording main window with the instrument's frequency range set, and the
// band state reset around each test.
#include <gtest/gtest.h>

#include <memory>

#include "core/BandSelection.h"
#include "core/DeviceInfoBlock.h"
#include "core/DuplexKind.h"
#include "core/InstrumentVariant.h"
#include "platform/ByteOrder.h"
#include "resources/UiGlobals.h"
#include "tests/core/FrequencyKeypadSteps.h"
#include "tests/core/TestModeSupport.h"
#include "tests/support/TempDir.h"

// The probe mode with the preset tag that modes set for themselves.
class PresetProbeMode : public ProbeMode {
public:
    using ProbeMode::ProbeMode;
    void SetPresetCategory(uint8_t tag) { presetCategory_ = tag; }
    bool ChannelTableDirty() const { return channelTableDirty_ != 0; }
};

// Writes both limits, in MHz, at their offsets in an otherwise default block, then publishes the
// block globally.
inline void SetFrequencyLimitsMhz(uint16_t lowest, uint16_t highest)
{
    DeviceInfoBlock info;
    WriteU16(info.bytes.data() + DeviceInfoBlock::kLowestFrequencyMhzOffset, lowest);
    WriteU16(info.bytes.data() + DeviceInfoBlock::kHighestFrequencyMhzOffset, highest);
    g_deviceInfo.Set(info);
}

// These are globals, so without this reset a band chosen in one test would carry into the next.
inline void ResetBandState()
{
    g_bandSelection = kBandSelectionNone;
    g_bandUplink = 0;
    g_bandChannelOffset = 0;
}

// Row index of the band in the table, or -1 when absent.
inline int RowOfBand(uint32_t band)
{
    for (int i = 0; i < kEutraBandRowCount; ++i)
        if (EutraBandTable[size_t(i)].band == band)
            return i;
    return -1;
}

class FrequencyKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDialogs();
        InitEutraBandTable();
        SetFrequencyLimitsMhz(9, 6000);
        ResetBandState();
        CreateMode();
    }
    void TearDown() override
    {
        mode.reset();
        ResetBandState();
        g_deviceInfo.Set(DeviceInfoBlock{});
    }
    // The old mode goes first, then the run restarts and any queued command is cleared. The window
    // is replaced after construction so its records hold only what later clicks produce.
    void CreateMode()
    {
        mode.reset();
        StartFreshRun(InstrumentVariant::kVka);
        packet.ClearCommand();
        mode = std::make_unique<PresetProbeMode>(&window, &packet, InstrumentVariant::kVka, nullptr);
        window = RecordingMainWindow();
    }
    // The centre is kept as whole kHz plus a separate 100-Hz digit.
    void SetCentre(uint32_t kHz, uint32_t digit = 0)
    {
        packet.SetSetting(Settings::kCenterFrequencyKhz, kHz);
        packet.SetSetting(Settings::kCenterFrequency100Hz, digit);
    }
    // A value of 1 means the mode asked to change the duplex kind.
    bool DuplexSwitchRequested() const { return packet.Setting(Settings::kDuplexSwitchRequest) == 1; }

    TempDir dir;
    InWorkingFolder folder{dir.Path()};
    DspCommandPacket packet;
    RecordingMainWindow window;
    std::unique_ptr<PresetProbeMode> mode;
};
