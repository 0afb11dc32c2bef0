#pragma once
// What the main window reads of a mode that logs its results to a file: the record
// counter of the log, shown on the status line while it is not zero. Written on the work
// thread, read on the GUI thread.
#include <cstdint>

class LoggingSource {
public:
    virtual uint32_t LoggingCounter() const = 0;

protected:
    ~LoggingSource() = default;
};
