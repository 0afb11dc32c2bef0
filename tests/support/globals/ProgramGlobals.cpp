// The globals of core/, resources/ and, in programs built with app/ (VKA_TEST_APP_GLOBALS),
// app/: what each holds when the test program starts is what every test starts from.
#include "core/BandSelection.h"
#include "core/DefaultSettingsImage.h"
#include "core/DeviceInfoBlock.h"
#include "core/DisplayState.h"
#include "core/GlobalSettings.h"
#include "core/GnssFix.h"
#include "core/ToolKeyHooks.h"
#include "resources/UiGlobals.h"
#include "tests/support/GlobalStateReset.h"
#ifdef VKA_TEST_APP_GLOBALS
#include "app/AppGlobals.h"
#endif

namespace {
// SharedCopy globals are read through Get and written through Set instead of by assignment, so
// they need their own kind of keeping.
template <class T>
void KeepShared(SharedCopy<T>& global)
{
    // The value is taken now, at registration, and the lambda keeps its own copy for every later
    // reset.
    const T value = global.Get();
    RegisterGlobalReset([&global, value] { global.Set(value); });
}
} // namespace

// This definition takes the place of the weak empty one in GlobalStateReset.cpp. The test main
// calls it once, after InitGoogleTest and before any test, so the values noted are the start-up
// ones.
void RegisterProgramGlobals()
{
    // core/DisplayState
    KeepGlobal(g_redrawRequest);
    // Resets run in this registration order before each test.
    KeepGlobal(g_referenceLevel);
    KeepGlobal(g_levelScale);
    KeepGlobal(g_displayDensity);
    KeepGlobal(g_graticule);
    KeepGlobal(g_drawColors);
    KeepGlobal(g_pixelBackground);
    KeepGlobal(g_pixelTrace);
    KeepGlobal(g_colorSchemeSwapped);
    // core/GlobalSettings
    KeepGlobal(g_factoryMode);
    KeepGlobal(g_fileJobState);
    KeepGlobal(g_downConverter40GHz);
    // core/DefaultSettingsImage, DeviceInfoBlock, GnssFix, BandSelection, ToolKeyHooks
    KeepGlobal(g_defaultSettings);
    KeepGlobal(g_settingsLoaded);
    KeepGlobal(g_imdToneKhz);
    KeepGlobal(g_imdSpacingKhz);
    // g_deviceInfo and g_gnssFix are SharedCopy globals, so they go through KeepShared.
    KeepShared(g_deviceInfo);
    KeepGlobal(g_iqBlockSize);
    KeepShared(g_gnssFix);
    KeepGlobal(g_bandSelection);
    KeepGlobal(g_bandUplink);
    KeepGlobal(g_bandChannelOffset);
    KeepGlobal(g_toolKeyHooks);
    KeepGlobal(g_screenCaptureRequest);
    KeepGlobal(g_captureRecord);
    // resources/UiGlobals
    KeepGlobal(g_uiLanguage);
    KeepGlobal(g_layoutOffset);
#ifdef VKA_TEST_APP_GLOBALS
    // app/AppGlobals
    KeepGlobal(g_restartCode);
    KeepGlobal(g_programExitStatus);
    KeepGlobal(g_recordingAskedByOperator);
    KeepGlobal(g_endPastHungFileJob);
    KeepGlobal(g_storageOptions);
    KeepGlobal(g_adcClockMode);
    KeepGlobal(g_upgradeUndone);
#endif
}
