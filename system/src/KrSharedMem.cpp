// Shared memory blocks: create and open, the holders that keep a block, the guarded copies in and
// out, the overflow header, and the shared channel's signals.
#include "KrSharedMem.h"

#include "SuspensionGuard.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/mman.h>

sys::ipc::ISharedMem::~ISharedMem() = default;

namespace {

// The Windows mapping size is a 32-bit value: capacity + 8 stays below 4 GiB.
constexpr size_t largestBlock = 0xffffffffu;
// Joining a block whose last holder is just removing it, then making or finding the next one: each
// attempt after the first follows a block that another object made and left meanwhile.
constexpr int attachAttempts = 100;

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

bool KrSharedMem::fits() const {
    return !name_.empty() && capacity_ <= largestBlock - dataOffset;
}

bool KrSharedMem::mapBlock(bool fresh) {
    const std::string objectName = sharedObjectName(name_, dataSuffix);
    if (fresh) {
        SharedMapping::removeIfOurs(objectName);
        view_ = SharedMapping::createNew(objectName, capacity_ + dataOffset, writable());
    } else {
        view_ = SharedMapping::open(objectName, capacity_ + dataOffset, writable());
    }
    return view_.has_value();
}

} // namespace sys

KrSyncSharedMem::~KrSyncSharedMem() {
    view_.reset();
    if (!sync_)
        return;
    sys::SharedHolders holders = sync_->holders();
    holders.remove();
    holders.dropDead();
    if (holders.empty())
        removeNames(holders);
}

void KrSyncSharedMem::removeNames(sys::SharedHolders& holders) {
    // Marked first, so that an object that found the old names waits for the guard, sees the mark,
    // and looks again; the data goes before the lock object that guards the name.
    holders.markGone();
    sys::SharedMapping::removeIfOurs(sys::sharedObjectName(name_, dataSuffix));
    sys::SharedMapping::removeIfOurs(sys::sharedObjectName(name_, syncSuffix));
}

// The holders of a block decide, under its guard, what create and open find: a block that no live
// process holds is gone (open fails, create starts it afresh with its own capacity and mode, as a
// Windows mapping goes with its last handle); a live block keeps its creator's mode, so a read-only
// block is not opened for writing.
KrSyncSharedMem::Attach KrSyncSharedMem::attachTo(sys::SharedSync& sync, bool create) {
    sys::SharedHolders holders = sync.holders();
    if (holders.gone())
        return Attach::again;
    holders.dropDead();
    const bool fresh = holders.empty();
    if (fresh && !create) {
        if (!holders.starting())
            removeNames(holders);
        return Attach::failed;
    }
    if (!fresh && writable() && (holders.creatorMode() & sys::ipc::SHARED_MEM_WRITABLE) == 0)
        return Attach::failed;
    if (!mapBlock(fresh) || !holders.add()) {
        view_.reset();
        if (holders.empty())
            removeNames(holders);
        return Attach::failed;
    }
    if (fresh)
        holders.reset(mode_);
    return Attach::done;
}

bool KrSyncSharedMem::attach(bool create) {
    if (view_ || !fits())
        return false;
    const std::string syncName = sys::sharedObjectName(name_, syncSuffix);
    for (int attempt = 0; attempt < attachAttempts; ++attempt) {
        // Without its lock object a block has no record of its holders: it is not used.
        auto sync = sys::SharedSync::attach(syncName, create);
        if (!sync)
            return false;
        switch (attachTo(*sync, create)) {
        case Attach::done:
            sync_ = std::move(sync);
            creator_ = create;
            return true;
        case Attach::failed:
            return false;
        case Attach::again:
            break;
        }
    }
    return false;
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
