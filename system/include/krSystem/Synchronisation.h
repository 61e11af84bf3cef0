// The library's mutexes, events and semaphores. Each is reached through a handle that the caller
// keeps and closes with the matching close function. Timeouts are in milliseconds, measured on the
// monotonic clock; a negative timeout waits without limit.
#pragma once

#include <krSystem/Export.h>

#include <cstdint>

// An opaque handle of the library's handle table. Null is never a valid handle; a closed handle is
// refused by every function (false, -1), it never reaches a freed object.
typedef void* HANDLE;

extern "C" {

// A recursive mutex, not owned. Waits for it take the suspension guard of the calling registered
// thread (see KrThread.h), so a registered thread is never suspended while it waits for or holds one.
KR_SYSTEM_API HANDLE krCreateMutex();
// True only when the mutex was taken. A timeout, a mutex abandoned by a thread that ended while it
// held it (the mutex is then free again) or a bad handle give false and leave the guard as it was.
KR_SYSTEM_API bool krWaitForMutex(HANDLE mutex, int32_t timeoutMs);
// True when the calling thread held the mutex; only then is the guard of the matching wait released.
KR_SYSTEM_API bool krReleaseMutex(HANDLE mutex);
KR_SYSTEM_API bool krCloseMutex(HANDLE mutex);

// An auto-reset event, not signalled: a signal releases one waiter, or the next one that waits.
KR_SYSTEM_API HANDLE krCreateEvent();
// True when the event was signalled; false on a timeout or a bad handle.
KR_SYSTEM_API bool krWaitForEvent(HANDLE event, int32_t timeoutMs);
KR_SYSTEM_API bool krSignalEvent(HANDLE event);
KR_SYSTEM_API bool krCloseEvent(HANDLE event);

// Null when the counts are impossible (maximum below 1, initial count outside 0..maximum).
KR_SYSTEM_API HANDLE krCreateSemaphore(int32_t initialCount, int32_t maximumCount);
// True when a count was taken; false on a timeout or a bad handle.
KR_SYSTEM_API bool krWaitForSemaphore(HANDLE semaphore, int32_t timeoutMs);
// Adds one and returns the count before; -1 (nothing added) at the maximum count or for a bad handle.
KR_SYSTEM_API int32_t krIncrementSemaphore(HANDLE semaphore);
KR_SYSTEM_API bool krCloseSemaphore(HANDLE semaphore);

// Sleeps; a negative time sleeps without end. On a registered thread the sleep is a suspension
// point, and it ends early when the thread is killed or terminated.
KR_SYSTEM_API void krSleep(int32_t ms);

} // extern "C"
