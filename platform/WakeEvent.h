#pragma once
// A signal one thread raises to end another's wait early: the work thread waits for the
// DSP's datagrams or for this (a command queued, a stop asked for), whichever comes
// first, instead of looking again every few milliseconds.

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Any thread: the next wait (or the one under way) ends at once.
    void Raise();
    // The waiting thread, before it looks at what the raise was for: a raise after this
    // ends the next wait again.
    void Lower();
    // What a wait watches; -1 when none could be made (a wait then only times out).
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};
