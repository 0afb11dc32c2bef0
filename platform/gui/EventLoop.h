#pragma once
#include <functional>

// Chooses Qt's own event dispatcher over GLib's for the application about to be made:
// the window wakes for every result the DSP sends, and each wake of GLib's main loop
// costs more. A choice the environment already made (QT_NO_GLIB set) is kept. Call
// before the application object exists.
void PreferPlainEventLoop();

// Runs `job` on a thread of its own while the calling (GUI) thread goes on handling its
// events, a signal's request to end among them; returns once the job has ended. A job
// that may last (a search on the network) is made to end early by what those events set.
// Without an application object the job runs on the calling thread.
void RunKeepingEventsFlowing(const std::function<void()>& job);
