// Many registered threads take and release shared library mutexes (nested, recursive) while another
// thread suspends, resumes and finally kills them at random. Nothing may deadlock, and a thread seen
// SUSPENDED must hold no mutex: all of them can be taken while it stays parked.
#include <krSystem/Synchronisation.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace systemtests;

constexpr int workerCount = 8;
constexpr int mutexCount = 3;
constexpr int controllerSteps = 300;

class Worker {
public:
    Worker(const std::array<HANDLE, mutexCount>& mutexes, unsigned seed)
        : mutexes_(mutexes), thread_([this, seed](LambdaThread& self) { work(self, seed); }) {}
    LambdaThread& thread() { return thread_; }
    long rounds() const { return rounds_; }

private:
    void work(LambdaThread& self, unsigned seed) {
        std::minstd_rand random(seed);
        while (self.alive()) {
            // Ascending order between workers; the first one is taken twice to exercise recursion.
            const int first = static_cast<int>(random() % mutexCount);
            const int last = first + static_cast<int>(random() % (mutexCount - first));
            for (int m = first; m <= last; ++m)
                krWaitForMutex(mutexes_[m], -1);
            krWaitForMutex(mutexes_[first], 50);
            if (random() % 4 == 0)
                krSleep(0);
            krReleaseMutex(mutexes_[first]);
            for (int m = last; m >= first; --m)
                krReleaseMutex(mutexes_[m]);
            if (random() % 8 == 0)
                krSleep(1);
            ++rounds_;
        }
    }

    const std::array<HANDLE, mutexCount>& mutexes_;
    std::atomic<long> rounds_{0};
    LambdaThread thread_;
};

TEST(SuspensionStress, RandomSuspendResumeAndLockingNeverDeadlocks) {
    std::array<HANDLE, mutexCount> mutexes{};
    for (auto& mutex : mutexes)
        mutex = krCreateMutex();
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < workerCount; ++w) {
        workers.push_back(std::make_unique<Worker>(mutexes, 1234u + w));
        ASSERT_TRUE(workers.back()->thread().start(false));
    }

    const auto start = SteadyClock::now();
    std::minstd_rand random(99);
    int suspendedSeen = 0;
    for (int step = 0; step < controllerSteps; ++step) {
        LambdaThread& target = workers[random() % workerCount]->thread();
        switch (random() % 3) {
        case 0:
        case 1:
            if (target.suspend(static_cast<int32_t>(random() % 20)) == SUSPENDED) {
                ++suspendedSeen;
                // The controller is not registered: it takes no guard and cannot be parked.
                for (HANDLE mutex : mutexes) {
                    ASSERT_TRUE(krWaitForMutex(mutex, 10000)) << "a suspended thread holds a mutex";
                    krReleaseMutex(mutex);
                }
                ASSERT_EQ(target.state(), SUSPENDED);
            }
            break;
        default:
            target.resume();
        }
    }
    for (auto& worker : workers)
        worker->thread().resume();
    for (auto& worker : workers)
        EXPECT_GT(worker->rounds(), 0);
    for (auto& worker : workers)
        EXPECT_EQ(worker->thread().kill(10000), ENDED);
    EXPECT_GT(suspendedSeen, 0);
    EXPECT_LT(millisecondsSince(start), 30000);
    for (HANDLE mutex : mutexes)
        krCloseMutex(mutex);
}

} // namespace
