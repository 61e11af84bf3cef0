// Starts a program with posix_spawn, its standard output and error captured in temporary files,
// and waits for it with a time limit.
#include <testkit/ProgramRun.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a child process to its end or its time limit and returns its exit code and output. The
// child's streams go to files rather than pipes, so a child that writes much cannot block on a
// full pipe while the parent only polls waitpid. The files are read once the child has been
// reaped, and before the TempDir that holds them is destroyed.
extern char** environ;

namespace testkit {

namespace {
std::vector<std::string> buildEnvironment(const RunOptions& options) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // Splits at the first equals sign, so "A=b=c" gives A the value "b=c"; an entry without
        // one is dropped.
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Names are removed before the new ones are set, so a name in both lists ends up set.
    for (const auto& name : options.unsetEnv)
        variables.erase(name);
    for (const auto& [name, value] : options.setEnv)
        variables[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

// The result points into the strings of texts, which must outlive it and stay unchanged until
// posix_spawn returns. The null pointer at the end marks the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}
} // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    TempDir capture;
    const std::string outPath = capture.file("out"), errPath = capture.file("err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so the capture files are opened before the
    // directory changes and a relative $TMPDIR still resolves.
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child lead a new group whose id is its pid; kill(-pid) below relies on
    // this to reach the child's own children too.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = buildEnvironment(options);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(envp);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            // Reaps the killed child, leaving no zombie and filling in status for the exit code.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Follows the shell's convention: a child ended by SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::string buildPath(const std::string& relative) {
    return std::string(KR_BUILD_ROOT) + "/" + relative;
}

std::string sourcePath(const std::string& relative) {
    return std::string(KR_SOURCE_ROOT) + "/" + relative;
}

} // namespace testkit
