// Process-shared lock and auto-reset events in a shared object, and the processes that hold a block,
// so that its names go when its last live holder leaves, as a Windows kernel object goes with the
// last handle to it, which the system closes also for a process that died.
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

// One process that has the block open, with the number of its objects that do.
struct SharedHolder {
    int32_t process; // 0: a free entry
    uint32_t objects;
    uint64_t started; // the process's start time
};

constexpr size_t MAX_HOLDERS = 128;

struct SyncBlock {
    std::atomic<uint32_t> ready; // the magic once the maker has set everything up
    pthread_mutex_t guard;       // held for a few system calls at a time
    pthread_cond_t released;
    int32_t ownerProcess;
    int32_t ownerThread; // 0: free
    uint32_t depth;
    uint32_t gone;        // 1 once the last holder removed the names
    int32_t creatorMode;  // the mode flags of the object that made the block
    SharedHolder starter; // the maker of this lock object, until the block is started
    SharedEventState toMaster, toSlave;
    SharedHolder holders[MAX_HOLDERS];
};

namespace {

constexpr uint32_t readyMagic = 0x6b725332; // "krS2"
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

// A guard left by a dead process is made consistent, since every critical section under it leaves
// the fields whole.
void lockRobust(pthread_mutex_t& mutex) {
    if (pthread_mutex_lock(&mutex) == EOWNERDEAD)
        pthread_mutex_consistent(&mutex);
}

// Holds a robust guard mutex.
class Guard {
public:
    explicit Guard(pthread_mutex_t& mutex) : mutex_(mutex) { lockRobust(mutex_); }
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

void initialiseEvent(SharedEventState& event) {
    initialiseMutex(event.guard);
    initialiseCondition(event.signalled);
    event.set = 0;
}

// This process as a holder: its start time is read once.
int32_t thisProcess() {
    return static_cast<int32_t>(getpid());
}
uint64_t thisProcessStarted() {
    static const uint64_t started = processStartTime(static_cast<uint32_t>(getpid()));
    return started;
}

bool holderIsAlive(const SharedHolder& holder) {
    const auto pid = static_cast<uint32_t>(holder.process);
    return processIsLive(pid) && processStartTime(pid) == holder.started;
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

SharedHolders::SharedHolders(SyncBlock& block) : block_(block) {
    lockRobust(block_.guard);
}

SharedHolders::~SharedHolders() {
    pthread_mutex_unlock(&block_.guard);
}

bool SharedHolders::gone() const {
    return block_.gone != 0;
}

void SharedHolders::markGone() {
    block_.gone = 1;
}

void SharedHolders::dropDead() {
    for (SharedHolder& holder : block_.holders)
        if (holder.process != 0 && holder.process != thisProcess() && !holderIsAlive(holder))
            holder = SharedHolder{};
}

bool SharedHolders::starting() const {
    const SharedHolder& starter = block_.starter;
    if (starter.process == 0)
        return false;
    if (starter.process == thisProcess())
        return starter.started == thisProcessStarted();
    return holderIsAlive(starter);
}

bool SharedHolders::empty() const {
    return std::all_of(std::begin(block_.holders), std::end(block_.holders),
                       [](const SharedHolder& holder) { return holder.process == 0; });
}

bool SharedHolders::add() {
    SharedHolder* free = nullptr;
    for (SharedHolder& holder : block_.holders) {
        if (holder.process == thisProcess() && holder.started == thisProcessStarted()) {
            ++holder.objects;
            return true;
        }
        if (holder.process == 0 && !free)
            free = &holder;
    }
    if (!free)
        return false;
    *free = SharedHolder{thisProcess(), 1, thisProcessStarted()};
    return true;
}

void SharedHolders::remove() {
    for (SharedHolder& holder : block_.holders)
        if (holder.process == thisProcess() && holder.started == thisProcessStarted()) {
            if (--holder.objects == 0)
                holder = SharedHolder{};
            return;
        }
}

int32_t SharedHolders::creatorMode() const {
    return block_.creatorMode;
}

void SharedHolders::reset(int32_t mode) {
    // No live process waits on these: every holder is gone, and others only wait for the guard.
    initialiseCondition(block_.released);
    block_.ownerProcess = 0;
    block_.ownerThread = 0;
    block_.depth = 0;
    initialiseEvent(block_.toMaster);
    initialiseEvent(block_.toSlave);
    block_.creatorMode = mode;
    block_.starter = SharedHolder{};
}

SharedSync::SharedSync(SharedMapping mapping, SyncBlock& block)
    : lock(block), toMaster(block, true), toSlave(block, false), mapping_(std::move(mapping)), block_(block) {
}

std::unique_ptr<SharedSync> SharedSync::attach(const std::string& objectName, bool create) {
    bool created = false;
    auto mapping = create ? SharedMapping::create(objectName, sizeof(SyncBlock), true, created)
                          : SharedMapping::open(objectName, sizeof(SyncBlock), true);
    if (!mapping)
        return nullptr;
    auto& block = *static_cast<SyncBlock*>(mapping->address());
    if (created) {
        // A new object reads as zeros: no holders, not gone.
        initialiseMutex(block.guard);
        initialiseCondition(block.released);
        initialiseEvent(block.toMaster);
        initialiseEvent(block.toSlave);
        block.starter = SharedHolder{thisProcess(), 0, thisProcessStarted()};
        block.ready.store(readyMagic, std::memory_order_release);
    } else {
        // Its maker sets it up right after making it.
        for (int attempt = 0; block.ready.load(std::memory_order_acquire) != readyMagic; ++attempt) {
            if (attempt == 500)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return std::unique_ptr<SharedSync>(new SharedSync(std::move(*mapping), block));
}

} // namespace sys
