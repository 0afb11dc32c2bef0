#pragma once
// Threads started the way the system's code starts them: a procedure and a parameter,
// running on their own and ending by returning. The returned handle lets an owner wait
// for the end before it frees what the thread uses.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

using UINT = unsigned int;
using AFX_THREADPROC = UINT (*)(void*);

class CWinThread {
public:
    // Waits for the thread's procedure to return; false when the time ran out first.
    bool WaitForEnd(int timeoutMs = -1);
    bool Finished();
    UINT ExitCode();

private:
    friend std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC, void*);
    void MarkFinished(UINT code);

    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    UINT exitCode_ = 0;
};

// Null when the thread could not be created.
std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC proc, void* param);
