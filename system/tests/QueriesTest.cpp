// Tests of the process and thread queries and of the library's identification.
#include <krSystem/IProcess.h>
#include <krSystem/SystemInfo.h>

#include "ThreadTestSupport.h"

#include <testkit/ProgramRun.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace systemtests;

TEST(Queries, SeeThisProcessAndItsThreads) {
    EXPECT_EQ(krGetCurrentProcessId(), static_cast<uint32_t>(getpid()));
    EXPECT_TRUE(krIsProcessRunning(krGetCurrentProcessId()));
    const auto self = static_cast<uint32_t>(gettid());
    EXPECT_TRUE(krIsThreadRunning(self));
    EXPECT_TRUE(krIsThreadInProcessRunning(krGetCurrentProcessId(), self));
    EXPECT_FALSE(krIsProcessRunning(0));
    EXPECT_FALSE(krIsThreadRunning(0));
}

TEST(Queries, AThreadOfAnotherProcessIsNotInThisOne) {
    // The parent runs and is not this process, so its threads are not threads of this one.
    const auto parent = static_cast<uint32_t>(getppid());
    EXPECT_TRUE(krIsThreadRunning(parent));
    EXPECT_FALSE(krIsThreadInProcessRunning(krGetCurrentProcessId(), parent));
}

TEST(Queries, AnEndedThreadOrProcessIsNotRunning) {
    std::atomic<uint32_t> tid{0};
    std::thread([&] { tid = static_cast<uint32_t>(gettid()); }).join();
    EXPECT_TRUE(eventually([&] { return !krIsThreadRunning(tid); }));

    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Ended but not reaped yet: a zombie is not running.
    EXPECT_TRUE(eventually([&] { return !krIsProcessRunning(static_cast<uint32_t>(child)); }));
    EXPECT_FALSE(krIsThreadInProcessRunning(static_cast<uint32_t>(child), static_cast<uint32_t>(child)));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(krIsProcessRunning(static_cast<uint32_t>(child)));
}

TEST(Queries, AProcessRunsWhileAnyOfItsThreadsRuns) {
    const std::string helper = testkit::buildPath("tests/systemHelper");
    std::unique_ptr<IProcess> process(krCreateProcess(helper.c_str(), "h leader-exits"));
    ASSERT_TRUE(process->start());
    const uint32_t pid = process->processId();
    // The main thread is a zombie by now, its second thread sleeps.
    ASSERT_TRUE(eventually([&] { return !krIsThreadRunning(pid); }));
    EXPECT_TRUE(krIsProcessRunning(pid));
    EXPECT_FALSE(krIsThreadInProcessRunning(pid, pid));
    process->kill();
    EXPECT_FALSE(krIsProcessRunning(pid));
}

TEST(Identification, IsTheLibrarysOwn) {
    const char* build = krBuildId();
    ASSERT_EQ(std::strlen(build), 8u);
    for (const char* c = build; *c; ++c)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(*c)));
    EXPECT_STREQ(krLibVersion(), "3.02.0");
    krExplore();
}

} // namespace
