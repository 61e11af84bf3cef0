// Tests of the suspension guard: a registered thread is never suspended while it waits for or holds a
// library mutex; a suspension asked for meanwhile takes effect at its last release.
#include <krSystem/Synchronisation.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace systemtests;

// A registered thread that takes a mutex twice and releases it step by step on the test's word.
class SuspensionGuard : public ::testing::Test {
protected:
    void SetUp() override { mutex = krCreateMutex(); }
    void TearDown() override {
        // The thread goes first because its function uses the mutex, which must stay open until
        // the thread is gone.
        thread.reset();
        krCloseMutex(mutex);
    }

    // Test and thread take turns through step. The thread sets the odd values: 1 when it holds the
    // mutex twice, 3 after the first release, 5 after the last. The test sets 2 and 4 to allow
    // each release. The function returns once step is 1, so the mutex is then held.
    void startHolder() {
        thread = std::make_unique<LambdaThread>([this](LambdaThread& self) {
            krWaitForMutex(mutex, -1);
            krWaitForMutex(mutex, -1);
            step = 1;
            waitFor(2, self);
            krReleaseMutex(mutex);
            step = 3;
            waitFor(4, self);
            krReleaseMutex(mutex); // the last release: a pending suspension parks here
            step = 5;
            while (self.alive())
                krSleep(1);
        });
        ASSERT_TRUE(thread->start(false));
        ASSERT_TRUE(eventually([this] { return step == 1; }));
    }
    // Stops waiting as well when the thread is told to end. It then goes on to its releases and
    // does not leave the mutex held.
    void waitFor(int value, LambdaThread& self) {
        while (step < value && self.alive())
            krSleep(1);
    }
    // Gives the word and waits for the thread's answer, as in advanceTo(2, 3). It does not fit
    // where a suspension is due at the release, since the parked thread would not answer.
    void advanceTo(int value, int reached) {
        step = value;
        ASSERT_TRUE(eventually([&] { return step == reached; }));
    }

    HANDLE mutex = nullptr;
    std::atomic<int> step{0};
    std::unique_ptr<LambdaThread> thread;
};

TEST_F(SuspensionGuard, HolderIsSuspendingUntilItsLastReleaseThenSuspended) {
    startHolder();
    const auto start = SteadyClock::now();
    // The call waits out its 60 ms and then reports that the suspension is still pending; it is
    // not withdrawn.
    EXPECT_EQ(thread->suspend(60), SUSPENDING);
    EXPECT_GE(millisecondsSince(start), 55);
    // The mutex was taken twice, so the first release leaves one hold and the thread must run on.
    advanceTo(2, 3);
    EXPECT_EQ(thread->state(), SUSPENDING);
    // Set directly and not through advanceTo: the thread parks inside the last release and cannot
    // reach 5 before the resume.
    step = 4;
    ASSERT_TRUE(eventually([this] { return thread->state() == SUSPENDED; }));
    // Time for a thread that was not really stopped to move step on to 5.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(step.load(), 4) << "a suspended thread went on";
    // Parked at its last release, it holds the mutex no longer.
    EXPECT_TRUE(krWaitForMutex(mutex, 0));
    krReleaseMutex(mutex);
    EXPECT_EQ(thread->resume(), RUNNING);
    EXPECT_TRUE(eventually([this] { return step == 5; }));
    EXPECT_EQ(thread->state(), RUNNING);
}

TEST_F(SuspensionGuard, ResumeOfASuspendingThreadCancelsTheSuspension) {
    startHolder();
    // A timeout of 0 only places the request. The resume takes it back, so both releases below
    // must pass without parking.
    EXPECT_EQ(thread->suspend(0), SUSPENDING);
    EXPECT_EQ(thread->resume(), RUNNING);
    advanceTo(2, 3);
    advanceTo(4, 5);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(thread->state(), RUNNING);
}

TEST_F(SuspensionGuard, AFailedReleaseLeavesTheGuardAlone) {
    HANDLE other = krCreateMutex();
    thread = std::make_unique<LambdaThread>([&](LambdaThread& self) {
        krWaitForMutex(mutex, -1);
        // The failed release must not be counted. If it were, the suspension below would succeed
        // at once although mutex is still held.
        krReleaseMutex(other); // not held: must not drop the guard of mutex
        step = 1;
        waitFor(2, self);
        krReleaseMutex(mutex);
        while (self.alive())
            krSleep(1);
    });
    ASSERT_TRUE(thread->start(false));
    ASSERT_TRUE(eventually([this] { return step == 1; }));
    EXPECT_EQ(thread->suspend(60), SUSPENDING);
    step = 2;
    EXPECT_TRUE(eventually([this] { return thread->state() == SUSPENDED; }));
    thread->resume();
    // The thread still runs, but it used this handle only before step 1, so it can be closed here.
    krCloseMutex(other);
}

TEST_F(SuspensionGuard, ATimedOutWaitLeavesNoGuardBehind) {
    ASSERT_TRUE(krWaitForMutex(mutex, -1)); // held by the test thread
    thread = std::make_unique<LambdaThread>([&](LambdaThread& self) {
        // The step is set only if the wait fails. If the thread got the mutex, step would stay 0
        // and the test would stop at its check.
        if (!krWaitForMutex(mutex, 0))
            step = 1;
        while (self.alive())
            krSleep(1);
    });
    ASSERT_TRUE(thread->start(false));
    ASSERT_TRUE(eventually([this] { return step == 1; }));
    // With a guard left behind, the thread would never park in krSleep.
    EXPECT_EQ(thread->suspend(5000), SUSPENDED);
    EXPECT_EQ(thread->resume(), RUNNING);
    krReleaseMutex(mutex);
}

TEST_F(SuspensionGuard, AThreadWithoutMutexesParksInItsSleep) {
    thread = std::make_unique<LambdaThread>([](LambdaThread& self) {
        while (self.alive())
            krSleep(1000);
    });
    ASSERT_TRUE(thread->start(false));
    const auto start = SteadyClock::now();
    EXPECT_EQ(thread->suspend(5000), SUSPENDED);
    // The sleep lasts 1000 ms, so a suspension within 900 shows that the thread parks during the
    // sleep, not after it.
    EXPECT_LT(millisecondsSince(start), 900);
    // Suspensions are not counted: after two of them one resume is enough, and a further resume of
    // a running thread changes nothing.
    EXPECT_EQ(thread->suspend(0), SUSPENDED);
    EXPECT_EQ(thread->resume(), RUNNING);
    EXPECT_EQ(thread->resume(), RUNNING);
}

TEST_F(SuspensionGuard, AThreadCanSuspendItselfAndBeResumed) {
    thread = std::make_unique<LambdaThread>([this](LambdaThread& self) {
        step = 1;
        // The call returns only after the resume, with the new state RUNNING, which makes step 2.
        // Until then step stays 1, as the test checks.
        step = self.suspend(-1) == RUNNING ? 2 : -1;
        while (self.alive())
            krSleep(1);
    });
    ASSERT_TRUE(thread->start(false));
    ASSERT_TRUE(eventually([this] { return thread->state() == SUSPENDED; }));
    EXPECT_EQ(step.load(), 1);
    thread->resume();
    EXPECT_TRUE(eventually([this] { return step == 2; }));
}

TEST_F(SuspensionGuard, KillAndTerminateEndASuspendedThread) {
    // Both ways of ending must reach a parked thread without a resume first. The second round
    // replaces the ended thread of the first.
    for (const bool useKill : {true, false}) {
        thread = std::make_unique<LambdaThread>([](LambdaThread& self) {
            while (self.alive())
                krSleep(5);
        });
        ASSERT_TRUE(thread->start(false));
        ASSERT_EQ(thread->suspend(5000), SUSPENDED);
        if (useKill)
            EXPECT_EQ(thread->kill(1000), ENDED);
        else
            EXPECT_TRUE(thread->terminate());
        // A wait of 0 succeeds only if the thread had ended by the time the call returned.
        EXPECT_TRUE(thread->waitForEnd(0));
    }
}

TEST_F(SuspensionGuard, OnlyTheHolderOfASuspensionLockMayUnlockIt) {
    startHolder();
    EXPECT_FALSE(thread->unlockSuspension()); // held by the thread, not by the test
    EXPECT_FALSE(thread->lockSuspension(30));
    // Each held mutex also holds the suspension lock, so only after both releases can the test
    // take it.
    advanceTo(2, 3);
    advanceTo(4, 5);
    ASSERT_TRUE(thread->lockSuspension(1000));
    EXPECT_TRUE(thread->lockSuspension(0)); // counted for its holder
    EXPECT_TRUE(thread->unlockSuspension());
    EXPECT_TRUE(thread->unlockSuspension());
    // Two locks, two unlocks: the third finds the test no longer the holder.
    EXPECT_FALSE(thread->unlockSuspension());
}

} // namespace
