// Locker: the guarded wait and release of its own library mutex.
#include "krBasicLocker.h"

#include "SuspensionGuard.h"

#include <new>

ILocker::~ILocker() = default;

bool krBasicLocker::lock(int32_t timeoutMs) {
    return sys::waitForLibraryMutex(mutex_, timeoutMs);
}

void krBasicLocker::unlock() {
    sys::releaseLibraryMutex(mutex_);
}

extern "C" ILocker* krNewLocker() {
    return new (std::nothrow) krBasicLocker;
}
