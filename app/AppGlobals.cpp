/*
 * Defines the header's process-wide atomics, each starting neutral: end on close, normal exit,
 * other values zero.
 */
#include "app/AppGlobals.h"

std::atomic<int> g_restartCode{RestartCode::kEnd};
std::atomic<int> g_programExitStatus{ProgramExit::kNormal};
std::atomic<uint8_t> g_recordingAskedByOperator{0};
std::atomic<bool> g_endPastHungFileJob{false};
std::atomic<uint8_t> g_storageOptions{0};
std::atomic<uint8_t> g_adcClockMode{0};
std::atomic<bool> g_upgradeUndone{false};
