// The id counter of krNewIDGenerator and the library's unique id counter of krNextUniqueID.
#include "krLongAtom.h"

#include "SuspensionGuard.h"

#include <new>

ILongAtom::~ILongAtom() = default;

namespace {

constexpr int32_t atomWaitMs = 500;

// One per loaded library, from load to unload.
krLongAtom uniqueIds;

} // namespace

int32_t krLongAtom::increment() {
    const bool locked = sys::waitForLibraryMutex(mutex_, atomWaitMs);
    const int32_t value = value_.fetch_add(1) + 1;
    if (locked)
        sys::releaseLibraryMutex(mutex_);
    return value;
}

void krLongAtom::reset() {
    const bool locked = sys::waitForLibraryMutex(mutex_, atomWaitMs);
    value_ = 0;
    if (locked)
        sys::releaseLibraryMutex(mutex_);
}

extern "C" {

ILongAtom* krNewIDGenerator() {
    return new (std::nothrow) krLongAtom;
}

int32_t krNextUniqueID() {
    return uniqueIds.increment();
}

} // extern "C"
