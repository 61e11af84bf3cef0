// Process-shared lock and auto-reset events in a shared object, and the count of the objects that
// use a block, so that its names go when the last one leaves, as a Windows kernel object does.
#include "SharedSync.h"

#include "Deadline.h"
#include "TaskStatus.h"
#include "ThreadRegistry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace sys {

struct SharedEventState {
    pthread_mutex_t guard;
    pthread_cond_t signalled;
    int32_t set;
};

struct SyncBlock {
    std::atomic<uint32_t> ready; // the magic once the maker has set everything up
    pthread_mutex_t guard;       // held for a few instructions at a time
    pthread_cond_t released;
    int32_t ownerProcess;
    int32_t ownerThread; // 0: free
    uint32_t depth;
    uint32_t attached;
    SharedEventState toMaster, toSlave;
};

namespace {

constexpr uint32_t readyMagic = 0x6b725331; // "krS1"
// A waiter looks at the holder this often, so a holder that died is noticed without a signal.
constexpr auto abandonedCheck = std::chrono::milliseconds(100);

void initialiseMutex(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void initialiseCondition(pthread_cond_t& condition) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

// Holds a robust guard mutex; a guard left by a dead process is made consistent, since every
// critical section under it leaves the fields whole.
class Guard {
public:
    explicit Guard(pthread_mutex_t& mutex) : mutex_(mutex) { recover(pthread_mutex_lock(&mutex_)); }
    ~Guard() { pthread_mutex_unlock(&mutex_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Waits on the condition until the time (steady clock, which is CLOCK_MONOTONIC).
    void waitUntil(pthread_cond_t& condition, Clock::time_point until) {
        const auto sinceEpoch = until.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        const timespec at{static_cast<time_t>(seconds.count()),
                          static_cast<long>(std::chrono::nanoseconds(sinceEpoch - seconds).count())};
        recover(pthread_cond_timedwait(&condition, &mutex_, &at));
    }

private:
    void recover(int result) {
        if (result == EOWNERDEAD)
            pthread_mutex_consistent(&mutex_);
    }
    pthread_mutex_t& mutex_;
};

// A zombie holder cannot release the lock any more than a vanished one.
bool threadIsAlive(int32_t process, int32_t thread) {
    return taskIsLive(static_cast<uint32_t>(process), static_cast<uint32_t>(thread));
}

Clock::time_point nextWake(const Deadline& deadline) {
    const auto check = Clock::now() + abandonedCheck;
    return deadline.unlimited() ? check : std::min(check, deadline.at());
}

} // namespace

RecursiveLock::Wait SharedLock::lock(int32_t timeoutMs) {
    const auto process = static_cast<int32_t>(getpid());
    const auto thread = static_cast<int32_t>(currentOsThreadId());
    const Deadline deadline(timeoutMs);
    Guard guard(block_.guard);
    if (block_.ownerThread == thread && block_.ownerProcess == process) {
        ++block_.depth;
        return Wait::acquired;
    }
    for (;;) {
        if (block_.ownerThread == 0) {
            block_.ownerProcess = process;
            block_.ownerThread = thread;
            block_.depth = 1;
            return Wait::acquired;
        }
        if (!threadIsAlive(block_.ownerProcess, block_.ownerThread)) {
            block_.ownerThread = 0;
            block_.depth = 0;
            pthread_cond_broadcast(&block_.released);
            return Wait::abandoned;
        }
        if (deadline.passed())
            return Wait::timedOut;
        guard.waitUntil(block_.released, nextWake(deadline));
    }
}

bool SharedLock::unlock() {
    Guard guard(block_.guard);
    if (block_.ownerThread != static_cast<int32_t>(currentOsThreadId()) || block_.ownerProcess != getpid() ||
        block_.depth == 0)
        return false;
    if (--block_.depth == 0) {
        block_.ownerThread = 0;
        pthread_cond_broadcast(&block_.released);
    }
    return true;
}

bool SharedEvent::wait(int32_t timeoutMs) {
    SharedEventState& event = toMaster_ ? block_.toMaster : block_.toSlave;
    const Deadline deadline(timeoutMs);
    Guard guard(event.guard);
    while (!event.set) {
        if (deadline.passed())
            return false;
        guard.waitUntil(event.signalled,
                        deadline.unlimited() ? Clock::now() + std::chrono::hours(1) : deadline.at());
    }
    event.set = 0;
    return true;
}

void SharedEvent::signal() {
    SharedEventState& event = toMaster_ ? block_.toMaster : block_.toSlave;
    Guard guard(event.guard);
    event.set = 1;
    pthread_cond_signal(&event.signalled);
}

SharedSync::SharedSync(SharedMapping mapping, SyncBlock& block)
    : lock(block), toMaster(block, true), toSlave(block, false), mapping_(std::move(mapping)) {}

std::unique_ptr<SharedSync> SharedSync::attach(const std::string& objectName) {
    bool created = false;
    auto mapping = SharedMapping::create(objectName, sizeof(SyncBlock), true, created);
    if (!mapping)
        return nullptr;
    auto& block = *static_cast<SyncBlock*>(mapping->address());
    if (created) {
        initialiseMutex(block.guard);
        initialiseCondition(block.released);
        for (SharedEventState* event : {&block.toMaster, &block.toSlave}) {
            initialiseMutex(event->guard);
            initialiseCondition(event->signalled);
        }
        block.attached = 1;
        block.ready.store(readyMagic, std::memory_order_release);
    } else {
        // Its maker sets it up right after making it.
        for (int attempt = 0; block.ready.load(std::memory_order_acquire) != readyMagic; ++attempt) {
            if (attempt == 500)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Guard guard(block.guard);
        ++block.attached;
    }
    return std::unique_ptr<SharedSync>(new SharedSync(std::move(*mapping), block));
}

bool SharedSync::detach() {
    auto& block = *static_cast<SyncBlock*>(mapping_.address());
    Guard guard(block.guard);
    return block.attached > 0 && --block.attached == 0;
}

} // namespace sys
