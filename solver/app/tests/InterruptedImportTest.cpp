// A run that a signal ends while its deck is imported, the way a terminal (interrupt, hang-up,
// quit), a kill, a reader that went away or a container stop ends it: the temporary database, the
// importer and the log channel's files go with it, and a run as pid 1 of a container ends as well
// instead of going on. The importer is a stand-in that signals the solver that started it.
#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

const std::string kSolver = testkit::buildPath("bin/fillSolver");

class InterruptedImport : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() + "/libs/linux64");
        std::filesystem::copy_file(testkit::buildPath("tests/importerStub"),
                                   root.path() + "/libs/linux64/deckImporter");
        testkit::writeFile(dir.file("model.bdk"), "*NODE\n1, 0, 0, 0\n");
    }
    // The solver started directly, or through a program that starts it (unshare).
    testkit::RunResult run(int signal, std::vector<std::string> prefix = {}) {
        testkit::RunOptions options;
        options.workingDirectory = dir.path();
        options.setEnv = {{"BRIO_RTM_PATH", root.path()},
                          {"IMPORTER_STUB", "signal-parent"},
                          {"IMPORTER_STUB_SIGNAL", std::to_string(signal)},
                          {"XDG_RUNTIME_DIR", runtime.path()}};
        options.timeoutSeconds = 30;
        std::string program = kSolver;
        if (!prefix.empty()) {
            program = prefix.front();
            prefix.erase(prefix.begin());
            prefix.push_back(kSolver);
        }
        prefix.push_back("inp=model.bdk");
        return testkit::runProgram(program, prefix, options);
    }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> left;
        for (const std::string& name : testkit::listDirectory(dir.path()))
            if (name.ends_with(".bd~"))
                left.push_back(name);
        const std::string channels = runtime.file("krsystem");
        if (testkit::fileExists(channels))
            for (const std::string& name : testkit::listDirectory(channels))
                left.push_back("krsystem/" + name);
        return left;
    }

    testkit::TempDir root, dir, runtime;
};

TEST_P(InterruptedImport, LeavesNoDatabaseAndNoChannelFiles) {
    const int signal = GetParam();
    const auto result = run(signal);
    EXPECT_FALSE(result.timedOut) << "the importer was killed with the solver";
    EXPECT_EQ(result.exitCode, 128 + signal);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedImport,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Pid 1 of a PID namespace ignores every signal it has no handler for, the default action too: a
// container's stop would otherwise let the run go on importing.
TEST_F(InterruptedImport, EndsAlsoAsPidOneOfAContainer) {
    const auto probe = testkit::runProgram("/usr/bin/unshare", {"-rpf", "/bin/true"});
    if (!testkit::fileExists("/usr/bin/unshare") || probe.exitCode != 0)
        GTEST_SKIP() << "no PID namespace here: " << probe.err;
    const auto result = run(SIGTERM, {"/usr/bin/unshare", "-rpf"});
    EXPECT_FALSE(result.timedOut) << "the solver went on after SIGTERM";
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

} // namespace
