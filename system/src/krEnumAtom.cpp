// Status value: every read and change under the atom's library mutex, with the suspension guard.
#include "krEnumAtom.h"

#include "SuspensionGuard.h"

#include <new>

IEnumAtom::~IEnumAtom() = default;

int32_t krEnumAtom::get() {
    sys::LibraryLock lock(mutex_);
    return value_;
}

void krEnumAtom::set(int32_t value) {
    sys::LibraryLock lock(mutex_);
    value_ = value;
}

int32_t krEnumAtom::add(int32_t delta) {
    sys::LibraryLock lock(mutex_);
    // Wraps like the design's 32-bit addition, without signed overflow.
    value_ = static_cast<int32_t>(static_cast<uint32_t>(value_) + static_cast<uint32_t>(delta));
    return value_;
}

extern "C" IEnumAtom* krNewAtomicStatus() {
    return new (std::nothrow) krEnumAtom;
}
