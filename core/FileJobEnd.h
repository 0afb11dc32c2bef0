#pragma once
// How a file job (a file-manager job, a capture being written) ends, from its worker
// thread: its last text stays on the status key until the operator's next action (the
// DSP's running texts do not replace it), and only a job that went well adds
// "File processing done.". The job state returns to idle there and then, so that a
// window that does not paint (a paused one) takes the next job and may be closed.
#include <string>

class DspLinkWindow;

// Gives the keys back, shows `text` (already in the operator's language) and, for a
// job that succeeded, "File processing done." after it; then the state is idle.
void EndFileJob(DspLinkWindow* window, const std::string& text, bool succeeded);

// The operator asks the running job to stop before its next file: true when a job was
// running then (one that has just ended is left alone).
bool AskFileJobStop();
