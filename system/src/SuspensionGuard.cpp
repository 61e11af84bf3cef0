// Suspension guard records and the guarded wait and release of library mutexes.
#include "SuspensionGuard.h"

#include "ThreadRegistry.h"

#include <vector>

namespace sys {

namespace {

struct GuardRecord {
    uint64_t mutex;
    IThread* thread; // null when the waiter was not registered or its guard could not be taken
};

std::vector<GuardRecord>& guardRecords() {
    thread_local std::vector<GuardRecord> records;
    return records;
}

} // namespace

bool waitForLibraryMutex(RecursiveLock& mutex, int32_t timeoutMs) {
    IThread* thread = currentRegisteredThread();
    const bool guarded = thread && thread->lockSuspension(-1);
    if (mutex.lock(timeoutMs) != RecursiveLock::Wait::acquired) {
        if (guarded)
            thread->unlockSuspension();
        return false;
    }
    guardRecords().push_back({mutex.serial(), guarded ? thread : nullptr});
    return true;
}

bool releaseLibraryMutex(RecursiveLock& mutex) {
    if (!mutex.unlock())
        return false;
    auto& records = guardRecords();
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (record->mutex != mutex.serial())
            continue;
        IThread* thread = record->thread;
        records.erase(std::next(record).base());
        if (thread)
            thread->unlockSuspension();
        break;
    }
    return true;
}

void suspensionPoint() {
    // Taking and dropping a suspension lock parks the thread itself when a suspension is pending.
    if (IThread* thread = currentRegisteredThread(); thread && thread->lockSuspension(-1))
        thread->unlockSuspension();
}

} // namespace sys
