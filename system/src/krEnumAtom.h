// A status value guarded by a library mutex.
#pragma once

#include <krSystem/IEnumAtom.h>

#include "LibraryMutex.h"

class krEnumAtom : public virtual IEnumAtom {
public:
    int32_t get() override;
    void set(int32_t value) override;
    int32_t add(int32_t delta) override;

private:
    int32_t value_ = 0;
    sys::LibraryMutex mutex_;
};
