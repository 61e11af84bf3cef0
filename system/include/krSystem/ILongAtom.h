// A counter guarded by a library mutex, used to hand out ids; and the process-wide unique ids.
#pragma once

#include <krSystem/Export.h>

#include <cstdint>

class KR_SYSTEM_API ILongAtom {
public:
    virtual ~ILongAtom();
    // The new value: 1 after creation or reset, then 2, 3 ...
    virtual int32_t increment() = 0;
    virtual void reset() = 0;
};

extern "C" {
// A new counter at 0, owned by the caller.
KR_SYSTEM_API ILongAtom* krNewIDGenerator();
// 1, 2, 3 ... in each process; safe from any thread.
KR_SYSTEM_API int32_t krNextUniqueID();
}
