// Child processes: argv from the command-line text, the environment rules, start through the
// launcher, and watching the child through a pidfd, so that it is reaped only when the object goes
// and its pid and group id are never reused under us.
#include "krProcess.h"

#include "ChildLauncher.h"
#include "CommandLine.h"
#include "Deadline.h"

#include "Pidfd.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

IProcess::~IProcess() = default;

namespace {

// The parent's working directory holds for a relative program path, also when the child is given
// another one.
std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::unique_ptr<char, decltype(&std::free)> directory(getcwd(nullptr, 0), &std::free);
    return directory ? std::string(directory.get()) + "/" + path : path;
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program named without a '/' is searched in this process's PATH, as the shells do.
std::string findProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return absolutePath(name);
    const char* path = std::getenv("PATH");
    const std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    for (;;) {
        const size_t end = directories.find(':', begin);
        const std::string directory = directories.substr(begin, end - begin);
        const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        if (isExecutableFile(candidate))
            return absolutePath(candidate);
        if (end == std::string::npos)
            return {};
        begin = end + 1;
    }
}

void addParentEnvironment(std::map<std::string, std::string>& variables) {
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        std::string name = text.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
        variables.emplace(std::move(name), std::move(value)); // a variable set on the process wins
    }
}

} // namespace

krProcess::krProcess(const char* application, const char* commandLine)
    : application_(application ? application : ""), commandLine_(commandLine ? commandLine : "") {}

krProcess::~krProcess() {
    if (!started())
        return;
    // The whole group, as closing the job does; the group id cannot be reused while the child is
    // unreaped.
    ::kill(-processId_, SIGKILL);
    sys::signalPidfd(pidfd_.get(), SIGKILL);
    while (waitpid(processId_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int32_t krProcess::status() {
    if (status_ == PROCESS_RUNNING && observeEnd(0))
        status_ = PROCESS_ENDED;
    return status_;
}

uint32_t krProcess::processId() {
    return static_cast<uint32_t>(processId_);
}

bool krProcess::start() {
    if (started())
        return false;
    try {
        sys::LaunchRequest request;
        request.arguments = sys::splitCommandLine(commandLine_);
        request.program = application_.empty()
                              ? findProgram(request.arguments.empty() ? std::string() : request.arguments[0])
                              : absolutePath(application_);
        if (request.arguments.empty())
            request.arguments.push_back(request.program);
        request.workingDirectory = workingDirectory_;
        if (!variables_.empty() || isolated_) {
            // Merged into a copy: a failed start leaves the variables as they were set.
            auto variables = variables_;
            if (!isolated_)
                addParentEnvironment(variables);
            std::vector<std::string> block;
            for (const auto& [name, value] : variables)
                block.push_back(name + "=" + value);
            request.environment = std::move(block);
        }
        sys::LaunchedChild child;
        if (!request.program.empty())
            child = sys::launchChild(request);
        if (child.pid == 0) {
            status_ = PROCESS_ENDED;
            return false;
        }
        processId_ = child.pid;
        pidfd_ = std::move(child.pidfd);
        exitCode_ = -1;
        status_ = PROCESS_RUNNING;
        variables_.clear();
        return true;
    } catch (...) {
        status_ = PROCESS_ENDED;
        return false;
    }
}

int32_t krProcess::kill() {
    if (started() && !observeEnd(0)) {
        sys::signalPidfd(pidfd_.get(), SIGKILL);
        observeEnd(1000);
    }
    return status();
}

bool krProcess::wait(int32_t timeoutMs) {
    return !started() || observeEnd(timeoutMs);
}

bool krProcess::observeEnd(int32_t timeoutMs) {
    if (exitCode_ >= 0)
        return true;
    const sys::Deadline deadline(timeoutMs);
    pollfd watch{pidfd_.get(), POLLIN, 0};
    int ready;
    do
        ready = poll(&watch, 1, deadline.pollTimeout());
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    siginfo_t info{};
    if (waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == 0)
        return true; // ended, but reaped by someone else: the code is lost
    exitCode_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

bool krProcess::setWorkingDirectory(const char* directory) {
    if (!directory)
        return false;
    workingDirectory_ = directory;
    return true;
}

bool krProcess::setEnvironmentVariable(const char* name, const char* value) {
    if (started() || !name || !value || !*name || std::strchr(name, '='))
        return false;
    variables_[name] = value;
    return true;
}

void krProcess::clearEnvironment() {
    variables_.clear();
}

bool krProcess::setIsolatedEnvironment(bool isolated) {
    if (started())
        return false;
    isolated_ = isolated;
    return true;
}

bool krProcess::setNewConsole(bool newConsole) {
    if (started())
        return false;
    newConsole_ = newConsole;
    return true;
}

int32_t krProcess::exitCode() {
    observeEnd(0);
    return exitCode_;
}

extern "C" IProcess* krCreateProcess(const char* application, const char* commandLine) {
    try {
        return new krProcess(application, commandLine);
    } catch (...) {
        return nullptr;
    }
}
