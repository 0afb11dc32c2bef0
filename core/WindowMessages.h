#pragma once
// The main window's private messages. Every thread may post them; the window handles
// them on the GUI thread. wParam and lParam carry nothing.
namespace WindowMessage {
inline constexpr unsigned MSG_RELAYOUT = 0xABCE;
inline constexpr unsigned MSG_DSP_SETTINGS_RESTART = 0xABCF;
inline constexpr unsigned MSG_WORK_THREAD_ENDED = 0xABD0;
inline constexpr unsigned MSG_STOP_REQUEST = 0xABD1;
inline constexpr unsigned MSG_CMPR_WARNING = 0xABD2;
inline constexpr unsigned MSG_CAL_PRESET_WARNING = 0xABD3;
inline constexpr unsigned MSG_NEED_CALIBRATION = 0xABD4;
inline constexpr unsigned MSG_TOGGLE_WIDE_SPAN = 0xABD5;
inline constexpr unsigned MSG_START_WORK_THREAD = 0xABD6;
inline constexpr unsigned MSG_RETRIEVE_RECORDING = 0xABD8;
inline constexpr unsigned MSG_LOW_BAND_1 = 0xABD9;
inline constexpr unsigned MSG_LOW_BAND_2 = 0xABDA;
inline constexpr unsigned MSG_LOW_BAND_3 = 0xABDB;
// The NR cell mode changed its synchronisation-block case on its own: tell the operator.
inline constexpr unsigned MSG_NR_CASE_CHANGED = 0xABDC;
// The keys a mode offers changed with its state: the window sets every key again by its
// rules, the mode's own among them, from any thread.
inline constexpr unsigned MSG_KEY_RULES = 0xABE1;
} // namespace WindowMessage
