// Counting semaphore with a maximum count.
#include "Semaphore.h"

#include "Deadline.h"

namespace sys {

bool Semaphore::wait(int32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    std::unique_lock lock(mutex_);
    // The predicate runs under mutex_, so the count seen is still there to take.
    if (!deadline.wait(available_, lock, [this] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

int32_t Semaphore::increment() {
    int32_t before;
    {
        std::lock_guard lock(mutex_);
        if (count_ >= maximum_)
            return -1;
        before = count_++;
    }
    // One added count can satisfy one waiter; the mutex is already free when it wakes.
    available_.notify_one();
    return before;
}

} // namespace sys
