#pragma once
// The values a piece of state passes through, in order: read every millisecond on a
// thread of its own from construction until destruction, each value noted once when it
// differs from the one before. A sequence of short-lived states (a calibration's steps,
// a search's reports) is seen whole even when the event loop that a test pumps is busy
// painting or the machine is loaded; sampling it between events could skip one.
// `read` runs beside the program's threads, so it may only read state that is safe to
// read there (atomics, values under the program's locks), never widgets.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

template <class T>
class ValueTrail {
public:
    explicit ValueTrail(std::function<T()> read) : read_(std::move(read))
    {
        values_.push_back(read_()); // the state before anything moves it
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                Note();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ValueTrail() { Stop(); }
    ValueTrail(const ValueTrail&) = delete;
    ValueTrail& operator=(const ValueTrail&) = delete;

    // Stops reading (after one last read); the values stay.
    void Stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            Note();
        }
    }
    std::vector<T> Values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    T Last() const
    {
        std::lock_guard lock(mutex_);
        return values_.back();
    }

private:
    void Note()
    {
        T value = read_();
        std::lock_guard lock(mutex_);
        if (!(value == values_.back()))
            values_.push_back(std::move(value));
    }

    std::function<T()> read_;
    mutable std::mutex mutex_;
    std::vector<T> values_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
