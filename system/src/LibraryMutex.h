// The recursive, timed mutex behind every library mutex. Built on a std::mutex and a condition
// variable rather than a robust pthread mutex: timed waits then run on CLOCK_MONOTONIC and stay
// visible to ThreadSanitizer. A mutex whose owner thread ended without releasing it is abandoned:
// the next wait frees it again and reports that.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace sys {

// One per OS thread, alive until that thread's thread-local objects are destroyed.
struct ThreadToken;

class LibraryMutex {
public:
    enum class Wait { acquired, timedOut, abandoned };

    LibraryMutex();
    LibraryMutex(const LibraryMutex&) = delete;
    LibraryMutex& operator=(const LibraryMutex&) = delete;

    Wait lock(int32_t timeoutMs);
    // False when the calling thread does not hold the mutex.
    bool unlock();
    // Never reused, unlike the object's address.
    uint64_t serial() const { return serial_; }

private:
    const uint64_t serial_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::shared_ptr<ThreadToken> owner_;
    uint32_t depth_ = 0;
};

} // namespace sys
