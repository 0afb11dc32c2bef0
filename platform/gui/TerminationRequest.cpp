/*
 * Turns SIGINT, SIGTERM and SIGHUP into calls of a callback on the GUI thread through a self-pipe.
 * The handler writes one byte, a QSocketNotifier on the read end wakes the event loop, and the
 * slot calls the callback once per byte read. Installing needs an application object, and a flag
 * also records that a signal came, for code that polls.
 */
#include "platform/gui/TerminationRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_signalTaken{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

// Only what is safe in a signal handler: one write to the pipe the GUI thread watches.
extern "C" void NoteTerminationSignal(int)
{
    const int saved = errno;
    g_signalTaken.store(true);
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

bool OnTerminationRequest(std::function<void()> request)
{
    // A second call returns false, because the pipe's read end is already open.
    if (g_signalPipe[0] >= 0 || QCoreApplication::instance() == nullptr)
        return false;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [request = std::move(request)] {
        char bytes[16];
        ssize_t n = ::read(g_signalPipe[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i)
            request();
    });
    struct sigaction action {};
    action.sa_handler = NoteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

bool TerminationSignalTaken() { return g_signalTaken.load(); }
