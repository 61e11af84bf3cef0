// Task states from the "State:" and "Tgid:" lines of /proc status files, and process start times.
#include "TaskStatus.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace sys {

namespace {

struct Status {
    char state = '?';
    long threadGroup = -1;
};

Status readStatus(const std::string& path) {
    Status status;
    std::ifstream file(path);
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
    return status;
}

bool isLive(const Status& status) {
    return status.state != '?' && status.state != 'Z' && status.state != 'X';
}

bool validId(uint32_t id) {
    return id != 0 && id <= 0x7fffffffu;
}

std::string taskDirectory(uint32_t pid) {
    return "/proc/" + std::to_string(pid) + "/task/";
}

} // namespace

bool taskIsLive(uint32_t pid, uint32_t tid) {
    return validId(pid) && validId(tid) &&
           isLive(readStatus(taskDirectory(pid) + std::to_string(tid) + "/status"));
}

bool processIsLive(uint32_t pid) {
    if (!validId(pid))
        return false;
    const Status leader = readStatus("/proc/" + std::to_string(pid) + "/status");
    if (leader.threadGroup != static_cast<long>(pid)) // gone, or the id of a thread, not of a process
        return false;
    if (isLive(leader))
        return true;
    struct Closer {
        void operator()(DIR* directory) const { closedir(directory); }
    };
    std::unique_ptr<DIR, Closer> tasks(opendir(taskDirectory(pid).c_str()));
    while (tasks) {
        const dirent* entry = readdir(tasks.get());
        if (!entry)
            break;
        if (entry->d_name[0] != '.' && isLive(readStatus(taskDirectory(pid) + entry->d_name + "/status")))
            return true;
    }
    return false;
}

uint64_t processStartTime(uint32_t pid) {
    if (!validId(pid))
        return 0;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The command name in parentheses may hold blanks and parentheses itself: count from the last ')'.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    // The start time is field 22 of the line; the state after the name is field 3.
    for (int number = 3; number <= 22; ++number)
        if (!(fields >> field))
            return 0;
    return std::strtoull(field.c_str(), nullptr, 10);
}

bool threadIsLive(uint32_t tid) {
    // /proc/<tid> answers for any thread, also one that is not a process's main thread.
    return validId(tid) && isLive(readStatus("/proc/" + std::to_string(tid) + "/status"));
}

} // namespace sys
