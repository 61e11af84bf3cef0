// Tests of KrThread's life: start and registration, ending, stop, kill, terminate, waitForEnd, and the
// registry functions seen from registered and unregistered threads.
#include <krSystem/IThreadMonitor.h>
#include <krSystem/Synchronisation.h>
#include <krSystem/Threads.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace systemtests;

// Makes a new monitor for each count and frees it on return. The tests compare the result with a
// count taken just before, not with a fixed number, so entries that exist already do not matter.
size_t registeredThreads() {
    std::unique_ptr<IThreadMonitor> monitor(krNewThreadMonitor());
    return monitor->threadCount();
}

// Loops until asked to end, sleeping at a suspension point.
void idle(LambdaThread& self) {
    // alive() also holds in SUSPENDING and SUSPENDED, so a suspension does not end the loop;
    // STOPPING does.
    while (self.alive())
        krSleep(2);
}

TEST(Thread, RunsRegisteredUnderItsOsIdAndEndsWithIdZero) {
    std::atomic<IThread*> current{nullptr};
    std::atomic<uint32_t> seenId{0}, osId{0}, reportedId{0};
    std::atomic<int32_t> stateInside{-1};
    // The body copies what it sees into atomics because the id and RUNNING state are gone once it
    // ends. They are declared before the thread, whose destructor waits, so they outlive the body.
    LambdaThread thread([&](LambdaThread& self) {
        current = krGetCurrentThread();
        seenId = self.id();
        osId = static_cast<uint32_t>(gettid());
        reportedId = krGetCurrentThreadId();
        stateInside = self.state();
    });
    EXPECT_EQ(thread.state(), CREATED);
    EXPECT_EQ(thread.id(), 0u);
    // With true, start returns after the body has ended, so the checks below need no wait.
    ASSERT_TRUE(thread.start(true));
    EXPECT_EQ(current.load(), static_cast<IThread*>(&thread));
    EXPECT_EQ(seenId.load(), osId.load());
    EXPECT_EQ(reportedId.load(), osId.load());
    EXPECT_EQ(stateInside.load(), RUNNING);
    EXPECT_EQ(thread.state(), ENDED);
    EXPECT_EQ(thread.id(), 0u);
    EXPECT_TRUE(thread.waitForEnd(0));
}

TEST(Thread, StartReturnsOnceTheThreadIsRegisteredAndRunning) {
    LambdaThread thread(idle);
    // Counted after construction, so the one extra entry below comes from start alone.
    const size_t before = registeredThreads();
    ASSERT_TRUE(thread.start(false));
    EXPECT_EQ(thread.state(), RUNNING);
    EXPECT_NE(thread.id(), 0u);
    EXPECT_EQ(registeredThreads(), before + 1);
    EXPECT_FALSE(thread.start(false));
    EXPECT_EQ(thread.state(), RUNNING);
    EXPECT_EQ(thread.stop(5000), ENDED);
    EXPECT_EQ(registeredThreads(), before);
}

TEST(Thread, ASecondStartLeavesItToBeKilledLater) {
    LambdaThread thread(idle);
    ASSERT_TRUE(thread.start(false));
    // Each async call runs on another thread and get() waits for it, so the refused start and the
    // kill come from threads other than the starter.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return thread.start(false); }).get());
    EXPECT_EQ(std::async(std::launch::async, [&] { return thread.kill(5000); }).get(), ENDED);
}

TEST(Thread, WaitForEndOfANeverStartedThreadIsFalse) {
    LambdaThread thread(idle);
    // The destructor calls waitForEnd(-1) even on a CREATED thread, so this case has to return
    // rather than wait for a start.
    EXPECT_FALSE(thread.waitForEnd(0));
    EXPECT_FALSE(thread.waitForEnd(20));
    EXPECT_FALSE(thread.terminate());
    EXPECT_EQ(thread.kill(0), CREATED);
    EXPECT_EQ(thread.stop(0), CREATED);
    EXPECT_EQ(thread.suspend(0), CREATED);
    EXPECT_EQ(thread.resume(), CREATED);
}

TEST(Thread, WaitForEndTimesOutWhileItRuns) {
    LambdaThread thread(idle);
    ASSERT_TRUE(thread.start(false));
    const auto start = SteadyClock::now();
    EXPECT_FALSE(thread.waitForEnd(60));
    // 5 ms below the timeout, as millisecondsSince cuts off fractions.
    EXPECT_GE(millisecondsSince(start), 55);
    thread.stop(5000);
    EXPECT_TRUE(thread.waitForEnd(0));
}

TEST(Thread, StopOfAThreadThatIgnoresItStaysStopping) {
    std::atomic<bool> release{false};
    // The body never checks alive(), so a stop request cannot end it; only the flag does.
    LambdaThread thread([&](LambdaThread&) {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(thread.start(false));
    EXPECT_EQ(thread.stop(30), STOPPING);
    EXPECT_EQ(thread.stop(0), STOPPING); // only from RUNNING
    release = true;
    EXPECT_TRUE(thread.waitForEnd(5000));
    EXPECT_EQ(thread.state(), ENDED);
}

TEST(Thread, KillAndTerminateEndItKeepingItsIdAndDroppingItsEntry) {
    for (const bool useKill : {true, false}) {
        SCOPED_TRACE(useKill ? "kill" : "terminate");
        LambdaThread thread(idle);
        const size_t before = registeredThreads();
        ASSERT_TRUE(thread.start(false));
        // Read while the thread runs, for the comparison after its end. A body that returns by
        // itself leaves id 0 instead.
        const uint32_t id = thread.id();
        if (useKill)
            EXPECT_EQ(thread.kill(1000), ENDED);
        else
            EXPECT_TRUE(thread.terminate());
        EXPECT_EQ(thread.state(), ENDED);
        EXPECT_EQ(thread.id(), id);
        EXPECT_EQ(registeredThreads(), before);
        EXPECT_TRUE(thread.waitForEnd(0));
        EXPECT_FALSE(thread.terminate());
        EXPECT_EQ(thread.kill(0), ENDED);
    }
}

TEST(Thread, KillWaitsUntilTheThreadHoldsNoLibraryMutex) {
    HANDLE mutex = krCreateMutex();
    std::atomic<bool> holding{false}, release{false};
    LambdaThread thread([&](LambdaThread& self) {
        krWaitForMutex(mutex, -1);
        holding = true;
        // krSleep is a suspension point, so here the held mutex alone must keep the kill off.
        while (!release)
            krSleep(1);
        krReleaseMutex(mutex);
        // Keeps the thread running after the release, so that ENDED comes from the kill and not
        // from a body that returned.
        idle(self);
    });
    ASSERT_TRUE(thread.start(false));
    // Without this wait the kill could arrive before the mutex is taken and succeed at once.
    ASSERT_TRUE(eventually([&] { return holding.load(); }));
    const auto start = SteadyClock::now();
    // A kill that times out reports RUNNING and leaves the thread able to go on and be killed
    // later.
    EXPECT_EQ(thread.kill(80), RUNNING);
    EXPECT_GE(millisecondsSince(start), 75);
    release = true;
    EXPECT_EQ(thread.kill(5000), ENDED);
    krCloseMutex(mutex);
}

TEST(Thread, KillWakesASleepingThreadAtOnce) {
    LambdaThread thread([](LambdaThread&) { krSleep(60000); });
    ASSERT_TRUE(thread.start(false));
    const auto start = SteadyClock::now();
    EXPECT_EQ(thread.kill(1000), ENDED);
    EXPECT_LT(millisecondsSince(start), 5000);
}

TEST(Thread, ACallOnItselfDoesNotWaitForItsOwnEnd) {
    // The start values differ from the expected ones, so a body that never ran fails the checks.
    std::atomic<int32_t> stopped{-1}, killed{-1};
    std::atomic<bool> waited{true};
    LambdaThread stopper([&](LambdaThread& self) {
        // -1 sets no time limit, so waiting for its own end here would hang the test.
        stopped = self.stop(-1);
        waited = self.waitForEnd(-1);
    });
    ASSERT_TRUE(stopper.start(true));
    EXPECT_EQ(stopped.load(), STOPPING);
    EXPECT_FALSE(waited.load());

    // The assignment shows that kill returns to its caller when a thread kills itself.
    LambdaThread killer([&](LambdaThread& self) { killed = self.kill(-1); });
    ASSERT_TRUE(killer.start(true));
    EXPECT_EQ(killed.load(), ENDED);
}

TEST(Thread, AnExceptionOutOfRunEndsOnlyTheThread) {
    LambdaThread thread([](LambdaThread&) { throw std::runtime_error("out of run"); });
    // An exception leaving a plain std::thread would end the whole process; reaching the next line
    // shows that it was caught.
    ASSERT_TRUE(thread.start(true));
    EXPECT_EQ(thread.state(), ENDED);
}

// These flags are globals because the thread outlives its object and must not read members or
// captures.
std::atomic<bool> orphanRelease{false};
std::atomic<bool> orphanRunning{false};

// Its body touches nothing of the object, so the object may go while it runs.
struct OrphanedThread : KrThread {
    // Derives from KrThread directly, since LambdaThread's destructor would terminate the thread
    // and wait for it.
    void run() override {
        orphanRunning = true;
        while (!orphanRelease)
            std::this_thread::sleep_for(1ms);
        orphanRunning = false;
    }
    void setState(int32_t state) override { state_ = state; }
};

TEST(Thread, ADestroyedRunningThreadObjectDropsItsEntryAndIsNotTouchedAgain) {
    const size_t before = registeredThreads();
    auto thread = std::make_unique<OrphanedThread>();
    ASSERT_TRUE(thread->start(false));
    EXPECT_EQ(registeredThreads(), before + 1);
    // run() is virtual, so the object must live until the body has been entered.
    ASSERT_TRUE(eventually([] { return orphanRunning.load(); }));
    thread.reset();
    EXPECT_EQ(registeredThreads(), before);
    orphanRelease = true;
    // The flag falls only if the thread survived the deletion and left its loop normally.
    EXPECT_TRUE(eventually([] { return !orphanRunning; }));
}

TEST(Registry, UnregisteredThreadsSeeNoThreadAndTheirOsId) {
    std::async(std::launch::async, [] {
        EXPECT_EQ(krGetCurrentThread(), nullptr);
        EXPECT_EQ(krGetCurrentThreadId(), static_cast<uint32_t>(gettid()));
    }).get();
}

TEST(Registry, NullThreadsGiveZero) {
    EXPECT_EQ(krRegisterThread(nullptr), 0);
    EXPECT_EQ(krReleaseThread(nullptr), 0);
}

TEST(Registry, AnIdHoldsOneThreadAndOnlyItsOwnEntryIsRemoved) {
    const auto osId = static_cast<uint32_t>(gettid());
    // Both report the calling thread's id, so they compete for the entry that krGetCurrentThread
    // looks up here.
    FixedThread first(osId), second(osId);
    EXPECT_NE(krRegisterThread(&first), 0);
    EXPECT_NE(krRegisterThread(&second), 0);
    EXPECT_EQ(krGetCurrentThread(), &first);
    // Releasing the second also returns non-zero, though the entry belongs to the first and stays.
    EXPECT_NE(krReleaseThread(&second), 0);
    EXPECT_EQ(krGetCurrentThread(), &first);
    EXPECT_EQ(krGetCurrentThreadId(), osId);
    // The registry hands back the pointer it was given, so the entry must go before these local
    // objects do.
    EXPECT_NE(krReleaseThread(&first), 0);
    EXPECT_EQ(krGetCurrentThread(), nullptr);
}

} // namespace
