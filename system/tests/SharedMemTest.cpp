// Tests of the shared memory blocks and shared channels: the copies and the overflow header, create
// and open, the lock between threads and between processes, the channel's signals, the names, modes
// and owners of the objects behind them, and blocks whose holders died.
#include <krSystem/IProcess.h>
#include <krSystem/ISharedMem.h>
#include <krSystem/Synchronisation.h>

#include "ThreadTestSupport.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace systemtests;
using sys::ipc::ISharedChn;
using sys::ipc::ISharedMem;
using sys::ipc::SHARED_MEM_READ_ONLY;
using sys::ipc::SHARED_MEM_WRITABLE;

// The process id and the counter keep names apart between concurrent runs and within one run: the
// third call in process 812, made with "open", gives "krtest-open-812-3". objectsOfThisProcess
// searches for this prefix and for the id between dashes, so the two formats must change together.
std::string uniqueName(const char* what) {
    static std::atomic<int> counter{0};
    return std::string("krtest-") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Making the object maps nothing yet. The block appears with create() or open(), which is also
// where a bad name or size is refused. The caller owns the object, and destroying it gives up its
// hold on the block.
std::unique_ptr<ISharedMem> block(const std::string& name, size_t capacity,
                                  int32_t mode = SHARED_MEM_WRITABLE) {
    return std::unique_ptr<ISharedMem>(krNewSharedMem(name.c_str(), capacity, mode));
}

std::unique_ptr<ISharedChn> channel(const std::string& name, size_t capacity) {
    return std::unique_ptr<ISharedChn>(krNewSharedChn(name.c_str(), capacity, SHARED_MEM_WRITABLE));
}

// Where the system keeps a block's data object and its lock.
std::string dataObjectPath(const std::string& name) {
    // For user 1000 and the name "a" this is /dev/shm/krsystem-1000-a.mem. The effective user id
    // is part of the name, so equal block names of two users are different objects.
    return "/dev/shm/krsystem-" + std::to_string(geteuid()) + "-" + name + ".mem";
}
std::string syncObjectPath(const std::string& name) {
    return "/dev/shm/krsystem-" + std::to_string(geteuid()) + "-" + name + ".sync";
}

// True if either object is there, so a test that expects false requires both the data object and
// the lock to be gone.
bool objectsExist(const std::string& name) {
    struct stat info;
    return stat(dataObjectPath(name).c_str(), &info) == 0 || stat(syncObjectPath(name).c_str(), &info) == 0;
}

// The objects of this process's uniqueName blocks that are still there.
std::vector<std::string> objectsOfThisProcess() {
    const std::string prefix = "krsystem-" + std::to_string(geteuid()) + "-krtest-";
    const std::string pid = "-" + std::to_string(getpid()) + "-";
    std::vector<std::string> found;
    // A unique_ptr does not call its deleter on null, so a failed opendir skips the loop and gives
    // an empty list.
    std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir("/dev/shm"), closedir);
    while (directory) {
        const dirent* entry = readdir(directory.get());
        if (!entry)
            break;
        const std::string file = entry->d_name;
        // rfind with position 0 tests for a leading prefix. The dashes around the process id keep
        // process 12 from claiming the objects of process 123.
        if (file.rfind(prefix, 0) == 0 && file.find(pid) != std::string::npos)
            found.push_back(file);
    }
    return found;
}

// Every test leaves /dev/shm as it found it, also when a process that used a block was killed.
class LeavesNoObjects : public ::testing::Test {
protected:
    // The locals of a test body are destroyed before TearDown, so its blocks have been let go by
    // now. Comparing with an empty list, not just a count, prints the names of the leftovers on
    // failure. A block whose name did not come from uniqueName is not noticed here.
    void TearDown() override { EXPECT_EQ(objectsOfThisProcess(), std::vector<std::string>{}); }
};
class SharedMem : public LeavesNoObjects {};
class SharedMemLock : public LeavesNoObjects {};
class SharedChannel : public LeavesNoObjects {};

// The helper program in one of its shm modes, running once it reported "held".
struct HelperHolder {
    // The helper leaves a file named "held" in its working directory, so each holder gets a fresh
    // directory, set before the start. An ASSERT cannot be used in a constructor. The outcome goes
    // into running instead, which the tests assert before they rely on the helper.
    HelperHolder(const char* mode, const std::string& name, size_t capacity) {
        const std::string helper = testkit::buildPath("tests/systemHelper");
        const std::string commandLine =
            std::string("h ") + mode + " " + name + " " + std::to_string(capacity);
        process.reset(krCreateProcess(helper.c_str(), commandLine.c_str()));
        process->setWorkingDirectory(directory.path().c_str());
        running =
            process->start() && eventually([&] { return testkit::fileExists(directory.file("held")); }, 10s);
    }
    // Kills the helper and waits for its end: on a loaded machine the kill's own wait may pass first.
    bool end() {
        process->kill();
        // False if the helper has not ended within ten seconds. Callers assert the result, because
        // what they check next holds only once the process is really dead.
        return process->wait(10'000);
    }
    // Declared before process and so destroyed after it: the directory outlasts the process object
    // that uses it.
    testkit::TempDir directory;
    std::unique_ptr<IProcess> process;
    bool running = false;
};

TEST_F(SharedMem, CopiesAtMostItsCapacityAndReportsTheOverflow) {
    const std::string name = uniqueName("overflow");
    auto writer = block(name, 4);
    ASSERT_TRUE(writer->create());
    EXPECT_EQ(writer->overflowSize(), 0);
    // Ten bytes meet a capacity of 4: four are copied and returned, while the overflow size
    // becomes the full 10 asked for, not the 6 that were cut off.
    EXPECT_EQ(writer->write("0123456789", 10, 1000), 4u);
    EXPECT_EQ(writer->overflowSize(), 10);
    EXPECT_EQ(std::string(static_cast<char*>(writer->data()), 4), "0123");
    // A write that fits sets the overflow size back to 0, so it describes the last write alone.
    EXPECT_EQ(writer->write("abc", 3, 1000), 3u);
    EXPECT_EQ(writer->overflowSize(), 0);

    auto big = block(uniqueName("read"), 16);
    ASSERT_TRUE(big->create());
    big->write("xy", 2, 1000);
    char target[100];
    // The read is cut from 100 to the capacity of 16, not to the 2 bytes written before. The
    // reader has to know by itself how much of the result is meaningful.
    EXPECT_EQ(big->read(target, sizeof target, 1000), 16u);
    EXPECT_EQ(std::string(target, 2), "xy");
}

TEST_F(SharedMem, TheHeaderAndDataLieAsLaidOut) {
    const std::string name = uniqueName("layout");
    auto writer = block(name, 8);
    ASSERT_TRUE(writer->create());
    writer->write("abcdefghij", 10, 1000);
    // Read while writer still lives, as the object would go with it. The file is 8 bytes of header
    // and 8 of data. The header starts with 10, the size asked for, low byte first. The explicit
    // length 16 is needed because the literal contains zero bytes.
    const std::string bytes = testkit::readFile(dataObjectPath(name));
    EXPECT_EQ(bytes, std::string("\x0a\0\0\0\0\0\0\0abcdefgh", 16));
}

TEST_F(SharedMem, IsCreatedOnceAndOpenedByName) {
    const std::string name = uniqueName("open");
    auto creator = block(name, 32);
    // Opening never creates: without a block of that name it fails.
    EXPECT_FALSE(block(uniqueName("nobody"), 32)->open());
    EXPECT_FALSE(creator->isOpen());
    EXPECT_EQ(creator->data(), nullptr);
    // Before create or open there is no memory and no lock, so the write returns 0 at once.
    EXPECT_EQ(creator->write("a", 1, 0), 0u);
    ASSERT_TRUE(creator->create());
    // An object maps its block once. A second create or open is refused and leaves the first
    // mapping in place, as isOpen shows next.
    EXPECT_FALSE(creator->create());
    EXPECT_FALSE(creator->open());
    EXPECT_TRUE(creator->isOpen());
    EXPECT_STREQ(creator->name(), name.c_str());
    EXPECT_EQ(creator->capacity(), 32u);
    EXPECT_EQ(creator->mode(), SHARED_MEM_WRITABLE);

    // The 12 bytes are 11 characters and the terminating zero, which lets the opener and the
    // helper read the data as a C string.
    creator->write("shared text", 12, 1000);
    auto opener = block(name, 32);
    ASSERT_TRUE(opener->open());
    EXPECT_STREQ(static_cast<char*>(opener->data()), "shared text");
    // Another process must find the same bytes by name alone. Only the text and its newline, 12
    // characters, are compared; the rest of the output is left open.
    const auto run = testkit::runProgram(testkit::buildPath("tests/systemHelper"), {"shm-read", name, "32"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 12), "shared text\n");
    // A block larger than the one there does not fit it.
    EXPECT_FALSE(block(name, 4096 * 4)->open());
}

TEST_F(SharedMem, ABlockLivesUntilItsLastObjectGoes) {
    const std::string name = uniqueName("life");
    struct stat info;
    auto creator = block(name, 16);
    ASSERT_TRUE(creator->create());
    auto opener = block(name, 16);
    ASSERT_TRUE(opener->open());
    // The creating object sets the access: read and write for the owner, nothing for group and
    // others.
    ASSERT_EQ(stat(dataObjectPath(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
    // The creator has no special role. With it gone, the opener keeps the block alive and a third
    // object can still join. That temporary leaves again at once without taking the block along.
    creator.reset();
    EXPECT_TRUE(block(name, 16)->open());
    opener.reset();
    EXPECT_NE(stat(dataObjectPath(name).c_str(), &info), 0);
    EXPECT_FALSE(block(name, 16)->open());
}

TEST_F(SharedMem, ABlockGoesWithItsLastLiveHolder) {
    const std::string name = uniqueName("dead-opener");
    auto creator = block(name, 16);
    ASSERT_TRUE(creator->create());
    {
        HelperHolder opener("shm-hold", name, 16);
        ASSERT_TRUE(opener.running);
        // A killed process runs no destructors, so the helper could not give up its hold itself.
        ASSERT_TRUE(opener.end());
    }
    EXPECT_TRUE(objectsExist(name));
    // The creator is now the last live holder. Its release must not count the dead helper, or both
    // objects would stay behind.
    creator.reset();
    EXPECT_FALSE(objectsExist(name));
}

TEST_F(SharedMem, ABlockWhoseHoldersAllDiedCannotBeOpened) {
    const std::string name = uniqueName("dead-creator");
    {
        HelperHolder creator("shm-create", name, 16);
        ASSERT_TRUE(creator.running);
        ASSERT_TRUE(creator.end());
    }
    auto late = block(name, 16);
    // The refused open also clears away what the dead creator left, which the last check and
    // TearDown depend on.
    EXPECT_FALSE(late->open());
    EXPECT_EQ(late->data(), nullptr);
    EXPECT_FALSE(objectsExist(name));
}

TEST_F(SharedMem, CreateStartsAfreshWhereEveryHolderDied) {
    // The first capacity equals that of the dead block; the second, 16384 bytes, is larger, so the
    // old object cannot serve at its old size.
    for (const size_t capacity : {size_t{16}, size_t{4096 * 4}}) {
        SCOPED_TRACE(capacity);
        const std::string name = uniqueName("fresh");
        {
            // The dead creator wrote more than its capacity and died holding the lock.
            HelperHolder creator("shm-create", name, 16);
            ASSERT_TRUE(creator.running);
            ASSERT_TRUE(creator.end());
        }
        auto fresh = block(name, capacity);
        // Unlike open, create succeeds over a dead block. Neither its contents, nor its overflow
        // size, nor its lock may carry over: the calls below pass a timeout of 0 and would fail on
        // a lock still held or reported as abandoned.
        ASSERT_TRUE(fresh->create());
        EXPECT_EQ(fresh->overflowSize(), 0);
        // Filled with x, so that the zeros compared below can only come from the read.
        std::string content(capacity, 'x');
        EXPECT_EQ(fresh->read(content.data(), capacity, 0), capacity);
        EXPECT_EQ(content, std::string(capacity, '\0'));
        EXPECT_EQ(fresh->write("new", 3, 0), 3u);
        auto opener = block(name, capacity);
        ASSERT_TRUE(opener->open());
        // Comparing as a C string works because the byte after "new" is still zero in a fresh
        // block.
        EXPECT_STREQ(static_cast<char*>(opener->data()), "new");
    }
}

TEST_F(SharedMem, AReadOnlyBlockCannotBeOpenedForWriting) {
    const std::string name = uniqueName("readonly-creator");
    auto creator = block(name, 8, SHARED_MEM_READ_ONLY);
    ASSERT_TRUE(creator->create());
    EXPECT_EQ(creator->write("data", 4, 1000), 0u);
    // While the read-only block exists, a writable object can neither open it nor join it through
    // create.
    EXPECT_FALSE(block(name, 8, SHARED_MEM_WRITABLE)->open());
    EXPECT_FALSE(block(name, 8, SHARED_MEM_WRITABLE)->create());
    const auto run = testkit::runProgram(testkit::buildPath("tests/systemHelper"), {"shm-read", name, "8"});
    EXPECT_EQ(run.exitCode, 3) << run.err; // it opens for writing
    auto reader = block(name, 8, SHARED_MEM_READ_ONLY);
    ASSERT_TRUE(reader->open());
    EXPECT_EQ(reader->write("data", 4, 1000), 0u);
    // The first byte starts as x to show that the read really overwrites it. The block holds
    // zeros, since no write got through.
    char target[8] = {'x'};
    EXPECT_EQ(reader->read(target, 8, 1000), 8u);
    EXPECT_EQ(std::string(target, 8), std::string(8, '\0'));
}

TEST_F(SharedMem, ObjectsComingAndGoingAtOnceLeaveNothingBehind) {
    const std::string name = uniqueName("churn");
    std::atomic<int> failures{0};
    std::vector<std::future<void>> workers;
    for (int t = 0; t < 4; ++t)
        workers.push_back(std::async(std::launch::async, [&, t] {
            for (int round = 0; round < 100; ++round) {
                auto shared = block(name, 64);
                // Thread 0 opens in rounds 0, 3, 6 and thread 1 in rounds 2, 5, 8, so creating and
                // opening overlap in changing pairs.
                const bool opener = (t + round) % 3 == 0;
                // An open may find no block: every object of it may just have gone.
                if (!(opener ? shared->open() : shared->create())) {
                    // Only a failed create counts. It must succeed whether it finds no block, a
                    // living one to join or one that is just going away.
                    failures += opener ? 0 : 1;
                    continue;
                }
                if (shared->write("x", 1, 5000) != 1)
                    ++failures;
            }
        }));
    // Each round destroys its object, so once every worker has finished nobody holds the block and
    // both objects must be gone.
    for (auto& worker : workers)
        worker.get();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(objectsExist(name));
}

TEST_F(SharedMem, AReadOnlyBlockTakesNoWrites) {
    const std::string name = uniqueName("readonly");
    auto writer = block(name, 8);
    ASSERT_TRUE(writer->create());
    writer->write("data", 4, 1000);
    // The mode belongs to the object, not only to the block: a writable block can be opened
    // read-only, and then just this object refuses to write.
    auto reader = block(name, 8, SHARED_MEM_READ_ONLY);
    ASSERT_TRUE(reader->open());
    EXPECT_EQ(reader->write("xxxx", 4, 1000), 0u);
    char target[8] = {};
    EXPECT_EQ(reader->read(target, 4, 1000), 4u);
    EXPECT_EQ(std::string(target, 4), "data");
}

TEST_F(SharedMem, TakesEveryCapacityWhoseBlockStaysBelowFourGibibytes) {
    const std::string name = uniqueName("largest");
    // With the 8 bytes of header this makes 0xffffffff, the largest size that fits 32 bits. The
    // object's size is checked too, so that a cut-off size would show.
    auto largest = block(name, 0xfffffff7u);
    ASSERT_TRUE(largest->create());
    EXPECT_EQ(largest->capacity(), 0xfffffff7u);
    EXPECT_EQ(largest->write("end", 3, 1000), 3u);
    struct stat info;
    ASSERT_EQ(stat(dataObjectPath(name).c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), 0xffffffffu);
}

TEST_F(SharedMem, RefusesImpossibleSizesAndNames) {
    // One byte more: 0xfffffff8 + 8 is exactly 4 GiB.
    EXPECT_FALSE(block(uniqueName("huge"), 0xfffffff8u)->create());
    // Adding the header to the largest size_t wraps around to 7, so a check made after the
    // addition would let it pass.
    EXPECT_FALSE(block(uniqueName("wrap"), ~size_t{0})->create());
    EXPECT_FALSE(block("", 8)->create());
    // A null name still gives an object; the refusal comes from create.
    std::unique_ptr<ISharedMem> nameless(krNewSharedMem(nullptr, 8, SHARED_MEM_WRITABLE));
    ASSERT_NE(nameless, nullptr);
    EXPECT_FALSE(nameless->create());
    // A name with a slash is hashed, never a path.
    auto odd = block("../krtest/odd " + std::to_string(getpid()), 8);
    EXPECT_TRUE(odd->create());
    // The same odd name must lead to the same block each time. It opens because odd is still
    // alive.
    EXPECT_TRUE(block("../krtest/odd " + std::to_string(getpid()), 8)->open());
}

TEST_F(SharedMem, AnObjectOfAnotherUserIsNeverTakenForOurs) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make an object of another user";
    const std::string name = uniqueName("foreign");
    const std::string objectName = "/krsystem-0-" + name + ".mem";
    // O_EXCL makes sure that this very call made the object. Its 64 bytes are more than the 16 a
    // block of capacity 8 needs, so the refusals below come from the owner, not from the size.
    const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0);
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    close(fd);
    EXPECT_FALSE(block(name, 8)->create());
    EXPECT_FALSE(block(name, 8)->open());
    // The refused calls are not relied on to remove the object, so the test does it; otherwise
    // TearDown would find it.
    shm_unlink(objectName.c_str());
}

TEST_F(SharedMemLock, IsRecursiveForItsHolderAndTimesOutForOthers) {
    const std::string name = uniqueName("lock");
    auto creator = block(name, 8);
    EXPECT_FALSE(creator->lock(0)); // no lock before create
    ASSERT_TRUE(creator->create());
    ASSERT_TRUE(creator->lock(-1));
    EXPECT_EQ(creator->write("ab", 2, 0), 2u); // the holder may write while locked
    auto opener = block(name, 8);
    ASSERT_TRUE(opener->open());
    // The lock belongs to a thread, so the other side needs a thread of its own even within one
    // process. The get() keeps the creator holding the lock until that thread is done. The limit
    // of 75 for a wait of 80 leaves room for rounding.
    std::async(std::launch::async, [&] {
        const auto start = SteadyClock::now();
        EXPECT_EQ(opener->write("cd", 2, 80), 0u);
        EXPECT_GE(millisecondsSince(start), 75);
        EXPECT_FALSE(opener->unlock());
    }).get();
    EXPECT_TRUE(creator->unlock());
    // One lock, one unlock: the write made while locked took and gave back its own turn, so
    // nothing is left to release.
    EXPECT_FALSE(creator->unlock());
    EXPECT_EQ(std::async(std::launch::async, [&] { return opener->write("cd", 2, 1000); }).get(), 2u);
}

TEST_F(SharedMemLock, HeldByAnotherProcessBlocksUntilThatProcessDies) {
    const std::string name = uniqueName("process");
    auto creator = block(name, 8);
    ASSERT_TRUE(creator->create());
    testkit::TempDir directory;
    const std::string helper = testkit::buildPath("tests/systemHelper");
    std::unique_ptr<IProcess> holder(krCreateProcess(helper.c_str(), ("h shm-hold " + name + " 8").c_str()));
    holder->setWorkingDirectory(directory.path().c_str());
    ASSERT_TRUE(holder->start());
    ASSERT_TRUE(eventually([&] { return testkit::fileExists(directory.file("held")); }, 10s));
    // A timeout of 0 tries once and 50 waits a while; both return 0 bytes as long as the helper
    // lives.
    EXPECT_EQ(creator->write("a", 1, 0), 0u);
    EXPECT_EQ(creator->write("a", 1, 50), 0u);
    holder->kill();
    // The dead holder's lock is abandoned: freed and reported as a failed wait once.
    EXPECT_EQ(creator->write("a", 1, 5000), 0u);
    // The failed write before this one has cleared the abandoned state, so the lock is free
    // without any wait.
    EXPECT_EQ(creator->write("a", 1, 0), 1u);
}

TEST_F(SharedMemLock, HoldsOffTheSuspensionOfItsRegisteredHolder) {
    const std::string name = uniqueName("guard");
    auto shared = block(name, 8);
    ASSERT_TRUE(shared->create());
    std::atomic<int> step{0};
    // The loops also watch alive(), so the thread can end even if step never reaches 2.
    LambdaThread holder([&](LambdaThread& self) {
        shared->lock(-1);
        step = 1;
        while (step < 2 && self.alive())
            krSleep(1);
        shared->unlock();
        while (self.alive())
            krSleep(1);
    });
    ASSERT_TRUE(holder.start(false));
    ASSERT_TRUE(eventually([&] { return step == 1; }));
    // The thread holds the block's lock, so the request stays pending when the 50 ms are over. It
    // takes effect after step 2 lets the thread unlock.
    EXPECT_EQ(holder.suspend(50), SUSPENDING);
    step = 2;
    EXPECT_TRUE(eventually([&] { return holder.state() == SUSPENDED; }));
    holder.resume();
}

TEST_F(SharedChannel, EachSideIsToldOfTheOthersWrites) {
    const std::string name = uniqueName("channel");
    auto creator = channel(name, 64);
    ASSERT_TRUE(creator->create());
    auto opener = channel(name, 64);
    ASSERT_TRUE(opener->open());
    EXPECT_FALSE(opener->waitForData(0));
    EXPECT_EQ(creator->write("ping", 4, 1000), 4u);
    EXPECT_TRUE(opener->waitForData(1000));
    EXPECT_FALSE(opener->waitForData(0));  // one signal, one wake
    EXPECT_FALSE(creator->waitForData(0)); // its own write is not news to it
    EXPECT_EQ(opener->write("pong", 4, 1000), 4u);
    EXPECT_TRUE(creator->waitForData(1000));

    // An empty write returns 0 and raises no signal, so the opener's wait below runs its full
    // time.
    EXPECT_EQ(creator->write("", 0, 1000), 0u);
    const auto start = SteadyClock::now();
    EXPECT_FALSE(opener->waitForData(60));
    EXPECT_GE(millisecondsSince(start), 55);
    // A channel that was neither created nor opened has nothing to wait for and reports false.
    EXPECT_FALSE(channel(uniqueName("unmapped"), 8)->waitForData(0));
}

TEST_F(SharedChannel, AWaiterWakesWhenTheWriteComes) {
    const std::string name = uniqueName("wake");
    auto creator = channel(name, 8);
    ASSERT_TRUE(creator->create());
    auto opener = channel(name, 8);
    ASSERT_TRUE(opener->open());
    auto waiting = std::async(std::launch::async, [&] { return creator->waitForData(-1); });
    // Gives the waiter time to block first. If it is late, the signal is kept for it, so the
    // result does not depend on the timing.
    std::this_thread::sleep_for(20ms);
    opener->write("x", 1, 1000);
    EXPECT_TRUE(waiting.get());
}

} // namespace
