/*
 * Defines the one shared instance of each structure the header declares.
 */
#include "core/ToolKeyHooks.h"

ToolKeyHooks g_toolKeyHooks;
ScreenCaptureRequest g_screenCaptureRequest;
CaptureRecord g_captureRecord;
