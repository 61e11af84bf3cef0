// The park lock and the bookkeeping of one KrThread, shared between the object and its OS thread,
// so the thread may still finish its last steps after its owner has seen ENDED and destroyed the
// object. Every state change is made under the park lock and announced on its condition variable.
#pragma once

#include <krSystem/KrThread.h>

#include "Deadline.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace sys {

class ThreadControl {
public:
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;              // touched only by the owner: start and destruction
    std::thread::id self;            // the running OS thread, set when it enters
    std::thread::id suspensionOwner; // holder of the suspension locks
    int32_t suspensionLocks = 0;
    bool entered = false;  // registered and RUNNING
    bool finished = false; // the OS thread has left run() and made its last state change
    bool orphaned = false; // the object was destroyed while its thread ran

    static void entry(KrThread* thread, std::shared_ptr<ThreadControl> control);
    // The control of a KrThread, which outlives the object; null for another IThread.
    static std::shared_ptr<ThreadControl> of(IThread* thread);
    // Waits until the thread has made its last state change, or the deadline passes.
    bool waitUntilFinished(const Deadline& deadline);
    // For a thread object kept until the process ends: its thread is never joined.
    static void detach(KrThread& thread);
    // The KrThread whose OS thread calls, registered or not (a killed thread is no longer registered).
    static KrThread* current();
    // krSleep on the thread itself: a suspension point, and it ends early when the thread is ended.
    static void sleep(KrThread& thread, int32_t ms);

    bool isSelf() const { return self == std::this_thread::get_id(); }
    static void changeState(KrThread& thread, int32_t state);
    // The thread itself, holding no suspension lock: parks while a suspension is pending.
    static void parkWhilePending(KrThread& thread, std::unique_lock<std::mutex>& lock);
};

} // namespace sys
