// The programs when memory runs out: a preloaded shim makes the N-th operator new of each process
// throw std::bad_alloc, for a few N spread over start-up, the deck import and the steps of the plate
// example (the importer child fails at its own N-th). No run may abort, crash or leave its temporary
// database; each ends with one of its exit codes and says what failed.
#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

const std::string kShim = testkit::buildPath("tests/outOfMemoryShim.so");
const std::string kPlate = testkit::sourcePath("examples/plate/plate.bdk");

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Failing {
    long allocation;
    std::string log;
    testkit::RunResult result;
    bool leftDatabase = false;
};

Failing runWithFailingAllocation(const std::string& program, std::vector<std::string> args, long n) {
    testkit::TempDir dir;
    testkit::writeFile(dir.file("plate.bdk"), testkit::readFile(kPlate));
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    options.unsetEnv = {"BRIO_RTM_PATH"};
    options.setEnv = {{"LD_PRELOAD", kShim}, {"KR_FAIL_NEW_AT", std::to_string(n)}};
    options.timeoutSeconds = 60;
    Failing run{n, {}, testkit::runProgram(program, args, options)};
    if (testkit::fileExists(dir.file("plate.bdk.log")))
        run.log = testkit::readFile(dir.file("plate.bdk.log"));
    for (const std::string& name : testkit::listDirectory(dir.path()))
        run.leftDatabase = run.leftDatabase || name.ends_with(".bd~");
    return run;
}

void expectCleanEnd(const Failing& run, std::initializer_list<int> exitCodes) {
    const std::string where = "allocation " + std::to_string(run.allocation);
    EXPECT_FALSE(run.result.timedOut) << where;
    EXPECT_NE(std::find(exitCodes.begin(), exitCodes.end(), run.result.exitCode), exitCodes.end())
        << where << ": exit code " << run.result.exitCode << "\n"
        << run.result.err;
    EXPECT_EQ(run.result.err.find("terminate"), std::string::npos) << where << "\n" << run.result.err;
    EXPECT_FALSE(run.leftDatabase) << where;
    if (run.result.exitCode != 0) {
        EXPECT_TRUE(run.result.out.find("ERROR") != std::string::npos ||
                    run.log.find("ERROR") != std::string::npos)
            << where << ": a failure says so";
    }
}

class OutOfMemory : public testing::Test {
protected:
    void SetUp() override {
        if (kSanitized)
            GTEST_SKIP() << "the sanitizers replace operator new: the shim cannot be preloaded";
        ASSERT_TRUE(testkit::fileExists(kShim));
    }
};

TEST_F(OutOfMemory, AtStartUpTheSolverSaysSoAndEndsWithItsStartUpCode) {
    for (const long n : {10L, 50L}) {
        const Failing run =
            runWithFailingAllocation(testkit::buildPath("bin/fillSolver"), {"inp=plate.bdk"}, n);
        expectCleanEnd(run, {255});
        EXPECT_NE(run.result.out.find("ERROR: Out of memory while starting up. Exiting.\n"),
                  std::string::npos)
            << run.result.out;
    }
}

// Where exactly an allocation falls depends on the code of the day: each run only has to end with one
// of the solver's exit codes after its message.
TEST_F(OutOfMemory, DuringTheImportAndTheStepsNoRunAbortsOrLeavesItsDatabase) {
    for (const long n : {100L, 200L, 400L, 800L, 1200L, 1600L, 1700L, 2000L, 3000L, 4000L, 4800L})
        expectCleanEnd(runWithFailingAllocation(testkit::buildPath("bin/fillSolver"), {"inp=plate.bdk"}, n),
                       {0, 252, 253, 254, 255});
}

TEST_F(OutOfMemory, TheImporterEndsWithItsFailureCode) {
    for (const long n : {5L, 20L, 60L, 120L, 200L, 280L})
        expectCleanEnd(runWithFailingAllocation(testkit::buildPath("libs/linux64/deckImporter"),
                                                {"inp=plate.bdk", "sql=plate.db"}, n),
                       {0, 255});
    const Failing run = runWithFailingAllocation(testkit::buildPath("libs/linux64/deckImporter"),
                                                 {"inp=plate.bdk", "sql=plate.db"}, 100);
    EXPECT_NE(run.log.find("ERROR    Out of memory while importing the input file. Exiting."),
              std::string::npos)
        << run.log;
}

} // namespace
