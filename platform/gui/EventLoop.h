#pragma once

// Chooses Qt's own event dispatcher over GLib's for the application about to be made:
// the window wakes for every result the DSP sends, and each wake of GLib's main loop
// costs more. A choice the environment already made (QT_NO_GLIB set) is kept. Call
// before the application object exists.
void PreferPlainEventLoop();
