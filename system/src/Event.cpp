// Auto-reset event: one signal releases one waiter, or the next one that waits.
#include "Event.h"

#include "Deadline.h"

namespace sys {

bool Event::wait(int32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    std::unique_lock lock(mutex_);
    if (!deadline.wait(signalled_, lock, [this] { return set_; }))
        return false;
    set_ = false;
    return true;
}

void Event::signal() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    signalled_.notify_one();
}

} // namespace sys
