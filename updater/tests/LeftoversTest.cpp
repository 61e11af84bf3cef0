// What an update leaves behind besides the decks it was asked for: nothing after an interrupt or a
// refusal, no new copies when it runs again, a regular file where the output was a link, and a
// word when the card filter leaves cards without the card they belong to.
#include "UpdaterTestSupport.h"

#include <deck/Database.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace updatertest {
namespace {

// Starts the program in the directory with the default action for every signal it is sent, no core
// file, and its output thrown away.
pid_t startProgram(const std::string& program, const std::vector<std::string>& words,
                   const std::string& directory) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), words.begin(), words.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            std::signal(signal, SIG_DFL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(directory.c_str()) != 0)
            ::_exit(127);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> pointers;
        for (std::string& word : argv)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        ::execv(program.c_str(), pointers.data());
        ::_exit(127);
    }
    return pid;
}

bool holdsATemporary(const std::string& directory) {
    if (!fileExists(directory))
        return false;
    for (const std::string& name : testkit::listDirectory(directory))
        if (name.starts_with(".deckUpdater."))
            return true;
    return false;
}

// The first child of the process, once it has one; 0 when it ended first or has none after 30 s.
pid_t firstChildOf(pid_t pid) {
    const std::string children =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        if (fileExists(children))
            if (const long child = std::atol(readFile(children).c_str()); child > 0)
                return static_cast<pid_t>(child);
    return 0;
}

// The signal comes while the included deck is being written: the copies of both decks are still
// temporaries, and the update made both directories they are in.
class InterruptedUpdate : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ::mkdir(dir.file("parts").c_str(), 0755);
        std::string big = "*Part, name=P1\n*Node\n";
        for (int node = 1; node <= 200000; ++node)
            big += std::to_string(node) + ", 1.0, 2.0, 3.0\n";
        writeFile(dir.file("parts/big.inp"), big + "*End Part\n");
        writeFile(dir.file("main.bdk"), "*INCLUDE, INPUT=parts/big.inp\n**after\n");
        ASSERT_EQ(runImporter({"inp=main.bdk", "sql=m.db", "silent"}, dir.path()).exitCode, 0);
    }

    // Runs the update (behind the words of the prefix) and sends the signal to the process that
    // updates once it writes the included deck; the wait status of the process started.
    int interrupt(int signal, std::vector<std::string> prefix = {}) {
        const std::string updater = testkit::buildPath("bin/deckUpdater");
        std::vector<std::string> words = {"out=out/new.bdk", "inp=main.bdk", "sql=m.db", "silent"};
        if (!prefix.empty()) {
            words.insert(words.begin(), updater);
            words.insert(words.begin(), prefix.begin() + 1, prefix.end());
        }
        const pid_t pid = startProgram(prefix.empty() ? updater : prefix.front(), words, dir.path());
        if (pid <= 0)
            return -1;
        const pid_t target = prefix.empty() ? pid : firstChildOf(pid);
        int status = 0;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !holdsATemporary(dir.file("out/parts")) && std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::microseconds(200)))
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return status;
        if (target > 0)
            ::kill(target, signal);
        ::waitpid(pid, &status, 0);
        return status;
    }

    void expectNothingLeft() const {
        EXPECT_FALSE(fileExists(dir.file("out")));
        EXPECT_EQ(testkit::listDirectory(dir.path()),
                  (std::vector<std::string>{"m.db", "main.bdk", "parts"}));
    }

    TempDir dir;
};

TEST_P(InterruptedUpdate, LeavesNoTemporaryAndNoDirectoryItMade) {
    const int status = interrupt(GetParam());
    ASSERT_TRUE(WIFSIGNALED(status)) << "the update ended before the signal came";
    EXPECT_EQ(WTERMSIG(status), GetParam());
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedUpdate, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return "SIG" + std::string(sigabbrev_np(info.param)); });

// The updater ignores SIGPIPE (a log channel whose reader went away must not end it): the update
// goes on to its end.
TEST_F(InterruptedUpdate, GoesOnAfterSigpipe) {
    const int status = interrupt(SIGPIPE);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testkit::listDirectory(dir.file("out")), (std::vector<std::string>{"new.bdk", "parts"}));
    EXPECT_EQ(testkit::listDirectory(dir.file("out/parts")), std::vector<std::string>{"big.inp"});
}

// Pid 1 of a PID namespace ignores every signal it has no handler for, the default action too: a
// container's stop would otherwise let the update go on without its files.
TEST_F(InterruptedUpdate, EndsAlsoAsPidOneOfAContainer) {
    const auto probe = testkit::runProgram("/usr/bin/unshare", {"-rpf", "/bin/true"});
    if (!fileExists("/usr/bin/unshare") || probe.exitCode != 0)
        GTEST_SKIP() << "no PID namespace here: " << probe.err;
    const int status = interrupt(SIGTERM, {"/usr/bin/unshare", "-rpf"});
    ASSERT_TRUE(WIFEXITED(status)) << "the update ended before the signal came";
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    expectNothingLeft();
}

constexpr const char* kPart = "*Part, name=P1\n*Node\n7, 1.0, 2.0, 3.0\n*End Part\n";
constexpr const char* kPartUpdated = "*PART, name=P1\n*NODE\n7, 1.5, 2.0, 3.0\n*ENDPART\n";

// A deck in in/ and the database of its values.
class UpdateBesideInput : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir(dir.file("in").c_str(), 0755);
        ::mkdir(dir.file("lib").c_str(), 0755);
        makeDatabase(dir.file("m.db"),
                     "INSERT INTO MODELS VALUES (1, 'P1');"
                     "INSERT INTO NODES VALUES (NULL, 1, 7, 1.5, 2.0, 3.0, NULL);"
                     "INSERT INTO NAMES VALUES (NULL, NULL, 1, 'M', 'STEEL');"
                     "INSERT INTO ISOTROPIC VALUES (NULL, NULL, 1, 210000, NULL, 0.3, NULL);");
    }
    std::vector<std::string> log() const { return logMessages(dir.file("in/main.bdk.log")); }

    TempDir dir;
};

// The copy of a deck included beside the output, and of one given by an absolute path, are the
// ones the earlier update made: each run replaces them.
TEST_F(UpdateBesideInput, RerunsPileUpNoCopies) {
    writeFile(dir.file("in/mesh.inp"), kPart);
    writeFile(dir.file("lib/lib.inp"), kPart);
    writeFile(dir.file("in/main.bdk"),
              "*INCLUDE, INPUT=mesh.inp\n*INCLUDE, INPUT=" + dir.file("lib/lib.inp") + "\n");
    for (int run = 1; run <= 3; ++run) {
        ::unlink(dir.file("in/main.bdk.log").c_str());
        ASSERT_EQ(runUpdater({"out=in/new.bdk", "inp=in/main.bdk", "sql=m.db"}, dir.path()).exitCode, 0)
            << run;
        EXPECT_EQ(testkit::listDirectory(dir.file("in")),
                  (std::vector<std::string>{"lib.inp", "main.bdk", "main.bdk.log", "mesh.inp", "mesh.inp~001",
                                            "new.bdk"}))
            << run;
        EXPECT_EQ(readFile(dir.file("in/new.bdk")),
                  crlf("*INCLUDE, INPUT=mesh.inp~001\n*INCLUDE, INPUT=lib.inp\n"));
        EXPECT_EQ(readFile(dir.file("in/mesh.inp~001")), crlf(kPartUpdated));
        EXPECT_EQ(readFile(dir.file("in/lib.inp")), crlf(kPartUpdated));
        EXPECT_EQ(readFile(dir.file("in/mesh.inp")), kPart);
        EXPECT_EQ(log(), (std::vector<std::string>{
                             "1 The include mesh.inp cannot be written in " + dir.file("in/mesh.inp") +
                                 ", which this update reads or writes. This include will be written in " +
                                 dir.file("in/mesh.inp~001") + ".",
                             "1 Using an absolute path for include " + dir.file("lib/lib.inp") +
                                 ". This include will be written in " + dir.file("in/lib.inp") + "."}))
            << run;
    }
}

TEST_F(UpdateBesideInput, ARefusedUpdateLeavesNoDirectoryItMade) {
    writeFile(dir.file("in/main.bdk"), "*INCLUDE, INPUT=sub/parts.inp\n*INCLUDE, INPUT=..\n");
    ::mkdir(dir.file("in/sub").c_str(), 0755);
    writeFile(dir.file("in/sub/parts.inp"), kPart);
    const auto run = runUpdater({"out=new/deck/new.bdk", "inp=in/main.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(testkit::listDirectory(dir.path()), (std::vector<std::string>{"in", "lib", "m.db"}));
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back(), "2 An error occurred while writing the output file 'new/deck/new.bdk'. Exiting.");
}

// The link is replaced by the written deck; the file it pointed to stays as it was.
TEST_F(UpdateBesideInput, ReplacesAnOutputThatIsALink) {
    writeFile(dir.file("in/main.bdk"), "*NODE\n7, 1.0, 2.0, 3.0\n");
    writeFile(dir.file("in/kept.bdk"), "kept\n");
    ASSERT_EQ(::symlink("kept.bdk", dir.file("in/new.bdk").c_str()), 0);
    ASSERT_EQ(runUpdater({"out=in/new.bdk", "inp=in/main.bdk", "sql=m.db"}, dir.path()).exitCode, 0);
    struct stat status {};
    ASSERT_EQ(::lstat(dir.file("in/new.bdk").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(readFile(dir.file("in/new.bdk")), crlf("*NODE\n7, 1.0, 2.0, 3.0\n"));
    EXPECT_EQ(readFile(dir.file("in/kept.bdk")), "kept\n");
    EXPECT_EQ(log(),
              (std::vector<std::string>{
                  "1 The output file '" + dir.file("in/new.bdk") +
                      "' is a symbolic link: the written deck replaces the link, the file it points to "
                      "is not changed.",
                  "1 Cannot find Node 7 in the database. Original Node will be preserved."}));
}

struct FilterCase {
    const char* what;
    const char* cards;
    const char* deck;    // included by the main deck
    const char* written; // the copy of the included deck, with LF for CR LF
    std::vector<std::string> messages;
};

const FilterCase kFilters[] = {
    {"elastic constants without their material",
     "ELASTIC,INCLUDE",
     "*Material, name=STEEL\n*Elastic\n200000, 0.3\n",
     "*Material, name=STEEL\n*ELASTIC\n200000, 0.3\n",
     {"1 The card filter selects ELASTIC without MATERIAL: ELASTIC cards are written as read, without values "
      "from the database."}},
    {"nodes without their part",
     "node,include",
     "*Part, name=P1\n*Node\n7, 1.0, 2.0, 3.0\n*End Part\n",
     "*Part, name=P1\n*NODE\n7, 1.0, 2.0, 3.0\n*End Part\n",
     {"1 The card filter selects NODE without PART and INSTANCE: NODE cards whose part is not known are "
      "written as read, without values from the database.",
      "1 Cannot find Node 7 in the database. Original Node will be preserved."}},
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.what;
}

class CardFilter : public UpdateBesideInput, public testing::WithParamInterface<FilterCase> {};

TEST_P(CardFilter, SaysWhenACardLacksTheCardItBelongsTo) {
    writeFile(dir.file("in/main.bdk"), "*INCLUDE, INPUT=part.inp\n");
    writeFile(dir.file("in/part.inp"), GetParam().deck);
    const auto run = runUpdater(
        {"out=out/new.bdk", "inp=in/main.bdk", "sql=m.db", std::string("cards=") + GetParam().cards},
        dir.path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out/part.inp")), crlf(GetParam().written));
    EXPECT_EQ(log(), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, CardFilter, testing::ValuesIn(kFilters),
                         [](const auto& info) { return testName(info.param.what); });

} // namespace
} // namespace updatertest
