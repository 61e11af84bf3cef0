// The counting semaphore behind krCreateSemaphore.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sys {

class Semaphore {
public:
    Semaphore(int32_t initialCount, int32_t maximumCount) : count_(initialCount), maximum_(maximumCount) {}
    // True when a count was taken within the time.
    bool wait(int32_t timeoutMs);
    // The count before the increment, or -1 at the maximum (nothing added).
    int32_t increment();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    int32_t count_;
    const int32_t maximum_;
};

} // namespace sys
