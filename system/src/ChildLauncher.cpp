// The launcher thread and the fork + exec of a child. Between fork and exec the child only makes
// system calls: everything it needs is prepared in the parent beforehand.
#include "ChildLauncher.h"

#include "Pidfd.h"
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <new>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sys {

namespace {

struct ChildPlan {
    const char* program;
    std::vector<char*> argv;
    std::vector<char*> envp; // empty: inherited
    const char* workingDirectory;
};

std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (const auto& text : texts)
        result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

[[noreturn]] void failChild(int errorPipe) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(errorPipe, &error, sizeof error);
    _exit(127);
}

[[noreturn]] void runChild(const ChildPlan& plan, int errorPipe, pid_t parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) // the parent died before the signal was armed
        _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &byDefault, nullptr);
    if (plan.workingDirectory && chdir(plan.workingDirectory) != 0)
        failChild(errorPipe);
    // Handles are not inherited: only the standard descriptors survive the exec.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    execve(plan.program, plan.argv.data(), plan.envp.empty() ? environ : plan.envp.data());
    failChild(errorPipe);
}

LaunchedChild forkAndExec(const LaunchRequest& request) {
    ChildPlan plan{request.program.c_str(),
                   pointers(request.arguments),
                   {},
                   request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str()};
    if (request.environment)
        plan.envp = pointers(*request.environment);

    LaunchedChild child;
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        child.error = errno;
        return child;
    }
    FileDescriptor readEnd(errorPipe[0]), writeEnd(errorPipe[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        runChild(plan, writeEnd.get(), parent);
    writeEnd.reset();
    if (pid < 0) {
        child.error = errno;
        return child;
    }
    // Also here, so that the group exists before the caller may kill it.
    setpgid(pid, pid);
    int error = 0;
    ssize_t got;
    do
        got = read(readEnd.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    FileDescriptor pidfd(got == 0 ? openPidfd(pid) : -1);
    if (got != 0 || !pidfd.valid()) {
        child.error = got > 0 ? error : errno;
        if (got == 0)
            ::kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return child;
    }
    child.pid = pid;
    child.pidfd = std::move(pidfd);
    return child;
}

// Runs launches one at a time on its own thread, which is never joined: it ends with the process.
class Launcher {
public:
    Launcher() {
        std::thread([this] { serve(); }).detach();
    }

    LaunchedChild launch(const LaunchRequest& request) {
        Job job{&request, {}, false};
        std::unique_lock lock(mutex_);
        jobs_.push_back(&job);
        changed_.notify_all();
        changed_.wait(lock, [&] { return job.done; });
        return std::move(job.child);
    }

private:
    struct Job {
        const LaunchRequest* request;
        LaunchedChild child;
        bool done;
    };

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !jobs_.empty(); });
            Job* job = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            // An exception would end the process from this thread: no memory is a failed start.
            LaunchedChild child;
            try {
                child = forkAndExec(*job->request);
            } catch (const std::bad_alloc&) {
                child.error = ENOMEM;
            }
            lock.lock();
            job->child = std::move(child);
            job->done = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job*> jobs_;
};

} // namespace

LaunchedChild launchChild(const LaunchRequest& request) {
    static Launcher* launcher = new Launcher; // lives as long as the process, like its thread
    // The child's output must not overtake what this process has written before it.
    std::fflush(nullptr);
    return launcher->launch(request);
}

} // namespace sys
