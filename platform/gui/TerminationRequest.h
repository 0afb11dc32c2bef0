#pragma once
// An end of the program asked for from outside (SIGINT, SIGTERM, SIGHUP: Ctrl-C, kill, a
// session that ends), delivered as a call on the GUI thread, so that the program can end
// the way its close key ends it, with its threads joined and its settings saved.
#include <functional>

// Installs the handlers; `request` runs on the GUI thread once per signal received. Call
// it once, after the application object exists. Returns false when it could not be set up
// (the signals then end the program as before).
bool OnTerminationRequest(std::function<void()> request);

// Whether one of those signals has arrived, also when its call has not run yet: between
// two windows, and while a relaunch watches the program it started, no event loop runs to
// make that call.
bool TerminationSignalTaken();
