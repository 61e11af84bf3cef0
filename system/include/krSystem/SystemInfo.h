// Process and thread queries, and the identification of this library. Every library of the system
// exports its own krBuildId, krLibVersion and krExplore; each answers for itself.
#pragma once

#include <krSystem/Export.h>

#include <cstdint>

extern "C" {

KR_SYSTEM_API uint32_t krGetCurrentProcessId();
// True while the process exists and has not ended (a zombie has ended).
KR_SYSTEM_API bool krIsProcessRunning(uint32_t pid);
KR_SYSTEM_API bool krIsThreadRunning(uint32_t tid);
// True when the process runs and the thread is one of its threads and runs.
KR_SYSTEM_API bool krIsThreadInProcessRunning(uint32_t pid, uint32_t tid);

KR_SYSTEM_API const char* krBuildId();
KR_SYSTEM_API const char* krLibVersion();
KR_SYSTEM_API void krExplore();

} // extern "C"
