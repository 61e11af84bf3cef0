// Whether a process or one of its threads still runs, read from /proc: a task that is gone, a
// zombie or dead has ended, as a Windows process or thread whose exit code is no longer STILL_ACTIVE.
#pragma once

#include <cstdint>

namespace sys {

// The thread belongs to the process and runs.
bool taskIsLive(uint32_t pid, uint32_t tid);
// Any thread of the process runs: its main thread may have ended before the others.
bool processIsLive(uint32_t pid);
// The thread runs, in whatever process.
bool threadIsLive(uint32_t tid);
// When the process started, in clock ticks since boot; 0 when it cannot be read. A pid with another
// start time belongs to a later process.
uint64_t processStartTime(uint32_t pid);

} // namespace sys
