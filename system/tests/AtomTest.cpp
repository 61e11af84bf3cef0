// Tests of the id generator, the status atom, the locker and the process-wide unique ids.
#include <krSystem/IEnumAtom.h>
#include <krSystem/ILocker.h>
#include <krSystem/ILongAtom.h>

#include "ThreadTestSupport.h"

#include <testkit/ProgramRun.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace systemtests;

TEST(IdGenerator, CountsFromOneAndAgainAfterReset) {
    std::unique_ptr<ILongAtom> ids(krNewIDGenerator());
    EXPECT_EQ(ids->increment(), 1);
    EXPECT_EQ(ids->increment(), 2);
    EXPECT_EQ(ids->increment(), 3);
    ids->reset();
    EXPECT_EQ(ids->increment(), 1);
}

// The set drops duplicates, so 6 threads of 500 draws must leave 3000 entries. Together with a
// smallest value of 1 and a largest of 3000, that proves each number from 1 to 3000 was given out
// once, with no gap.
TEST(IdGenerator, HandsOutUniqueValuesToConcurrentThreads) {
    std::unique_ptr<ILongAtom> ids(krNewIDGenerator());
    constexpr int threads = 6, each = 500;
    std::vector<std::future<std::vector<int32_t>>> drawn;
    for (int t = 0; t < threads; ++t)
        drawn.push_back(std::async(std::launch::async, [&] {
            std::vector<int32_t> values;
            for (int i = 0; i < each; ++i)
                values.push_back(ids->increment());
            return values;
        }));
    std::set<int32_t> all;
    for (auto& values : drawn)
        for (int32_t value : values.get())
            all.insert(value);
    EXPECT_EQ(all.size(), size_t(threads * each));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), threads * each);
}

// The counter belongs to the whole process and other tests here draw from it too, so only a
// freshly started helper can show the first values.
TEST(UniqueIds, StartAtOneInEachProcess) {
    const auto run = testkit::runProgram(testkit::buildPath("tests/systemHelper"), {"ids"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1 2 3\n");
}

// The first draw sets the base, since earlier tests may have moved the counter. Threads finish in
// any order, hence the sort: with a base of 4 the eight values must be 5 to 12.
TEST(UniqueIds, GrowByOneAcrossThreads) {
    const int32_t first = krNextUniqueID();
    std::vector<std::future<int32_t>> drawn;
    for (int t = 0; t < 8; ++t)
        drawn.push_back(std::async(std::launch::async, krNextUniqueID));
    std::vector<int32_t> values;
    for (auto& value : drawn)
        values.push_back(value.get());
    std::sort(values.begin(), values.end());
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(values[t], first + 1 + t);
}

TEST(StatusAtom, SetsGetsAndAdds) {
    std::unique_ptr<IEnumAtom> status(krNewAtomicStatus());
    EXPECT_EQ(status->get(), 0);
    status->set(5);
    EXPECT_EQ(status->add(-7), -2);
    EXPECT_EQ(status->get(), -2);
    std::vector<std::future<void>> adders;
    for (int t = 0; t < 4; ++t)
        adders.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < 250; ++i)
                status->add(1);
        }));
    for (auto& adder : adders)
        adder.get();
    // The atom stood at -2 and 4 threads added 1 for 250 rounds each, so -2 + 1000 = 998; a lost
    // update would leave less.
    EXPECT_EQ(status->get(), 998);
}

TEST(Locker, IsRecursiveForItsHolderAndTimesOutForOthers) {
    std::unique_ptr<ILocker> locker(krNewLocker());
    ASSERT_TRUE(locker->lock(-1));
    ASSERT_TRUE(locker->lock(0));
    const auto start = SteadyClock::now();
    // The attempt needs its own thread, because the holder would simply lock once more. The bound
    // of 45 leaves some slack for a 50 ms wait.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return locker->lock(50); }).get());
    EXPECT_GE(millisecondsSince(start), 45);
    locker->unlock();
    locker->unlock();
    // Two locks needed two unlocks before another thread can get in, even with no wait. The worker
    // unlocks on its own thread, where it took the lock.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool locked = locker->lock(0);
                    locker->unlock();
                    return locked;
                }).get());
}

} // namespace
