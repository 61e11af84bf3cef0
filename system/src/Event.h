// The auto-reset event behind krCreateEvent: a flag under a mutex and a condition variable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sys {

class Event {
public:
    // True when the event was signalled within the time; the signal is then consumed.
    bool wait(int32_t timeoutMs);
    void signal();

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

} // namespace sys
