#pragma once
// What a text on the status key tells of an operation the operator is to learn the end of
// (a file job, a capture, a saved trace, a screen capture, a deletion, a log): it stays
// until the operator's next action. The DSP's running texts (GNSS fixes, its notes) do
// not replace it, and a failure is replaced neither by a later success nor by the
// progress of other work; only a later failure or the program's news of its own state
// (a pause, a lost DSP) take its place.
#include <cstdint>

enum class Outcome : uint8_t { kDone, kFailed };
