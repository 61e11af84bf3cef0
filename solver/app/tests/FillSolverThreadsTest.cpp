// The thread count of fillSolver as the operating system sees it: with cpus=1 a run keeps one thread
// busy at a time (the CPU times of its threads, read from /proc while it runs), and the OpenMP
// runtime starts with the limit, the count and the passive wait that the command line asks for.
#include "DeckTexts.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace decktest;

const std::string kSolver = testkit::buildPath("bin/fillSolver");

// A square plate of n x n cells, 0.2 m wide, of four-node shells or of triangles (two per cell),
// with its gate at the centre node.
std::string plateDeck(int n, bool triangles, const std::string& solver, const std::string& extra) {
    const double h = 0.2 / n;
    std::ostringstream deck;
    deck << "*NODE\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            deck << 1 + i + (n + 1) * j << ", " << number((i - n / 2) * h) << ", " << number((j - n / 2) * h)
                 << ", 0\n";
    deck << "*ELEMENT, TYPE=" << (triangles ? "S3" : "S4") << ", ELSET=PLATE\n";
    int e = 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = 1 + i + (n + 1) * j;
            if (triangles) {
                deck << e++ << ", " << a << ", " << a + 1 << ", " << a + n + 2 << "\n";
                deck << e++ << ", " << a << ", " << a + n + 2 << ", " << a + n + 1 << "\n";
            } else {
                deck << e++ << ", " << a << ", " << a + 1 << ", " << a + n + 2 << ", " << a + n + 1 << "\n";
            }
        }
    deck << nodeSet("GATE", {1 + n / 2 + (n + 1) * (n / 2)}) << shellPreform("PLATE", 0.004);
    deck << "*STEP, NAME=Fill, SOLVER=" << solver
         << "\n*RESIN\n0.1\n*VACUUMPRESSURE\n0\n*INLETGATE, TYPE=PRESSURE, NSET=GATE\n2e5\n"
         << extra << "*WRITER, TYPE=NATIVE, FILLINTERVAL=0.25\nDEFAULT\n";
    return deck.str();
}

// utime + stime of every thread of the process, in clock ticks.
std::map<std::string, long> threadTimes(pid_t pid) {
    std::map<std::string, long> times;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (!tasks)
        return times;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(folder + "/" + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        // Fields 14 and 15 of the line; the first after the name is field 3.
        for (int k = 3; k <= 15 && fields >> field; ++k) {
            if (k == 14)
                utime = std::stol(field);
            if (k == 15)
                stime = std::stol(field);
        }
        times[entry->d_name] = utime + stime;
    }
    closedir(tasks);
    return times;
}

struct Sampling {
    int exitCode = -1;
    int windows = 0;     // sampling windows of 100 ms
    int busyWindows = 0; // windows in which some thread ran for 30 ms or more
    int crowded = 0;     // windows in which two threads did
    std::size_t mostThreads = 0;
};

// Runs fillSolver in the directory and samples its threads' CPU times until it ends.
Sampling sampleRun(const std::string& dir, const std::vector<std::string>& words) {
    std::vector<std::string> args{kSolver};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Sampling s;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kSolver.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return s;
    const long busy = std::max(1L, 3 * sysconf(_SC_CLK_TCK) / 100);
    std::map<std::string, long> previous = threadTimes(pid);
    for (int status = 0;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::map<std::string, long> now = threadTimes(pid);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            s.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        int busyThreads = 0;
        for (const auto& [task, ticks] : now) {
            const auto before = previous.find(task);
            if (ticks - (before == previous.end() ? 0 : before->second) >= busy)
                ++busyThreads;
        }
        ++s.windows;
        s.busyWindows += busyThreads > 0 ? 1 : 0;
        s.crowded += busyThreads > 1 ? 1 : 0;
        s.mostThreads = std::max(s.mostThreads, now.size());
        previous = now;
    }
    return s;
}

struct ThreadCase {
    const char* name;
    std::string deck;
};

TEST(FillSolverThreads, ACpusOneRunKeepsOneThreadBusyAtATime) {
    // The level-set solver's velocity extension factorises with CHOLMOD, whose supernodal code opens
    // teams of its own; the control-volume fill of the same mesh size runs its update path.
    const ThreadCase cases[] = {
        {"control volume", plateDeck(70, false, "CONTROLVOLUME", "")},
        {"level set", plateDeck(120, true, "LEVELSET", "*TERMINATOR, TYPE=MaxIteration\n15\n")},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        testkit::writeFile(dir.file("plate.bdk"), c.deck);
        const Sampling s = sampleRun(dir.path(), {"inp=plate.bdk", "cpus=1"});
        ASSERT_EQ(s.exitCode, 0);
        ASSERT_GE(s.busyWindows, 2) << "the run must last long enough to be sampled";
        EXPECT_EQ(s.crowded, 0) << "of " << s.windows << " windows; most threads at once: " << s.mostThreads;
    }
}

// The runtime's own report of what it read from the environment at its start.
std::string runtimeSettings(const std::vector<std::string>& words, std::map<std::string, std::string> env) {
    testkit::TempDir dir;
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    options.setEnv = std::move(env);
    options.setEnv["OMP_DISPLAY_ENV"] = "verbose";
    return testkit::runProgram(kSolver, words, options).err;
}

TEST(FillSolverThreads, TheRuntimeStartsWithTheCountTheLimitAndAPassiveWait) {
    // The deck does not exist: the run ends in its start-up, after the runtime has started.
    const std::string three = runtimeSettings({"inp=missing.bdk", "CPUS=3"}, {});
    EXPECT_NE(three.find("OMP_NUM_THREADS = '3'"), std::string::npos) << three;
    EXPECT_NE(three.find("OMP_THREAD_LIMIT = '3'"), std::string::npos) << three;
    EXPECT_NE(three.find("GOMP_SPINCOUNT = '0'"), std::string::npos) << three;
    // cpus wins over the user's own count; without cpus the runtime keeps its default count.
    const std::string overridden = runtimeSettings({"inp=missing.bdk", "cpus=2"}, {{"OMP_NUM_THREADS", "7"}});
    EXPECT_NE(overridden.find("OMP_NUM_THREADS = '2'"), std::string::npos) << overridden;
    const std::string kept = runtimeSettings({"inp=missing.bdk"}, {{"OMP_NUM_THREADS", "7"}});
    EXPECT_NE(kept.find("OMP_NUM_THREADS = '7'"), std::string::npos) << kept;
    EXPECT_NE(kept.find("GOMP_SPINCOUNT = '0'"), std::string::npos) << kept;
    // A user who asks for spinning workers gets them.
    const std::string active = runtimeSettings({"inp=missing.bdk"}, {{"OMP_WAIT_POLICY", "ACTIVE"}});
    EXPECT_NE(active.find("OMP_WAIT_POLICY = 'ACTIVE'"), std::string::npos) << active;
    // A refused count changes nothing and is reported as before.
    testkit::TempDir dir;
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    const auto refused = testkit::runProgram(kSolver, {"inp=missing.bdk", "cpus=0"}, options);
    EXPECT_EQ(refused.exitCode, 255);
    EXPECT_NE(refused.out.find("Wrong 'cpus' parameter. Expected a positive integer."), std::string::npos);
}

} // namespace
