// Tests of the exported mutexes, events and semaphores: ownership, recursion, timeouts measured on the
// monotonic clock, bad handles and abandoned mutexes.
#include <krSystem/Synchronisation.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace systemtests;

TEST(Mutex, IsRecursiveForItsOwnerAndRefusesOtherThreads) {
    HANDLE mutex = krCreateMutex();
    ASSERT_NE(mutex, nullptr);
    ASSERT_TRUE(krWaitForMutex(mutex, -1));
    ASSERT_TRUE(krWaitForMutex(mutex, 0));
    // The refusals need a thread of their own, since the owner's further waits succeed by
    // recursion. The get() finishes each try before the owner goes on.
    EXPECT_FALSE(std::async(std::launch::async, [mutex] { return krWaitForMutex(mutex, 0); }).get());
    EXPECT_FALSE(std::async(std::launch::async, [mutex] { return krReleaseMutex(mutex); }).get());
    // Taken twice, so this release leaves one hold and the other thread is still refused. The next
    // one frees the mutex, and a third has nothing to release.
    EXPECT_TRUE(krReleaseMutex(mutex));
    EXPECT_FALSE(std::async(std::launch::async, [mutex] { return krWaitForMutex(mutex, 0); }).get());
    EXPECT_TRUE(krReleaseMutex(mutex));
    EXPECT_FALSE(krReleaseMutex(mutex));
    // Taken and released within one thread, so that the mutex is not abandoned when that thread
    // ends.
    EXPECT_TRUE(std::async(std::launch::async, [mutex] {
                    return krWaitForMutex(mutex, 0) && krReleaseMutex(mutex);
                }).get());
    EXPECT_TRUE(krCloseMutex(mutex));
}

TEST(Mutex, AbandonedByAnEndedThreadIsFreedAndReportedOnce) {
    HANDLE mutex = krCreateMutex();
    // The join makes sure that the owner has ended without a release before the wait starts.
    std::thread([mutex] { krWaitForMutex(mutex, -1); }).join();
    const auto start = SteadyClock::now();
    EXPECT_FALSE(krWaitForMutex(mutex, 5000));
    // A timeout would return false as well, but only after 5000 ms. The early return shows that
    // the false reports the abandoned mutex.
    EXPECT_LT(millisecondsSince(start), 2000);
    EXPECT_TRUE(krWaitForMutex(mutex, 0));
    EXPECT_TRUE(krReleaseMutex(mutex));
    krCloseMutex(mutex);
}

// The function pointers let one test run over all three kinds of object. Each row must pair
// functions of the same kind.
struct TimedWaitCase {
    const char* name;
    HANDLE (*create)();
    // Makes the object unavailable to the waiting thread.
    void (*block)(HANDLE);
    bool (*wait)(HANDLE, int32_t);
    bool (*close)(HANDLE);
};

// Wraps the call because create takes no arguments. With a count of 0 the semaphore is unavailable
// from the start.
HANDLE newEmptySemaphore() {
    return krCreateSemaphore(0, 1);
}
// The mutex then belongs to the calling thread, so the timed wait has to come from another one.
void takeMutex(HANDLE mutex) {
    krWaitForMutex(mutex, -1);
}
// A new event is not signalled and the semaphore starts at zero, so neither needs blocking.
void nothing(HANDLE) {}

const TimedWaitCase timedWaits[] = {
    {"mutex held by another thread", krCreateMutex, takeMutex, krWaitForMutex, krCloseMutex},
    {"event not signalled", krCreateEvent, nothing, krWaitForEvent, krCloseEvent},
    {"semaphore at zero", newEmptySemaphore, nothing, krWaitForSemaphore, krCloseSemaphore},
};

TEST(TimedWaits, EndAfterTheirTimeoutAndNotBefore) {
    for (const auto& example : timedWaits) {
        SCOPED_TRACE(example.name);
        HANDLE handle = example.create();
        example.block(handle);
        // A separate thread is needed for the mutex row: the test thread owns that mutex, and its
        // own wait would succeed.
        std::async(std::launch::async, [&] {
            auto start = SteadyClock::now();
            EXPECT_FALSE(example.wait(handle, 0));
            EXPECT_LT(millisecondsSince(start), 500);
            start = SteadyClock::now();
            EXPECT_FALSE(example.wait(handle, 120));
            const auto waited = millisecondsSince(start);
            // The 5 ms below the timeout allow for rounding, and the wide upper limits for a
            // loaded machine.
            EXPECT_GE(waited, 115);
            EXPECT_LT(waited, 2000);
        }).get();
        // Only the mutex was taken by block, and the test thread is its owner. The close function
        // tells which row this is.
        if (example.close == krCloseMutex)
            krReleaseMutex(handle);
        EXPECT_TRUE(example.close(handle));
    }
}

TEST(TimedWaits, AWaitWithoutLimitEndsWhenTheObjectComes) {
    HANDLE event = krCreateEvent();
    auto waiter = std::async(std::launch::async, [event] { return krWaitForEvent(event, -1); });
    // Lets the waiter block first, which is the case meant here. A signal that came earlier would
    // be kept, so the wait would still succeed.
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(krSignalEvent(event));
    EXPECT_TRUE(waiter.get());
    krCloseEvent(event);
}

TEST(Event, ResetsItselfAfterReleasingOneWaiter) {
    HANDLE event = krCreateEvent();
    EXPECT_FALSE(krWaitForEvent(event, 0));
    EXPECT_TRUE(krSignalEvent(event));
    // An event remembers that it was signalled, not how often, so the two signals release one wait
    // only.
    EXPECT_TRUE(krSignalEvent(event)); // a second signal before a wait is the same signal
    EXPECT_TRUE(krWaitForEvent(event, 0));
    EXPECT_FALSE(krWaitForEvent(event, 0));
    EXPECT_TRUE(krCloseEvent(event));
}

TEST(Semaphore, CountsUpToItsMaximum) {
    HANDLE semaphore = krCreateSemaphore(1, 2);
    ASSERT_NE(semaphore, nullptr);
    // The return value is the count before the call: 1 here, which becomes 2. At the maximum the
    // call returns -1 and leaves the count at 2, so exactly two waits succeed and the later
    // increment returns 0.
    EXPECT_EQ(krIncrementSemaphore(semaphore), 1);
    EXPECT_EQ(krIncrementSemaphore(semaphore), -1);
    EXPECT_TRUE(krWaitForSemaphore(semaphore, 0));
    EXPECT_TRUE(krWaitForSemaphore(semaphore, 0));
    EXPECT_FALSE(krWaitForSemaphore(semaphore, 0));
    EXPECT_EQ(krIncrementSemaphore(semaphore), 0);
    EXPECT_TRUE(krCloseSemaphore(semaphore));
}

TEST(Semaphore, ImpossibleCountsGiveNoHandle) {
    // Each line breaks one rule: the maximum must be above zero, the start must not be negative,
    // and the start must not exceed the maximum.
    EXPECT_EQ(krCreateSemaphore(0, 0), nullptr);
    EXPECT_EQ(krCreateSemaphore(-1, 3), nullptr);
    EXPECT_EQ(krCreateSemaphore(4, 3), nullptr);
}

TEST(Handles, ClosedMadeUpOrForeignHandlesAreRefused) {
    HANDLE mutex = krCreateMutex();
    HANDLE event = krCreateEvent();
    HANDLE semaphore = krCreateSemaphore(1, 1);
    // A live handle of the wrong kind is refused like an unknown one. The functions returning a
    // count report this with -1, the others with false.
    EXPECT_FALSE(krWaitForEvent(mutex, 0));
    EXPECT_FALSE(krWaitForMutex(event, 0));
    EXPECT_FALSE(krCloseSemaphore(event));
    EXPECT_EQ(krIncrementSemaphore(mutex), -1);
    EXPECT_FALSE(krWaitForMutex(nullptr, 0));
    EXPECT_FALSE(krWaitForMutex(reinterpret_cast<HANDLE>(0x12345), 0));

    // The closes succeed, so the refused calls above have left the three objects as they were.
    EXPECT_TRUE(krCloseMutex(mutex));
    EXPECT_TRUE(krCloseEvent(event));
    EXPECT_TRUE(krCloseSemaphore(semaphore));
    // No handle is created after the closes, so the old values cannot have come to stand for new
    // objects.
    EXPECT_FALSE(krCloseMutex(mutex));
    EXPECT_FALSE(krWaitForMutex(mutex, 0));
    EXPECT_FALSE(krReleaseMutex(mutex));
    EXPECT_FALSE(krSignalEvent(event));
    EXPECT_FALSE(krWaitForEvent(event, 0));
    EXPECT_FALSE(krWaitForSemaphore(semaphore, 0));
}

TEST(Sleep, LastsItsTime) {
    const auto start = SteadyClock::now();
    krSleep(40);
    const auto slept = millisecondsSince(start);
    // No margin here: a sleep may last longer than asked but must not end early.
    EXPECT_GE(slept, 40);
    EXPECT_LT(slept, 2000);
}

} // namespace
