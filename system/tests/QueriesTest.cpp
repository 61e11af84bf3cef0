// Tests of the process and thread queries and of the library's identification.
#include <krSystem/SystemInfo.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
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

TEST(Identification, IsTheLibrarysOwn) {
    const char* build = krBuildId();
    ASSERT_EQ(std::strlen(build), 8u);
    for (const char* c = build; *c; ++c)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(*c)));
    EXPECT_STREQ(krLibVersion(), "3.02.0");
    krExplore();
}

} // namespace
