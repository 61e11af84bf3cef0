// A program-owned thread object with states and cooperative suspension, which the library keeps in
// its process-wide registry while it runs. KrThread.h holds the library's implementation.
#pragma once

#include <krSystem/Export.h>

#include <cstdint>

enum ThreadState : int32_t {
    CREATED = 0,
    RUNNING = 1,
    STOPPING = 2,
    SUSPENDING = 3,
    SUSPENDED = 4,
    ENDED = 5,
    // The thread is being created; the monitor prints it as "UNKNOWN".
    START_REQUESTED = 6
};

class KR_SYSTEM_API IThread {
public:
    virtual ~IThread();
    // A ThreadState value.
    virtual int32_t state() const = 0;
    // The thread's OS id (gettid); 0 before it runs and after it ended normally.
    virtual uint32_t id() const = 0;
    virtual bool start(bool waitForEnd) = 0;
    // Each of these returns the state after the call.
    virtual int32_t suspend(int32_t timeoutMs) = 0;
    virtual int32_t resume() = 0;
    virtual int32_t stop(int32_t timeoutMs) = 0;
    virtual int32_t kill(int32_t timeoutMs) = 0;
    virtual bool terminate() = 0;
    // The suspension guard: while the thread holds a suspension lock it is not suspended.
    virtual bool lockSuspension(int32_t timeoutMs) = 0;
    virtual bool unlockSuspension() = 0;
    virtual bool waitForEnd(int32_t timeoutMs) = 0;
};
