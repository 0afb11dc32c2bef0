#pragma once
// What the main window writes over the graph: the red banner of a special state and the
// status line, both from the DSP's settings echo.
#include <cstdint>
#include <string>

#include "core/CommonSettingsBlock.h"

// The banner for the echo (empty when there is none). A finished file job (state 2) has
// no banner: `fileJobDone` is set so that the window shows "File processing done." on
// the status key and clears the state.
std::string BannerText(const CommonSettingsBlock& echo, uint8_t variant, uint8_t fileJobState, bool& fileJobDone);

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
