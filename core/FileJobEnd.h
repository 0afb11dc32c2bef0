#pragma once
// How a file job (a file-manager job) and a capture being written end, each from its
// worker thread and each with its own state: a capture written during a job neither ends
// nor frees the job, and the other way round. The last text stays on the status key
// until the operator's next action (the DSP's running texts do not replace it), and only
// work that went well adds "File processing done.". The state returns to idle there and
// then, so that a window that does not paint (a paused one) takes the next job and may be
// closed.
#include <string>

class DspLinkWindow;

// The file manager's job: gives back the keys it held, shows `text` (already in the
// operator's language) and, for a job that succeeded, "File processing done." after it;
// then the job's state is idle.
void EndFileJob(DspLinkWindow* window, const std::string& text, bool succeeded);

// The capture writer: the same for the capture's own hold on the keys and its own state.
void EndCaptureWrite(DspLinkWindow* window, const std::string& text, bool written);

// The operator asks the running job to stop before its next file: true when a job was
// running then (one that has just ended is left alone).
bool AskFileJobStop();

// A file job or a capture writer is running: the window refuses to close, and waits for
// them at its end.
bool FileWorkRunning();
