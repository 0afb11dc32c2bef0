#pragma once
// The main window's private messages, posted by threads and modes and handled on the
// GUI thread in the order they were posted.
namespace PrivateMessage {
enum : int {
    MSG_RELAYOUT = 0xABCE,
    MSG_DSP_SETTINGS_RESTART = 0xABCF,
    MSG_WORK_THREAD_ENDED = 0xABD0,
    MSG_STOP_REQUEST = 0xABD1,
    MSG_CMPR_WARNING = 0xABD2,
    MSG_CAL_PRESET_WARNING = 0xABD3,
    MSG_NEED_CALIBRATION = 0xABD4,
    MSG_TOGGLE_WIDE_SPAN = 0xABD5,
    MSG_START_WORK_THREAD = 0xABD6,
    MSG_RETRIEVE_RECORDING = 0xABD8,
    MSG_LOW_BAND_1 = 0xABD9,
    MSG_LOW_BAND_2 = 0xABDA,
    MSG_LOW_BAND_3 = 0xABDB,
};
}
