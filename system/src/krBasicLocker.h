// A lock over one library mutex.
#pragma once

#include <krSystem/ILocker.h>

#include "LibraryMutex.h"

class krBasicLocker : public virtual ILocker {
public:
    bool lock(int32_t timeoutMs) override;
    void unlock() override;

private:
    sys::LibraryMutex mutex_;
};
