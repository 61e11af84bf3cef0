// fillSolver's start-up as a user meets it: the real program, its console text, exit code and files.
#include "Project.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/RecordingAppender.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <krParser/krParser.h>
#include <sstream>
#include <unistd.h>

namespace {

// Runs the built solver in a fresh directory for each command line and checks exit code, console
// text and files, then exercises the project classes directly within the test process. The process
// tests all go through runSolver, whose result keeps its directory alive until the checks are
// over. Exit code 255 marks a refused start-up, 254 a start-up that got as far as the deck import.
// The later tests change BRIO_RTM_PATH in their own process, so each sets or unsets it before
// relying on it.
const std::string solverPath = testkit::buildPath("bin/fillSolver");
// Must stay below solverPath, since constants at namespace scope are initialised in the order they
// are defined.
const std::string usage = "Usage: " + solverPath + " inp=model.bdk [cpus=N]\n";
const std::string clashText = "Duplicated job name. A Pelmar RTM simulation with the same input file\n"
                              "name has been found in the current project directory. Please either\n"
                              "rename the current input file or delete existing result and log files.\n";

// Owns the directory together with the result, so files can still be read after the program has
// ended. messages() cuts at the first blank line, which the banner test pins as the eighth line of
// output.
struct Run {
    testkit::TempDir dir;
    testkit::RunResult result;
    // Console text after the banner.
    std::string messages() const { return result.out.substr(result.out.find("\n\n") + 2); }
};

std::unique_ptr<Run> runSolver(const std::vector<std::string>& args,
                               const std::vector<std::string>& existingFiles = {}) {
    auto run = std::make_unique<Run>();
    // One node is enough for the deck to be opened, but not for its import to succeed, so no case
    // goes on to a simulation.
    testkit::writeFile(run->dir.file("model.bdk"), "*NODE\n1, 0.0, 0.0, 0.0\n");
    for (const auto& name : existingFiles)
        testkit::writeFile(run->dir.file(name), "");
    testkit::RunOptions options;
    // The arguments name the deck by a relative path, so it is found, and its output files land,
    // in the temporary directory.
    options.workingDirectory = run->dir.path();
    run->result = testkit::runProgram(solverPath, args, options);
    return run;
}

struct StartupCase {
    std::vector<std::string> args;
    std::vector<std::string> existing;
    std::string messages;
};

TEST(FillSolverStartup, RefusedCommandLinesPrintTheirTextAndWriteNoFile) {
    const std::string cpusText = "Wrong 'cpus' parameter. Expected a positive integer.\n" + usage;
    // The 20-digit cpus value exceeds even a 64-bit integer and must be refused, not wrapped or
    // clamped. "inp=." names something that exists but is a directory. The "%n%s" name must come
    // back literally, which shows it is not used as a printf format. The last three cases each
    // plant one output file, and any one of them is enough for a clash.
    const StartupCase cases[] = {
        {{}, {}, "Not enough input parameters provided.\n" + usage},
        {{"inp=model.bdk", "cpus=0"}, {}, cpusText},
        {{"inp=model.bdk", "cpus=-2"}, {}, cpusText},
        {{"inp=model.bdk", "cpus=4x"}, {}, cpusText},
        {{"inp=model.bdk", "cpus=abc"}, {}, cpusText},
        {{"inp=model.bdk", "cpus="}, {}, cpusText},
        {{"inp=model.bdk", "cpus=99999999999999999999"}, {}, cpusText},
        {{"inp"}, {}, "Wrong input parameters. Pelmar RTM model deck expected.\n" + usage},
        {{"cpus=2"}, {}, "Wrong input parameters. Pelmar RTM model deck expected.\n" + usage},
        {{"inp="}, {}, "Unable to open input file \n"},
        {{"inp=missing.bdk"}, {}, "Unable to open input file missing.bdk\n"},
        {{"inp=."}, {}, "Unable to open input file .\n"},
        {{"inp=%n%s.bdk"}, {}, "Unable to open input file %n%s.bdk\n"},
        {{"inp=model.bdk"}, {"model.bdk.log"}, clashText},
        {{"inp=model.bdk"}, {"model.bdk.sta"}, clashText},
        {{"inp=model.bdk"}, {"model.bdk.rtm"}, clashText},
    };
    for (const auto& c : cases) {
        const auto run = runSolver(c.args, c.existing);
        const std::string label = c.args.empty() ? "(no arguments)" : c.args.front() + " " + c.args.back();
        EXPECT_EQ(run->result.exitCode, 255) << label;
        EXPECT_EQ(run->messages(), c.messages) << label;
        // Exactly the deck and the planted files may remain: a refused run adds no log and removes
        // nothing. The listing is compared in order, hence the sort.
        std::vector<std::string> expectedFiles{"model.bdk"};
        expectedFiles.insert(expectedFiles.end(), c.existing.begin(), c.existing.end());
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(testkit::listDirectory(run->dir.path()), expectedFiles) << label;
    }
}

TEST(FillSolverStartup, BannerIsSevenLinesOfSeventyOneColumns) {
    const auto run = runSolver({});
    std::istringstream out(run->result.out);
    std::vector<std::string> lines;
    // The size is tested before getline, so reading stops after eight lines: the seven of the
    // banner and the blank one after it.
    for (std::string line; lines.size() < 8 && std::getline(out, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(lines[i].size(), 71u) << lines[i];
    EXPECT_EQ(lines[0], std::string(71, '#'));
    EXPECT_EQ(lines[2], "#           PELMAR RTM - ADVANCED RTM SIMULATION SOFTWARE             #");
    EXPECT_EQ(lines[3], "#                           VERSION 0.6.0                             #");
    const std::string prefix = "#                           Build ";
    // An assertion rather than an expectation, because the substr calls below throw if the line is
    // shorter than the prefix.
    ASSERT_TRUE(lines[4].starts_with(prefix)) << lines[4];
    const std::string build = lines[4].substr(prefix.size(), 8);
    EXPECT_EQ(build.find_first_not_of("0123456789abcdef"), std::string::npos) << lines[4];
    // Prefix 34, build id 8, padding 28 and the closing '#' add up to the 71 columns.
    EXPECT_EQ(lines[4].substr(prefix.size() + 8), std::string(28, ' ') + "#");
    EXPECT_EQ(lines[6], std::string(71, '#'));
    EXPECT_EQ(lines[7], "");
}

TEST(FillSolverStartup, AcceptedCommandLinesReachTheImportAndOpenTheLogs) {
    // The key is matched without regard to case, and the first inp= wins: the log names model.bdk
    // although other.bdk follows. Only the first list element spells out its type, from which the
    // loop deduces the second.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"INP=model.bdk"}, {"inp=model.bdk", "cpus=4", "inp=other.bdk"}}) {
        // A result text file of the same deck is no clash.
        const auto run = runSolver(args, {"model.bdk.res.txt"});
        // The import fails on the one-node deck, so this code shows that the command line itself
        // was accepted.
        EXPECT_EQ(run->result.exitCode, 254) << args.front();
        EXPECT_TRUE(testkit::fileExists(run->dir.file("model.bdk.sta")));
        const std::string log = testkit::readFile(run->dir.file("model.bdk.log"));
        EXPECT_NE(log.find("One or more errors occured while importing the input deck 'model.bdk'."),
                  std::string::npos)
            << log;
    }
}

TEST(ProgressLogger, StatusAndConsoleGetEveryEventTheLogOnlyErrors) {
    testkit::RecordingAppender status, console, log;
    // The appenders are declared first and so outlive the logger that holds pointers to them.
    brtm::Project::ProgressLogger progress(&status, &console, &log);
    EXPECT_STREQ(progress.name(), "PROGRESS");
    // A second registration of the same appender returns false. Had it taken effect, status would
    // hold events twice and the comparison with all would fail.
    EXPECT_FALSE(progress.addAppender(&status));
    progress.logAndDispose(newEventStr(0, "info"));
    progress.logAndDispose(newEventStr(1, "warning"));
    progress.logAndDispose(newEventStr(2, "error"));
    const std::vector<testkit::RecordedEvent> all{{0, "info"}, {1, "warning"}, {2, "error"}};
    EXPECT_EQ(status.events(), all);
    EXPECT_EQ(console.events(), all);
    EXPECT_EQ(log.events(), (std::vector<testkit::RecordedEvent>{{2, "error"}}));
}

TEST(InstallDirectory, FromTheEnvironmentOrTheProgramsParentDirectory) {
    const char* argv[] = {"fillSolver"};
    const brtm::Project project(1, argv);
    // The surrounding quotes and the trailing space go, the inner space stays, and the path ends
    // in a single forward slash instead of the backslash. The project already exists here, so the
    // variable is read at the call and not in the constructor.
    setenv("BRIO_RTM_PATH", "\"/opt/brio rtm\\ \"", 1);
    EXPECT_EQ(project.installDirectory(), "/opt/brio rtm/");
    // An empty variable counts as an unset one. The unset pass comes last, which leaves the
    // variable removed from the process.
    for (bool empty : {true, false}) {
        if (empty)
            setenv("BRIO_RTM_PATH", "", 1);
        else
            unsetenv("BRIO_RTM_PATH");
        // The test program lives in tests/ of the build tree.
        EXPECT_EQ(project.installDirectory(), std::string(KR_BUILD_ROOT) + "/");
    }
}

TEST(JobEnvironment, HoldsTheInstallAndProjectDirectories) {
    const char* argv[] = {"fillSolver"};
    brtm::Project project(1, argv);
    EXPECT_EQ(project.environment(), nullptr);
    // Has to precede setupEnvironment, or a value inherited from the caller's shell would end up
    // in installPath.
    unsetenv("BRIO_RTM_PATH");
    project.setupEnvironment();
    ASSERT_NE(project.environment(), nullptr);
    // A missing variable yields "(none)", so the comparison fails with a readable text instead of
    // dereferencing null.
    auto text = [&](const char* name) {
        IProperty* variable = project.environment()->getValue(name, nullptr, nullptr);
        return variable ? std::string(static_cast<const char*>(variable->value(0))) : std::string("(none)");
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(text("installPath"), std::string(KR_BUILD_ROOT) + "/");
    EXPECT_EQ(text("projectDir"), std::string(cwd) + "/");
    EXPECT_EQ(text("scratchDir"), std::string(cwd) + "/");
    EXPECT_EQ(text("INSTALLPATH"), text("installPath")) << "names are found without regard to case";
}

} // namespace
