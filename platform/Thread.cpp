/*
 * Runs a procedure on a detached std::thread and reports its end through a shared handle. The
 * handle's mutex and condition variable guard the finished flag and exit code, which the thread
 * sets once its procedure returns.
 */
#include "platform/Thread.h"

#include <chrono>
#include <system_error>
#include <thread>

bool CWinThread::WaitForEnd(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // A negative timeout waits with no limit.
    if (timeoutMs < 0) {
        ended_.wait(lock, [this] { return finished_; });
        return true;
    }
    return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
}

bool CWinThread::Finished()
{
    std::lock_guard lock(mutex_);
    return finished_;
}

UINT CWinThread::ExitCode()
{
    std::lock_guard lock(mutex_);
    return exitCode_;
}

void CWinThread::MarkFinished(UINT code)
{
    std::lock_guard lock(mutex_);
    finished_ = true;
    exitCode_ = code;
    // Wakes every waiter, since more than one owner may hold the handle.
    ended_.notify_all();
}

std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC proc, void* param)
{
    auto handle = std::make_shared<CWinThread>();
    try {
        // The thread keeps its own copy of the handle, so marking it finished stays valid even if
        // every owner has dropped theirs.
        std::thread([handle, proc, param] { handle->MarkFinished(proc(param)); }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return handle;
}
