// The suspension guard around every wait for a library mutex: the calling registered thread takes
// a suspension lock on itself before it waits, and releases it after the mutex is released, so it
// is never suspended while it waits for or holds the mutex. The (mutex, thread) pair of each taken
// guard is kept thread-locally, so each guard is released exactly once, by a release that succeeded.
#pragma once

#include "LibraryMutex.h"

#include <cstdint>

namespace sys {

// True when the mutex was taken; on any failure the guard is released again at once.
bool waitForLibraryMutex(RecursiveLock& mutex, int32_t timeoutMs);
// True when the calling thread held the mutex; only then is the matching guard released.
bool releaseLibraryMutex(RecursiveLock& mutex);
// A library wait that takes no guard (event, semaphore) parks the caller first when a suspension of
// it is pending and it holds no library mutex.
void suspensionPoint();

// Holds a library mutex for a scope; waits without limit. A wait without limit fails only when it
// finds the mutex abandoned, which frees it, so the next wait takes it.
class LibraryLock {
public:
    explicit LibraryLock(RecursiveLock& mutex) : mutex_(mutex) {
        while (!waitForLibraryMutex(mutex_, -1)) {
        }
    }
    ~LibraryLock() { releaseLibraryMutex(mutex_); }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

private:
    RecursiveLock& mutex_;
};

} // namespace sys
