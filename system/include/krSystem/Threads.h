// The process-wide registry of program-owned threads. A KrThread registers itself while it runs;
// other IThread implementations can be registered by hand.
#pragma once

#include <krSystem/Export.h>
#include <krSystem/IThread.h>

#include <cstdint>

extern "C" {

// Inserts the thread under the id it reports, unless that id is taken; 0 for a null thread.
KR_SYSTEM_API int32_t krRegisterThread(IThread* thread);
// Removes the thread's own entry; 0 for a null thread.
KR_SYSTEM_API int32_t krReleaseThread(IThread* thread);
// The thread registered under the calling thread's OS id, or null.
KR_SYSTEM_API IThread* krGetCurrentThread();
// The id the calling thread's registered IThread reports, else the calling thread's OS id.
KR_SYSTEM_API uint32_t krGetCurrentThreadId();

} // extern "C"
