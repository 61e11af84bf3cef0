// Shared memory blocks: create and open, the guarded copies in and out, the overflow header, and the
// shared channel's signals.
#include "KrSharedMem.h"

#include "SuspensionGuard.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/mman.h>

sys::ipc::ISharedMem::~ISharedMem() = default;

namespace {

// The Windows mapping size is a 32-bit value.
constexpr size_t largestBlock = 0xffffffffu;

const char* const dataSuffix = ".mem";
const char* const syncSuffix = ".sync";

// The header is read without the lock, so both sides touch it atomically.
uint64_t loadHeader(uint64_t* header) {
    return std::atomic_ref<uint64_t>(*header).load(std::memory_order_relaxed);
}

} // namespace

namespace sys {

KrSharedMem::KrSharedMem(const char* name, size_t capacity, int32_t mode)
    : name_(name ? name : ""), mode_(mode), capacity_(capacity) {}

bool KrSharedMem::mapBlock(bool create) {
    if (view_ || name_.empty() || capacity_ >= largestBlock - dataOffset)
        return false;
    const std::string objectName = sharedObjectName(name_, dataSuffix);
    bool created = false;
    view_ = create ? SharedMapping::create(objectName, capacity_ + dataOffset, writable(), created)
                   : SharedMapping::open(objectName, capacity_ + dataOffset, writable());
    creator_ = create;
    return view_.has_value();
}

} // namespace sys

KrSyncSharedMem::~KrSyncSharedMem() {
    view_.reset();
    if (sync_ && sync_->detach()) {
        shm_unlink(sys::sharedObjectName(name_, dataSuffix).c_str());
        shm_unlink(sys::sharedObjectName(name_, syncSuffix).c_str());
    }
}

bool KrSyncSharedMem::attach(bool create) {
    if (!mapBlock(create))
        return false;
    // A lock that cannot be had leaves the mapping usable; write and read then copy nothing.
    sync_ = sys::SharedSync::attach(sys::sharedObjectName(name_, syncSuffix));
    return true;
}

bool KrSyncSharedMem::create() {
    return attach(true);
}

bool KrSyncSharedMem::open() {
    return attach(false);
}

int64_t KrSyncSharedMem::overflowSize() const {
    if (!view_)
        return 0;
    const uint64_t length = loadHeader(header());
    return length > capacity_ ? static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX)) : 0;
}

size_t KrSyncSharedMem::write(const void* source, size_t length, int32_t timeoutMs) {
    if (!sync_ || !sys::waitForLibraryMutex(sync_->lock, timeoutMs))
        return 0;
    size_t copied = 0;
    if (view_ && writable() && (source || length == 0)) {
        copied = std::min(length, capacity_);
        std::memcpy(dataArea(), source, copied);
        std::atomic_ref<uint64_t>(*header()).store(length, std::memory_order_relaxed);
    }
    sys::releaseLibraryMutex(sync_->lock);
    if (copied > 0)
        wrote();
    return copied;
}

size_t KrSyncSharedMem::read(void* target, size_t length, int32_t timeoutMs) {
    if (!sync_ || !sys::waitForLibraryMutex(sync_->lock, timeoutMs))
        return 0;
    size_t copied = 0;
    if (view_ && target) {
        copied = std::min(length, capacity_);
        std::memcpy(target, dataArea(), copied);
    }
    sys::releaseLibraryMutex(sync_->lock);
    return copied;
}

bool KrSyncSharedMem::lock(int32_t timeoutMs) {
    return sync_ && sys::waitForLibraryMutex(sync_->lock, timeoutMs);
}

bool KrSyncSharedMem::unlock() {
    return sync_ && sys::releaseLibraryMutex(sync_->lock);
}

void KrSyncSharedChn::wrote() {
    if (creator_)
        sync_->toSlave.signal();
    else
        sync_->toMaster.signal();
}

bool KrSyncSharedChn::waitForData(int32_t timeoutMs) {
    if (!sync_)
        return false;
    sys::suspensionPoint();
    return creator_ ? sync_->toMaster.wait(timeoutMs) : sync_->toSlave.wait(timeoutMs);
}

extern "C" {

sys::ipc::ISharedMem* krNewSharedMem(const char* name, size_t capacity, int32_t mode) {
    try {
        return new KrSyncSharedMem(name, capacity, mode);
    } catch (...) {
        return nullptr;
    }
}

sys::ipc::ISharedChn* krNewSharedChn(const char* name, size_t capacity, int32_t mode) {
    try {
        return new KrSyncSharedChn(name, capacity, mode);
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
