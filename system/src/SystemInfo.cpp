// Process and thread queries, and the identification of this library.
#include <krSystem/SystemInfo.h>

#include "TaskStatus.h"

#include <unistd.h>

extern "C" {

uint32_t krGetCurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

bool krIsProcessRunning(uint32_t pid) {
    return sys::processIsLive(pid);
}

bool krIsThreadRunning(uint32_t tid) {
    return sys::threadIsLive(tid);
}

bool krIsThreadInProcessRunning(uint32_t pid, uint32_t tid) {
    return sys::processIsLive(pid) && sys::taskIsLive(pid, tid);
}

const char* krBuildId() {
    return "5a1c0e37";
}

const char* krLibVersion() {
    return "3.02.0";
}

void krExplore() {}

} // extern "C"
