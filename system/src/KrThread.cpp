// KrThread: start, the OS thread's entry, cooperative suspension, stop, kill and terminate.
// Suspension locks are counted per holder; the thread itself holds one for every library mutex it
// waits for or holds, and parks at the release of its last one when a suspension is pending.
#include <krSystem/KrThread.h>

#include "Deadline.h"
#include "ThreadControl.h"
#include "ThreadRegistry.h"

#include <cxxabi.h>

using sys::ThreadControl;

IThread::~IThread() = default;

namespace sys {

namespace {
thread_local KrThread* currentKrThread = nullptr;
}

KrThread* ThreadControl::current() {
    return currentKrThread;
}

// The cast gives null for a null pointer or an IThread of another class. The shared_ptr keeps the
// mutex and flags usable even if the KrThread is destroyed meanwhile.
std::shared_ptr<ThreadControl> ThreadControl::of(IThread* thread) {
    auto* krThread = dynamic_cast<KrThread*>(thread);
    return krThread ? krThread->control_ : nullptr;
}

void ThreadControl::detach(KrThread& thread) {
    auto& control = *thread.control_;
    if (control.thread.joinable())
        control.thread.detach();
}

bool ThreadControl::waitUntilFinished(const Deadline& deadline) {
    std::unique_lock lock(mutex);
    return deadline.wait(changed, lock, [this] { return finished; });
}

// Callers hold control.mutex. Suspenders, sleepers, the parked thread and those waiting for the
// end share one condition variable with different predicates, so a change must wake them all.
void ThreadControl::changeState(KrThread& thread, int32_t state) {
    thread.setState(state);
    thread.control_->changed.notify_all();
}

// Going to SUSPENDED tells a waiting suspend() that the thread has parked; the wait releases the
// mutex until resume() or an ending changes the state. The loop covers a resume() followed by a
// new suspend() before this thread wakes: it then finds SUSPENDING and parks again.
void ThreadControl::parkWhilePending(KrThread& thread, std::unique_lock<std::mutex>& lock) {
    auto& control = *thread.control_;
    while (thread.state_ == SUSPENDING) {
        changeState(thread, SUSPENDED);
        control.changed.wait(lock, [&] { return thread.state_ != SUSPENDED; });
    }
}

// Takes its own shared_ptr to the control block, since the owner may destroy the KrThread while
// run() is still going.
void ThreadControl::entry(KrThread* thread, std::shared_ptr<ThreadControl> control) {
    const uint32_t osId = currentOsThreadId();
    // Converted once while the object lives: reaching a virtual base reads the object.
    IThread* const entry = thread;
    thread->threadId_ = osId;
    ThreadRegistry::instance().insert(entry);
    {
        std::lock_guard lock(control->mutex);
        control->self = std::this_thread::get_id();
        // A kill() or terminate() may have set ENDED since start() requested the thread; the test
        // keeps RUNNING from overwriting it.
        if (thread->state_ == START_REQUESTED)
            changeState(*thread, RUNNING);
        control->entered = true;
        control->changed.notify_all();
    }
    currentKrThread = thread;
    try {
        thread->run();
    } catch (abi::__forced_unwind&) {
        // glibc ends a cancelled thread by this unwinding and aborts the process if a handler
        // swallows it.
        throw;
    } catch (...) {
        // An exception out of run() ends the thread, not the process.
    }
    currentKrThread = nullptr;
    // Erased by id, without a call on the object, which its owner may be destroying by now.
    ThreadRegistry::instance().erase(static_cast<int32_t>(osId), entry);
    std::lock_guard lock(control->mutex);
    // The destructor ran before the thread finished, so the object may be gone: leave before the
    // reads of thread below.
    if (control->orphaned) {
        control->finished = true;
        return;
    }
    // A killed or terminated thread is ENDED already and keeps its id. Otherwise this state change is
    // the last touch of the object: its owner may destroy it once it reads ENDED.
    if (thread->state_ != ENDED) {
        thread->threadId_ = 0;
        thread->setState(ENDED);
    }
    // Waiters for the end test this flag and not ENDED, which kill() and terminate() set while
    // run() may still be going.
    control->finished = true;
    control->changed.notify_all();
}

// Waits on the condition variable so that ENDED cuts the sleep short and a suspension can park it.
// The deadline is fixed on entry, so parked time counts: a sleep of 1000 ms suspended at 300 and
// resumed at 1500 returns right after the resume.
void ThreadControl::sleep(KrThread& thread, int32_t ms) {
    auto& control = *thread.control_;
    const Deadline deadline(ms);
    std::unique_lock lock(control.mutex);
    const auto me = std::this_thread::get_id();
    // While the thread holds its own suspension lock it may hold a library mutex, so it sleeps on
    // and parks in unlockSuspension() instead.
    const auto parkable = [&] { return thread.state_ == SUSPENDING && control.suspensionOwner != me; };
    for (;;) {
        if (thread.state_ == ENDED)
            return;
        if (parkable()) {
            parkWhilePending(thread, lock);
            continue;
        }
        if (!deadline.wait(control.changed, lock, [&] { return thread.state_ == ENDED || parkable(); }))
            return;
    }
}

} // namespace sys

KrThread::KrThread() : control_(std::make_shared<ThreadControl>()) {}

KrThread::~KrThread() {
    ThreadRegistry::instance().erase(this);
    auto& control = *control_;
    bool finished;
    {
        // Reading finished and setting orphaned under one lock leaves entry() two cases: it is
        // done with the object, or it will see orphaned.
        std::lock_guard lock(control.mutex);
        finished = control.finished;
        control.orphaned = !finished;
    }
    if (!control.thread.joinable())
        return;
    // Destroying a joinable std::thread ends the process, so it is joined or detached here.
    // Joining only after finished avoids waiting for run(), and a thread cannot join itself.
    if (finished && control.thread.get_id() != std::this_thread::get_id())
        control.thread.join();
    else
        control.thread.detach();
}

int32_t KrThread::state() const {
    return state_;
}

uint32_t KrThread::id() const {
    return threadId_;
}

bool KrThread::start(bool waitForEnd) {
    auto& control = *control_;
    {
        std::lock_guard lock(control.mutex);
        if (state_ != CREATED)
            return false;
        ThreadControl::changeState(*this, START_REQUESTED);
    }
    try {
        control.thread = std::thread(&ThreadControl::entry, this, control_);
    } catch (...) {
        std::lock_guard lock(control.mutex);
        ThreadControl::changeState(*this, CREATED);
        return false;
    }
    std::unique_lock lock(control.mutex);
    // By then entry() has stored the id and registered the thread.
    control.changed.wait(lock, [&] { return control.entered; });
    if (waitForEnd)
        control.changed.wait(lock, [&] { return control.finished; });
    return true;
}

// Returns the state reached. A thread suspending itself parks here until resumed or ended, unless
// it holds its own suspension lock; then it gets SUSPENDING back and parks at the last unlock. For
// another thread a timeout also returns SUSPENDING, and the request stays pending.
int32_t KrThread::suspend(int32_t timeoutMs) {
    auto& control = *control_;
    const sys::Deadline deadline(timeoutMs);
    std::unique_lock lock(control.mutex);
    if (state_ != RUNNING && state_ != SUSPENDING)
        return state_;
    ThreadControl::changeState(*this, SUSPENDING);
    if (control.isSelf()) {
        if (control.suspensionOwner != std::this_thread::get_id())
            ThreadControl::parkWhilePending(*this, lock);
        return state_;
    }
    // The thread parks at its next suspension point; it may hold library mutexes until then.
    deadline.wait(control.changed, lock, [&] { return state_ != SUSPENDING; });
    return state_;
}

// Withdraws a pending request as well as waking a parked thread. Suspensions are not counted, so
// one call undoes several suspend() calls.
int32_t KrThread::resume() {
    auto& control = *control_;
    std::lock_guard lock(control.mutex);
    if (state_ == SUSPENDING || state_ == SUSPENDED)
        ThreadControl::changeState(*this, RUNNING);
    return state_;
}

int32_t KrThread::stop(int32_t timeoutMs) {
    auto& control = *control_;
    const sys::Deadline deadline(timeoutMs);
    std::unique_lock lock(control.mutex);
    if (state_ != RUNNING)
        return state_;
    ThreadControl::changeState(*this, STOPPING);
    if (!control.isSelf())
        deadline.wait(control.changed, lock, [&] { return control.finished; });
    return state_;
}

int32_t KrThread::kill(int32_t timeoutMs) {
    auto& control = *control_;
    const sys::Deadline deadline(timeoutMs);
    std::unique_lock lock(control.mutex);
    if (state_ == CREATED || state_ == ENDED)
        return state_;
    const bool self = control.isSelf();
    if (!self) {
        // Hold the suspension lock, so the thread takes no library mutex until it is told to end.
        const auto me = std::this_thread::get_id();
        if (!deadline.wait(control.changed, lock,
                           [&] { return control.suspensionLocks == 0 || control.suspensionOwner == me; }))
            return state_;
        control.suspensionOwner = me;
        ++control.suspensionLocks;
    }
    lock.unlock();
    ThreadRegistry::instance().erase(this);
    lock.lock();
    ThreadControl::changeState(*this, ENDED);
    if (self)
        return state_;
    if (--control.suspensionLocks == 0)
        control.suspensionOwner = {};
    control.changed.notify_all();
    control.changed.wait(lock, [&] { return control.finished; });
    return state_;
}

// Unlike kill(), takes no suspension lock first, so the thread may hold library mutexes when its
// state becomes ENDED.
bool KrThread::terminate() {
    auto& control = *control_;
    std::unique_lock lock(control.mutex);
    if (state_ == CREATED || state_ == ENDED)
        return false;
    lock.unlock();
    ThreadRegistry::instance().erase(this);
    lock.lock();
    ThreadControl::changeState(*this, ENDED);
    if (!control.isSelf())
        control.changed.wait(lock, [&] { return control.finished; });
    return true;
}

bool KrThread::lockSuspension(int32_t timeoutMs) {
    auto& control = *control_;
    const sys::Deadline deadline(timeoutMs);
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(control.mutex);
    // Parks before taking a first lock; a nested call must go on, since parking would keep the
    // mutexes already held.
    if (control.isSelf() && control.suspensionOwner != me)
        ThreadControl::parkWhilePending(*this, lock);
    if (!deadline.wait(control.changed, lock,
                       [&] { return control.suspensionLocks == 0 || control.suspensionOwner == me; }))
        return false;
    control.suspensionOwner = me;
    ++control.suspensionLocks;
    return true;
}

bool KrThread::unlockSuspension() {
    auto& control = *control_;
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(control.mutex);
    if (control.suspensionLocks == 0 || control.suspensionOwner != me)
        return false;
    // After two lockSuspension() calls the first unlock leaves 1 and a pending suspension waits;
    // the second frees the holder, wakes other lockers and then parks.
    if (--control.suspensionLocks == 0) {
        control.suspensionOwner = {};
        control.changed.notify_all();
        if (control.isSelf())
            ThreadControl::parkWhilePending(*this, lock);
    }
    return true;
}

bool KrThread::waitForEnd(int32_t timeoutMs) {
    auto& control = *control_;
    const sys::Deadline deadline(timeoutMs);
    std::unique_lock lock(control.mutex);
    if (state_ == CREATED)
        return false;
    if (control.finished)
        return true;
    if (control.isSelf())
        return false;
    return deadline.wait(control.changed, lock, [&] { return control.finished; });
}
