#pragma once
// What the main window writes over the graph: the red banner of a special state and the
// status line, both from the DSP's settings echo.
#include <cstdint>
#include <string>

#include "core/CommonSettingsBlock.h"

// The banner for the echo (empty when there is none). A running file job (state 1) shows
// "File-locked. Wait!"; one asked to stop (state 2) shows nothing, its worker reporting
// its end on the status key.
std::string BannerText(const CommonSettingsBlock& echo, uint8_t variant, uint8_t fileJobState);

struct StatusLineInputs {
    CommonSettingsBlock echo;
    uint8_t variant = 2;
    uint8_t recordState = 0;    // 1 recording, 2 replaying
    uint32_t recordIndex = 0;
    uint32_t loggingCounter = 0;
    uint32_t redrawsRequested = 0;
};

// The status line, with "\nBAT=%u min" when the instrument runs on its battery.
std::string StatusLineText(const StatusLineInputs& in);

// Font height and width by client width: (17, 7) below 1200, (25, 8) below 1600, else
// (28, 11).
struct FontPair {
    int height;
    int width;
};
FontPair FontPairForWidth(int clientWidth);
