#pragma once
// The end of a process that must not wait for one of its threads: a thread blocked in a
// drive's I/O (a drive that hangs) cannot be stopped, and the ordinary end would either
// wait for it or free what it still uses while it runs.

// Ends the process at once with `status`: no exit handlers, no destructors of static
// objects. Only the standard output and error streams are flushed first; any other
// stream may be locked by the blocked thread.
[[noreturn]] void EndProcessNow(int status);
