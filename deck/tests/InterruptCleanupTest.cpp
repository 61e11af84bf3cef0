// The clean-up on terminating signals: temporary files that are removed with their object and by a
// signal, never another run's file, a kept file that stays, watched directories removed when empty
// (the last made first), a signal the process ignores left ignored, and watching from several
// threads at once. The signals are raised in forked children, which end as the signal ends them.
#include <deck/InterruptCleanup.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using plm::drv::abq::SignalsHeld;
using plm::drv::abq::TemporaryFile;
using plm::drv::abq::WatchedDirectory;
using testkit::fileExists;
using testkit::listDirectory;
using testkit::TempDir;

std::unique_ptr<TemporaryFile> createFile(const std::string& path, TemporaryFile::Creation& outcome) {
    int error = 0;
    return TemporaryFile::create(path, outcome, error);
}

// The wait status of a child that runs the body, without a core file. A signal that the tests were
// started to ignore (a run in the background ignores SIGINT) gets its default action there.
template <class Body> int inChild(int signal, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            std::signal(signal, SIG_DFL);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(TemporaryFile, IsRemovedWithItsObject) {
    TempDir dir;
    TemporaryFile::Creation outcome{};
    auto file = createFile(dir.file("db"), outcome);
    ASSERT_TRUE(file);
    EXPECT_EQ(outcome, TemporaryFile::Creation::created);
    EXPECT_TRUE(fileExists(dir.file("db")));
    file.reset();
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{});
}

TEST(TemporaryFile, LeavesAFileOrLinkInTheWayAlone) {
    TempDir dir;
    testkit::writeFile(dir.file("other"), "another run's\n");
    ASSERT_EQ(::symlink("other", dir.file("link").c_str()), 0);
    TemporaryFile::Creation outcome{};
    EXPECT_FALSE(createFile(dir.file("other"), outcome));
    EXPECT_EQ(outcome, TemporaryFile::Creation::exists);
    EXPECT_FALSE(createFile(dir.file("link"), outcome));
    EXPECT_EQ(outcome, TemporaryFile::Creation::link);
    // Nor does a signal remove them.
    const int status = inChild(SIGTERM, [&] {
        TemporaryFile::Creation again{};
        createFile(dir.file("other"), again);
        ::raise(SIGTERM);
    });
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"link", "other"}));
    EXPECT_EQ(testkit::readFile(dir.file("other")), "another run's\n");
}

TEST(TemporaryFile, AKeptFileStays) {
    TempDir dir;
    int fd = -1, error = 0;
    auto file = TemporaryFile::createUnique(dir.file(".out.XXXXXX"), fd, error);
    ASSERT_TRUE(file) << error;
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(file->path().starts_with(dir.file(".out.")));
    EXPECT_EQ(file->path().find("XXXXXX"), std::string::npos);
    ::close(fd);
    ASSERT_EQ(::rename(file->path().c_str(), dir.file("out").c_str()), 0);
    file->keep();
    file.reset();
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"out"});
}

class SignalCleanup : public testing::TestWithParam<int> {};

// Two directories made one in the other, a file in each: all go, the inner directory first.
TEST_P(SignalCleanup, RemovesTheWatchedFilesAndDirectories) {
    const int signal = GetParam();
    TempDir dir;
    const int status = inChild(signal, [&] {
        std::vector<std::unique_ptr<WatchedDirectory>> made;
        std::vector<std::unique_ptr<TemporaryFile>> files;
        {
            const SignalsHeld held;
            for (const char* name : {"a", "a/b"}) {
                ::mkdir(dir.file(name).c_str(), 0755);
                made.push_back(std::make_unique<WatchedDirectory>(dir.file(name)));
            }
        }
        int fd = -1, error = 0;
        files.push_back(TemporaryFile::createUnique(dir.file("a/b/.t.XXXXXX"), fd, error));
        TemporaryFile::Creation outcome{};
        files.push_back(createFile(dir.file("a/db"), outcome));
        ::raise(signal);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCleanup, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE),
                         [](const auto& info) { return "SIG" + std::string(sigabbrev_np(info.param)); });

// What is no longer watched stays: a directory that is not empty, a file kept, a path unwatched.
TEST(SignalCleanup, LeavesWhatIsNoLongerWatched) {
    TempDir dir;
    ::mkdir(dir.file("full").c_str(), 0755);
    testkit::writeFile(dir.file("full/deck"), "kept\n");
    ::mkdir(dir.file("gone").c_str(), 0755);
    const int status = inChild(SIGTERM, [&] {
        const WatchedDirectory full(dir.file("full"));
        { const WatchedDirectory gone(dir.file("gone")); }
        TemporaryFile::Creation outcome{};
        auto kept = createFile(dir.file("kept"), outcome);
        kept->keep();
        ::raise(SIGTERM);
    });
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"full", "gone", "kept"}));
}

// A background job of a script ignores SIGINT: so does its clean-up, and the run goes on.
TEST(SignalCleanup, LeavesASignalIgnoredFromTheStartIgnored) {
    TempDir dir;
    const int status = inChild(SIGTERM, [&] {
        std::signal(SIGINT, SIG_IGN);
        TemporaryFile::Creation outcome{};
        auto file = createFile(dir.file("db"), outcome);
        ::raise(SIGINT);
        ::_exit(fileExists(dir.file("db")) ? 7 : 8);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// Threads that watch and drop files at once, some of one name: each file goes with its object.
TEST(TemporaryFile, CanBeWatchedFromSeveralThreads) {
    TempDir dir;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&dir, t] {
            for (int round = 0; round < 200; ++round) {
                int fd = -1, error = 0;
                auto unique = TemporaryFile::createUnique(dir.file(".u.XXXXXX"), fd, error);
                ::close(fd);
                const TemporaryFile named(dir.file("n" + std::to_string((t + round) % 3)));
                const WatchedDirectory directory(dir.file("d" + std::to_string(round % 2)));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{});
}

} // namespace
