/*
 * Flushes both standard streams, then calls _exit, which skips exit handlers and static
 * destructors.
 */
#include "platform/ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

void EndProcessNow(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
