// Process and thread queries through /proc, and the identification of this library.
#include <krSystem/SystemInfo.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct TaskStatus {
    bool exists = false;
    char state = '?';
    long threadGroup = -1;
};

// The "State:" and "Tgid:" lines of a /proc status file; /proc/<tid>/status answers for any thread.
TaskStatus readStatus(const std::string& path) {
    TaskStatus status;
    std::ifstream file(path);
    if (!file)
        return status;
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("State:", 0) == 0) {
            const auto letter = line.find_first_not_of(" \t", 6);
            if (letter != std::string::npos)
                status.state = line[letter];
        } else if (line.rfind("Tgid:", 0) == 0) {
            status.threadGroup = std::strtol(line.c_str() + 5, nullptr, 10);
        }
    }
    status.exists = status.state != '?';
    return status;
}

// A zombie or a dead task has ended, as a Windows process whose exit code is no longer STILL_ACTIVE.
bool isLive(const TaskStatus& status) {
    return status.exists && status.state != 'Z' && status.state != 'X';
}

bool validId(uint32_t id) {
    return id != 0 && id <= 0x7fffffffu;
}

} // namespace

extern "C" {

uint32_t krGetCurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

bool krIsProcessRunning(uint32_t pid) {
    if (!validId(pid))
        return false;
    const TaskStatus status = readStatus("/proc/" + std::to_string(pid) + "/status");
    // A thread id is not a process id.
    return isLive(status) && status.threadGroup == static_cast<long>(pid);
}

bool krIsThreadRunning(uint32_t tid) {
    return validId(tid) && isLive(readStatus("/proc/" + std::to_string(tid) + "/status"));
}

bool krIsThreadInProcessRunning(uint32_t pid, uint32_t tid) {
    if (!krIsProcessRunning(pid) || !validId(tid))
        return false;
    return isLive(readStatus("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status"));
}

const char* krBuildId() {
    return "5a1c0e37";
}

const char* krLibVersion() {
    return "3.02.0";
}

void krExplore() {}

} // extern "C"
