// A counter guarded by a library mutex. The value itself is atomic, so a wait for the mutex that
// times out still hands out a unique value.
#pragma once

#include <krSystem/ILongAtom.h>

#include "LibraryMutex.h"

#include <atomic>

class krLongAtom : public virtual ILongAtom {
public:
    int32_t increment() override;
    void reset() override;

private:
    std::atomic<int32_t> value_{0};
    sys::LibraryMutex mutex_;
};
