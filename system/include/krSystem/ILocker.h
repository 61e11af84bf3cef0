// A lock over one library mutex (recursive, with the suspension guard of krWaitForMutex).
#pragma once

#include <krSystem/Export.h>

#include <cstdint>

class KR_SYSTEM_API ILocker {
public:
    virtual ~ILocker();
    virtual bool lock(int32_t timeoutMs) = 0;
    virtual void unlock() = 0;
};

// A new locker, owned by the caller.
extern "C" KR_SYSTEM_API ILocker* krNewLocker();
