// The files a fillSolver run writes beside its deck, as an unlucky operator meets them: a disk that
// fills up during the run, links planted under the output names in a shared directory, and result
// files that a killed run left cut in the middle of a line.
#include "DeckTexts.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace decktest;

const std::string kSolver = testkit::buildPath("bin/fillSolver");
const std::string kPlate = testkit::sourcePath("examples/plate/plate.bdk");

std::string stripDeck(int columns) {
    const Material m;
    return shellGrid(
               columns, 1,
               [](int i, int j) {
                   return Point{i * 0.01, j * 0.01, 0.0};
               },
               "STRIP") +
           nodeSet("INLET", {1, columns + 2}) + shellPreform("STRIP", 0.002, m) + step("Fill", "INLET", m);
}

testkit::RunResult runIn(const std::string& dir, const std::string& deck) {
    testkit::RunOptions options;
    options.workingDirectory = dir;
    options.unsetEnv = {"BRIO_RTM_PATH"};
    return testkit::runProgram(kSolver, {"inp=" + deck}, options);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// -- A disk that fills up --

// Runs the plate example in a tmpfs of the given size, mounted in a mount namespace of its own (so
// that no root is needed and nothing outside sees it). The log follows the console on stdout.
testkit::RunResult runOnSmallDisk(const std::string& size) {
    testkit::TempDir mountPoint;
    const std::string script = "mount -t tmpfs -o size=" + size +
                               " none \"$1\" || exit 99\n"
                               "cp \"$2\" \"$1/plate.bdk\" && cd \"$1\" || exit 98\n"
                               "\"$3\" inp=plate.bdk; code=$?\n"
                               "echo '--- log'; cat plate.bdk.log; exit $code\n";
    return testkit::runProgram("/usr/bin/unshare",
                               {"-rm", "/bin/sh", "-c", script, "sh", mountPoint.path(), kPlate, kSolver});
}

TEST(FillSolverOutputs, AResultFileThatCannotBeWrittenFailsTheStep) {
    const auto probe = testkit::runProgram("/usr/bin/unshare", {"-rm", "/bin/sh", "-c", "exit 0"});
    if (!testkit::fileExists("/usr/bin/unshare") || probe.exitCode != 0)
        GTEST_SKIP() << "no mount namespace for a small tmpfs here: " << probe.err;
    // Room for the deck and the model database, not for all the results.
    const auto run = runOnSmallDisk("300k");
    if (run.exitCode == 99)
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << run.err;
    EXPECT_EQ(run.exitCode, 252) << run.out;
    const std::string console = run.out.substr(0, run.out.find("--- log"));
    EXPECT_TRUE(contains(console,
                         "ERROR: One or more errors occurred while solving Step 'Fill' (step 1 of 1). "
                         "Check logging file for more details."))
        << console;
    EXPECT_FALSE(contains(console, "Simulation completed successfully")) << console;
    // On the console: the full disk may not take the log's lines.
    EXPECT_TRUE(contains(console, "ERROR: An error occurred writing the result file 'plate.bdk.")) << console;
    EXPECT_TRUE(contains(console, "': No space left on device. The file might be incomplete or corrupted."))
        << console;
}

// -- Links planted under the output names --

class PlantedLink : public testing::TestWithParam<const char*> {};

TEST_P(PlantedLink, IsRefusedAtStartUpAndNothingIsWrittenThroughIt) {
    const std::string suffix = GetParam();
    testkit::TempDir dir, victim;
    testkit::writeFile(dir.file("plate.bdk"), stripDeck(2));
    // A dangling link into a directory the victim can write.
    ASSERT_EQ(::symlink(victim.file("planted").c_str(), dir.file("plate.bdk" + suffix).c_str()), 0);
    const auto run = runIn(dir.path(), "plate.bdk");
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(contains(run.out, "The output file plate.bdk" + suffix +
                                      " is a symbolic link. A run writes no output through a link: remove it "
                                      "or rename the input file.\n"))
        << run.out;
    EXPECT_EQ(testkit::listDirectory(victim.path()), std::vector<std::string>{});
    EXPECT_EQ(testkit::listDirectory(dir.path()),
              (std::vector<std::string>{"plate.bdk", "plate.bdk" + suffix}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlantedLink, testing::Values(".log", ".sta", ".rtm", ".res.txt", ".res.hm"),
                         [](const auto& info) {
                             std::string name = info.param + 1;
                             for (char& c : name)
                                 c = c == '.' ? '_' : c;
                             return name;
                         });

// -- Result files that a killed run cut short --

TEST(FillSolverOutputs, ResultsAfterALineCutShortBeginOnANewLineWithAWarning) {
    testkit::TempDir dir;
    testkit::writeFile(dir.file("plate.bdk"), stripDeck(2));
    const std::string cutText = "**\n** RESULTS OF STEP 'STEP 1'\n**\n** INJECTION TIME = 0\n**\n**\n"
                                "** RESULT TABLE: Pore Pressure\nPorePressure, ,1, 0\n**\n** FIELD Pore "
                                "Pressure\nNODE, P\n1, 100000. \n2, 5000";
    const std::string cutHm =
        "SUBCASE 1       Injection time = 0\nRESULTS         Pore Pressure\nNSTRESS 1  ";
    testkit::writeFile(dir.file("plate.bdk.res.txt"), cutText);
    testkit::writeFile(dir.file("plate.bdk.res.hm"), cutHm);
    const auto run = runIn(dir.path(), "plate.bdk");
    ASSERT_EQ(run.exitCode, 0) << run.out;

    const std::string text = testkit::readFile(dir.file("plate.bdk.res.txt"));
    const std::string continued = cutText + "\n**\n** RESULTS OF STEP 'STEP 1'\n";
    EXPECT_EQ(text.substr(0, continued.size()), continued);
    const std::string hm = testkit::readFile(dir.file("plate.bdk.res.hm"));
    EXPECT_EQ(hm.substr(0, cutHm.size() + 9), cutHm + "\nSUBCASE ");
    const std::string log = testkit::readFile(dir.file("plate.bdk.log"));
    for (const char* file : {"plate.bdk.res.txt", "plate.bdk.res.hm"})
        EXPECT_TRUE(
            contains(log, std::string("WARNING  The result file '") + file +
                              "' ended in the middle of a line, as a run that was cut short leaves it. "
                              "The results of step 'Fill' begin on a new line."))
            << log;
}

TEST(FillSolverOutputs, ResultsAfterWholeLinesFollowThemWithoutAWarning) {
    testkit::TempDir dir;
    testkit::writeFile(dir.file("plate.bdk"), stripDeck(2));
    testkit::writeFile(dir.file("plate.bdk.res.txt"), "** an earlier run\n");
    const auto run = runIn(dir.path(), "plate.bdk");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(
        testkit::readFile(dir.file("plate.bdk.res.txt")).starts_with("** an earlier run\n**\n** RESULTS"));
    EXPECT_FALSE(contains(testkit::readFile(dir.file("plate.bdk.log")), "WARNING"));
}

} // namespace
