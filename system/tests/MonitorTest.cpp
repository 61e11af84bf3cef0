// Tests of the thread monitor: its status text, its count and stopAll.
#include <krSystem/IThreadMonitor.h>
#include <krSystem/Synchronisation.h>
#include <krSystem/Threads.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace monitored {

// The monitor names the class as the platform's type information does.
class ReportedThread : public systemtests::LambdaThread {
public:
    using LambdaThread::LambdaThread;
};

} // namespace monitored

namespace {

using namespace systemtests;

std::unique_ptr<IThreadMonitor> newMonitor() {
    return std::unique_ptr<IThreadMonitor>(krNewThreadMonitor());
}

TEST(Monitor, PrintsEveryEntryInIdOrderWithStateAndClassName) {
    // Ids far above any real thread id keep the lines of this test apart and in a known order.
    FixedThread starting(2000000001u, START_REQUESTED), suspended(2000000000u, SUSPENDED);
    // Registered with the higher id first, so the ascending order expected below must come from
    // the monitor and not from the order of registration.
    krRegisterThread(&starting);
    krRegisterThread(&suspended);
    monitored::ReportedThread running([](LambdaThread& self) {
        while (self.alive())
            krSleep(2);
    });
    ASSERT_TRUE(running.start(false));
    const uint32_t runningId = running.id();

    std::ostringstream out;
    newMonitor()->print(&out);
    // Both objects live on the stack and are registered by address, so they are released before
    // any check can end the test early.
    krReleaseThread(&starting);
    krReleaseThread(&suspended);
    running.stop(5000);

    const std::string text = out.str();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("*** ******** CURRENT THREAD STATUS********* ***\n", 0), 0u);
    const std::string runningLine =
        "\nID: " + std::to_string(runningId) + "\tStatus: RUNNING\tKind: monitored::ReportedThread\n";
    EXPECT_NE(text.find(runningLine), std::string::npos) << text;
    // These lines must close the output, as no other thread is expected to have a higher id. A
    // thread in the state START_REQUESTED is shown as UNKNOWN.
    const std::string fixedLines = "ID: 2000000000\tStatus: SUSPENDED\tKind: systemtests::FixedThread\n"
                                   "ID: 2000000001\tStatus: UNKNOWN\tKind: systemtests::FixedThread\n"
                                   "*** *************************************** ***\n";
    // Without this the subtraction below could wrap around, and substr would throw instead of the
    // test failing plainly.
    ASSERT_GE(text.size(), fixedLines.size());
    EXPECT_EQ(text.substr(text.size() - fixedLines.size()), fixedLines) << text;
    newMonitor()->print(nullptr);
}

TEST(Monitor, StopAllAsksEveryThreadAndWaitsForThemTogether) {
    const auto monitor = newMonitor();
    // Threads left by other tests count too, so the test compares with this number and not with 0.
    const size_t before = monitor->threadCount();
    std::vector<std::unique_ptr<LambdaThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<LambdaThread>([](LambdaThread& self) {
            while (self.alive())
                krSleep(20);
        }));
        ASSERT_TRUE(threads.back()->start(false));
    }
    EXPECT_EQ(monitor->threadCount(), before + 4);
    const auto start = SteadyClock::now();
    monitor->stopAll();
    // Well under the roughly 3 s after which stopAll gives up, as the next test measures. The call
    // therefore returned because the threads ended.
    EXPECT_LT(millisecondsSince(start), 2500);
    for (const auto& thread : threads)
        EXPECT_EQ(thread->state(), ENDED);
    // Every thread was asked, those of other tests (event bus dispatchers) too.
    EXPECT_EQ(monitor->threadCount(), 0u);
}

TEST(Monitor, StopAllGivesUpOnAThreadThatIgnoresIt) {
    std::atomic<bool> release{false};
    LambdaThread stubborn([&](LambdaThread&) {
        // Looks only at the test's own flag and never at alive(), so a request to stop has no
        // effect.
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(stubborn.start(false));
    const auto start = SteadyClock::now();
    newMonitor()->stopAll();
    const auto waited = millisecondsSince(start);
    // The lower bound shows that stopAll really waited for the thread, the upper one that it does
    // not wait without end.
    EXPECT_GE(waited, 2900);
    EXPECT_LT(waited, 6000);
    // The thread was asked to stop and is still running, so it has not reached ENDED.
    EXPECT_EQ(stubborn.state(), STOPPING);
    // The thread can end only after this, and it must do so before the test returns, because its
    // function refers to this local flag.
    release = true;
    EXPECT_TRUE(stubborn.waitForEnd(5000));
}

} // namespace
