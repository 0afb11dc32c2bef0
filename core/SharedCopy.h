#pragma once
// A value written by one thread and read by others: readers take a whole copy, so they
// never see half of an update.
#include <mutex>

template <class T>
class SharedCopy {
public:
    T Get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(const T& value)
    {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
