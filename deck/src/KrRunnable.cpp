// The reader thread wrapper: a std::thread with an end flag that a timed join can wait for.
#include <deck/KrRunnable.h>

#include <chrono>

IRunnable::~IRunnable() = default;

KrRunnable::~KrRunnable() {
    join(-1);
}

bool KrRunnable::start(bool wait) {
    {
        std::lock_guard lock(mutex_);
        if (started_)
            return false;
        try {
            thread_ = std::thread(&KrRunnable::entry, this);
        } catch (const std::exception&) { // no thread or no memory for it
            return false;
        }
        started_ = true;
    }
    return wait ? join(-1) : true;
}

bool KrRunnable::join(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!started_)
        return true;
    const auto done = [this] { return finished_; };
    if (timeoutMs < 0)
        ended_.wait(lock, done);
    else if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
        return false;
    if (thread_.joinable())
        thread_.join();
    return true;
}

void KrRunnable::entry() {
    // An exception that leaves a thread ends the process: the body's own failures stay here.
    try {
        run();
    } catch (...) {
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    ended_.notify_all();
}
