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

// A lock that the suspension guard can wrap: recursive for its holder, with timed waits.
class RecursiveLock {
public:
    enum class Wait { acquired, timedOut, abandoned };

    virtual ~RecursiveLock() = default;
    virtual Wait lock(int32_t timeoutMs) = 0;
    // False when the calling thread does not hold the lock.
    virtual bool unlock() = 0;
    // Never reused, unlike the object's address.
    uint64_t serial() const { return serial_; }

protected:
    RecursiveLock();

private:
    const uint64_t serial_;
};

class LibraryMutex final : public RecursiveLock {
public:
    LibraryMutex() = default;
    LibraryMutex(const LibraryMutex&) = delete;
    LibraryMutex& operator=(const LibraryMutex&) = delete;

    Wait lock(int32_t timeoutMs) override;
    bool unlock() override;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::shared_ptr<ThreadToken> owner_;
    uint32_t depth_ = 0;
};

} // namespace sys
