// Tests of child processes with real programs: the words a child receives, its environment and
// working directory, status and exit, kill, failed starts, and that no child outlives its object or
// its parent.
#include <krSystem/IProcess.h>
#include <krSystem/SystemInfo.h>

#include "ThreadTestSupport.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

// Starts real programs through IProcess and compares what they experienced with what was asked
// for. Most tests run a probe in a temporary directory of their own; it writes its words,
// environment, directory and any grandchild to a report file there, which is read back into a
// Report. Settings have to be made before the start, and an object that has ended does not start
// again. A test that runs several probes in one directory removes the old report in between, so
// that it is not taken for the new one. The last tests turn to lifetimes and check that processes
// end with their object or their parent.
extern char** environ;

namespace {

using namespace systemtests;

const std::string probePath = testkit::buildPath("tests/processProbe");

struct Report {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string directory;
    // Stays 0 when the probe reports no grandchild.
    uint32_t grandchild = 0;
};

std::map<std::string, std::string> parentEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // Splits at the first equals sign, so "D=x=y" gives the value "x=y". An entry without one
        // needs its own case: npos + 1 is 0, and the name would be taken for the value as well.
        variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    return variables;
}

class Process : public ::testing::Test {
protected:
    // Returns the process before its start, so that a test can still change its settings. The
    // working directory also decides where the report appears.
    std::unique_ptr<IProcess> probe(const char* commandLine) {
        std::unique_ptr<IProcess> process(krCreateProcess(probePath.c_str(), commandLine));
        process->setWorkingDirectory(directory.path().c_str());
        return process;
    }
    // The report of the probe that runs in the test's directory.
    Report report() {
        const std::string path = directory.file("probe-report");
        // Needed for a probe that is still running when its report is read. After runProbe the
        // child has already ended.
        EXPECT_TRUE(eventually([&] { return testkit::fileExists(path); }, 10s));
        Report result;
        for (const auto& line : testkit::readLines(path)) {
            // Only the first colon separates, so colons within the text survive, as in
            // "env:PATH=/bin:/usr/bin".
            const auto colon = line.find(':');
            const std::string kind = line.substr(0, colon), text = line.substr(colon + 1);
            if (kind == "arg")
                result.arguments.push_back(text);
            else if (kind == "env") {
                const auto equals = text.find('=');
                result.environment[text.substr(0, equals)] = text.substr(equals + 1);
            } else if (kind == "cwd")
                result.directory = text;
            else if (kind == "grandchild")
                result.grandchild = static_cast<uint32_t>(std::stoul(text));
        }
        return result;
    }
    // Waits for the child to end before reading, so the report is complete.
    Report runProbe(IProcess& process) {
        EXPECT_TRUE(process.start());
        EXPECT_TRUE(process.wait(10000));
        return report();
    }

    testkit::TempDir directory;
};

struct SplitCase {
    const char* commandLine;
    std::vector<std::string> words;
};

// An empty pair of quotes makes an empty word, and a doubled quote inside quotes stands for one
// quote character. Backslashes are special only before a quote: those in a\b stay, while the two
// before the closing quote in "a\\" become one and the quote still closes. The last entry shows
// that no shell sees the line.
const SplitCase splitCases[] = {
    {"inp=m.bdk sql=m.db cards=ALL silent", {"inp=m.bdk", "sql=m.db", "cards=ALL", "silent"}},
    {"  a \t b   ", {"a", "b"}},
    {"p \"a b\" c", {"p", "a b", "c"}},
    {"p a \"\" b \"\"", {"p", "a", "", "b", ""}},
    {"p x\"y z\"w", {"p", "xy zw"}},
    {"p \"a\"\"b\"", {"p", "a\"b"}},
    {"p a\\b a\\\\b", {"p", "a\\b", "a\\\\b"}},
    {"p a\\\"b", {"p", "a\"b"}},
    {"p \"a\\\\\" c", {"p", "a\\", "c"}},
    {"p \"open to the end", {"p", "open to the end"}},
    // The program name: quotes only group, backslashes stay.
    {"\"inp=/my decks\\\\\" sql=b", {"inp=/my decks\\\\", "sql=b"}},
    {"p ;echo $HOME `id` |x", {"p", ";echo", "$HOME", "`id`", "|x"}},
};

TEST_F(Process, ReceivesTheWordsOfItsCommandLine) {
    for (const auto& example : splitCases) {
        SCOPED_TRACE(example.commandLine);
        std::remove(directory.file("probe-report").c_str());
        auto process = probe(example.commandLine);
        EXPECT_EQ(runProbe(*process).arguments, example.words);
    }
}

TEST_F(Process, WithoutCommandLineGetsItsProgramAsOnlyWord) {
    auto process = probe(nullptr);
    EXPECT_EQ(runProbe(*process).arguments, std::vector<std::string>{probePath});
}

TEST_F(Process, WithoutApplicationRunsTheFirstWord) {
    // The path is quoted so that a space in it would not split it. The child still receives it as
    // its first word, without the quotes.
    std::unique_ptr<IProcess> process(krCreateProcess(nullptr, ("\"" + probePath + "\" a").c_str()));
    process->setWorkingDirectory(directory.path().c_str());
    EXPECT_EQ(runProbe(*process).arguments, (std::vector<std::string>{probePath, "a"}));
}

TEST_F(Process, RunsInItsWorkingDirectory) {
    auto process = probe("p");
    EXPECT_EQ(runProbe(*process).directory, directory.path());
}

TEST_F(Process, WithoutVariablesInheritsTheParentsEnvironment) {
    auto process = probe("p");
    EXPECT_EQ(runProbe(*process).environment, parentEnvironment());
}

TEST_F(Process, VariablesSetOnTheProcessWinOverTheParents) {
    auto process = probe("p");
    ASSERT_TRUE(process->setEnvironmentVariable("PATH", "/nowhere"));
    // Differs from "PATH" only in case and must arrive as a variable of its own, whereas the
    // second KR_PROBE below replaces the first.
    ASSERT_TRUE(process->setEnvironmentVariable("Path", "/second"));
    ASSERT_TRUE(process->setEnvironmentVariable("KR_PROBE", "1"));
    ASSERT_TRUE(process->setEnvironmentVariable("KR_PROBE", "2"));
    auto expected = parentEnvironment();
    expected["PATH"] = "/nowhere";
    expected["Path"] = "/second";
    expected["KR_PROBE"] = "2";
    EXPECT_EQ(runProbe(*process).environment, expected);
}

TEST_F(Process, AnIsolatedChildGetsOnlyItsOwnVariables) {
    auto empty = probe("p");
    ASSERT_TRUE(empty->setIsolatedEnvironment(true));
    EXPECT_TRUE(runProbe(*empty).environment.empty());

    std::remove(directory.file("probe-report").c_str());
    auto own = probe("p");
    own->setIsolatedEnvironment(true);
    own->setEnvironmentVariable("A", "1");
    own->setEnvironmentVariable("B", "");
    own->setEnvironmentVariable("C", "3");
    // Drops A, B and C but leaves the isolation on: the child then sees D alone and nothing of the
    // parent's.
    own->clearEnvironment();
    own->setEnvironmentVariable("D", "x=y");
    EXPECT_EQ(runProbe(*own).environment, (std::map<std::string, std::string>{{"D", "x=y"}}));
}

TEST_F(Process, RefusesBadVariablesAndSettingsOnceStarted) {
    // The long sleep keeps the child running while the calls after start() are refused.
    auto process = probe("p sleep=30");
    EXPECT_FALSE(process->setEnvironmentVariable(nullptr, "v"));
    EXPECT_FALSE(process->setEnvironmentVariable("N", nullptr));
    EXPECT_FALSE(process->setEnvironmentVariable("", "v"));
    // An equals sign in the name would be ambiguous: "A=B=v" reads back as the variable A with the
    // value "B=v".
    EXPECT_FALSE(process->setEnvironmentVariable("A=B", "v"));
    EXPECT_FALSE(process->setWorkingDirectory(nullptr));
    EXPECT_TRUE(process->setNewConsole(true));
    ASSERT_TRUE(process->start());
    EXPECT_FALSE(process->start());
    EXPECT_FALSE(process->setEnvironmentVariable("N", "v"));
    EXPECT_FALSE(process->setIsolatedEnvironment(true));
    EXPECT_FALSE(process->setNewConsole(false));
}

TEST_F(Process, AnEndedChildIsEndedForGoodWithItsExitCode) {
    auto process = probe("p exit=3");
    EXPECT_EQ(process->status(), PROCESS_NOT_STARTED);
    EXPECT_EQ(process->processId(), 0u);
    // Before the start there is nothing to wait for, so the answer is true at once.
    EXPECT_TRUE(process->wait(0));
    ASSERT_TRUE(process->start());
    EXPECT_NE(process->processId(), 0u);
    EXPECT_TRUE(process->wait(10000));
    EXPECT_EQ(process->status(), PROCESS_ENDED);
    // Asked twice on purpose: the system hands out the exit status of a child only once, so the
    // object has to remember it.
    EXPECT_EQ(process->status(), PROCESS_ENDED);
    EXPECT_EQ(process->exitCode(), 3);
    EXPECT_FALSE(process->start());
}

TEST_F(Process, AKilledChildIsEndedAtOnce) {
    auto process = probe("p sleep=30");
    ASSERT_TRUE(process->start());
    EXPECT_EQ(process->status(), PROCESS_RUNNING);
    // While the child runs there is no exit code yet, and -1 says so.
    EXPECT_EQ(process->exitCode(), -1);
    const auto start = SteadyClock::now();
    EXPECT_FALSE(process->wait(100));
    // The 5 ms below the requested 100 allow for rounding in the clocks.
    EXPECT_GE(millisecondsSince(start), 95);
    EXPECT_FALSE(process->wait(0));
    EXPECT_EQ(process->kill(), PROCESS_ENDED);
    EXPECT_EQ(process->status(), PROCESS_ENDED);
    // 137, after the shell's custom of adding the signal number to 128; SIGKILL is 9.
    EXPECT_EQ(process->exitCode(), 128 + 9);
    EXPECT_TRUE(process->wait(0));
    EXPECT_EQ(process->kill(), PROCESS_ENDED);
}

TEST_F(Process, AProgramThatCannotRunFailsAtOnceAndMayBeStartedAgain) {
    testkit::writeFile(directory.file("text"), "not a program\n");
    // Three ways to fail: a file that does not exist, one that is no program, and an empty name.
    for (const std::string& program : {directory.file("missing"), directory.file("text"), std::string()}) {
        SCOPED_TRACE(program);
        std::unique_ptr<IProcess> process(krCreateProcess(program.c_str(), "p"));
        const auto start = SteadyClock::now();
        EXPECT_FALSE(process->start());
        // The failure has to come back from start() itself, so the caller need not watch the
        // status to learn of it.
        EXPECT_LT(millisecondsSince(start), 2000);
        EXPECT_EQ(process->status(), PROCESS_ENDED);
        EXPECT_EQ(process->processId(), 0u);
        EXPECT_TRUE(process->wait(0));
        EXPECT_FALSE(process->start());
        EXPECT_EQ(process->status(), PROCESS_ENDED);
    }
    // The program exists here, but its directory does not, which must make the start fail in the
    // same way.
    auto badDirectory = probe("p");
    badDirectory->setWorkingDirectory(directory.file("missing").c_str());
    EXPECT_FALSE(badDirectory->start());
    EXPECT_EQ(badDirectory->processId(), 0u);
}

// waitpid gives 0 for a child that still runs and fails with ECHILD when this process has no such
// child, because it was collected before. For a child that has ended but was not collected it
// returns the id and collects it, so the question is not free of effects.
bool reaped(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST_F(Process, DestroyingTheObjectEndsTheWholeGroupAndReapsTheChild) {
    auto process = probe("p fork sleep=30");
    ASSERT_TRUE(process->start());
    // Read without waiting for the end, because this probe goes on sleeping after it has written
    // its report.
    const Report seen = report();
    const auto child = static_cast<pid_t>(process->processId());
    ASSERT_NE(seen.grandchild, 0u);
    EXPECT_TRUE(krIsProcessRunning(seen.grandchild));
    EXPECT_FALSE(reaped(child)); // still ours while it runs
    process.reset();
    // True without polling, so the destructor must itself wait for the child and collect it.
    EXPECT_TRUE(reaped(child));
    EXPECT_FALSE(krIsProcessRunning(static_cast<uint32_t>(child)));
    // The grandchild is no child of this process and cannot be collected here; its disappearance
    // can only be watched for.
    EXPECT_TRUE(eventually([&] { return !krIsProcessRunning(seen.grandchild); }));
}

TEST_F(Process, AChildDiesWithItsParent) {
    const std::string helper = testkit::buildPath("tests/systemHelper");
    // The helper is the parent in this test: it starts the probe as its own child and writes that
    // child's id into its report.
    std::unique_ptr<IProcess> parent(
        krCreateProcess(helper.c_str(), ("systemHelper parent " + probePath).c_str()));
    parent->setWorkingDirectory(directory.path().c_str());
    ASSERT_TRUE(parent->start());
    const std::string reportPath = directory.file("parent-report");
    ASSERT_TRUE(eventually([&] { return testkit::fileExists(reportPath); }, 10s));
    const std::string line = testkit::readFile(reportPath);
    // The number begins after the six characters of "child:". Without them the conversion below
    // could throw.
    ASSERT_EQ(line.rfind("child:", 0), 0u);
    const auto child = static_cast<uint32_t>(std::stoul(line.substr(6)));
    EXPECT_TRUE(krIsProcessRunning(child));
    // Only the parent is killed: the child is in a group of its own.
    EXPECT_EQ(parent->kill(), PROCESS_ENDED);
    // The child's end follows that of its parent with some delay, so it is polled for.
    EXPECT_TRUE(eventually([&] { return !krIsProcessRunning(child); }));
}

} // namespace
