// The library's thread base: derive from it, implement run() and setState(), and start it. While it
// runs it is registered under its OS id, so the library's mutexes apply its suspension guard.
//
// Suspension, kill and terminate are cooperative, since Linux has no safe way to halt or end another
// thread:
// - a suspended thread parks only at a suspension point, where it holds no library mutex: its last
//   krReleaseMutex, its next library wait, krSleep, or a suspend() of itself. SUSPENDED means it is
//   parked there; until it reaches such a point it stays SUSPENDING. A thread that never reaches a
//   suspension point is never halted.
// - kill and terminate set ENDED, wake a parked or sleeping thread and wait for run() to return;
//   run() must return soon after state() leaves RUNNING, SUSPENDING and SUSPENDED, or they wait
//   without end. Called by the thread on itself they return at once.
// Destroying the object does not stop the thread: destroy it only once it has ended.
#pragma once

#include <krSystem/Export.h>
#include <krSystem/IThread.h>

#include <atomic>
#include <memory>

namespace sys {
class ThreadControl;
}

class KR_SYSTEM_API KrThread : public virtual IThread {
public:
    KrThread();
    ~KrThread() override;
    KrThread(const KrThread&) = delete;
    KrThread& operator=(const KrThread&) = delete;

    int32_t state() const override;
    uint32_t id() const override;
    // Returns once the new thread is registered and RUNNING (or, with waitForEnd, has ended); false
    // when the thread was started before or cannot be created (it then stays CREATED).
    bool start(bool waitForEnd) override;
    // From RUNNING or SUSPENDING; SUSPENDED when the thread parked within the time, else SUSPENDING.
    int32_t suspend(int32_t timeoutMs) override;
    // From SUSPENDING (cancels the suspension) or SUSPENDED: RUNNING.
    int32_t resume() override;
    // From RUNNING: STOPPING, and ENDED when run() returned within the time.
    int32_t stop(int32_t timeoutMs) override;
    // Waits up to timeoutMs until the thread holds no library mutex (else nothing changes), then ends
    // it as terminate does.
    int32_t kill(int32_t timeoutMs) override;
    bool terminate() override;
    bool lockSuspension(int32_t timeoutMs) override;
    // Refused (false) for a thread that holds no suspension lock of this object.
    bool unlockSuspension() override;
    // False for a thread never started; true once it has ended.
    bool waitForEnd(int32_t timeoutMs) override;

protected:
    // The thread's body.
    virtual void run() = 0;
    // Must store the new state in state_, which state() reads; called under the thread's park lock.
    virtual void setState(int32_t state) = 0;

    std::atomic<int32_t> state_{CREATED};

private:
    friend class sys::ThreadControl;
    std::atomic<uint32_t> threadId_{0};
    std::shared_ptr<sys::ThreadControl> control_;
};
