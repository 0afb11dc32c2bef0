/*
 * Wraps an eventfd counter. Raise adds one, and a wait on the descriptor ends while the counter is
 * nonzero; Lower reads the counter, which resets it to zero.
 */
#include "platform/WakeEvent.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// Non-blocking, so Lower on an unraised event returns at once instead of waiting.
WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void WakeEvent::Raise()
{
    if (fd_ < 0)
        return;
    const uint64_t one = 1;
    // A full counter already wakes every wait; nothing more is needed.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void WakeEvent::Lower()
{
    if (fd_ < 0)
        return;
    uint64_t count = 0;
    // A failed read (nothing raised) leaves the counter at zero, which is all Lower needs.
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}
