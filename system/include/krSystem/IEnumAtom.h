// A status value guarded by a library mutex.
#pragma once

#include <krSystem/Export.h>

#include <cstdint>

class KR_SYSTEM_API IEnumAtom {
public:
    virtual ~IEnumAtom();
    virtual int32_t get() = 0;
    virtual void set(int32_t value) = 0;
    // Adds delta and returns the new value.
    virtual int32_t add(int32_t delta) = 0;
};

// A new status at 0, owned by the caller.
extern "C" KR_SYSTEM_API IEnumAtom* krNewAtomicStatus();
