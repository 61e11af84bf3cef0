// The table of live channel files and the sweep of dead ones. The table is fixed-size and read by
// a signal handler: a slot is filled before it is marked ready, and only ready slots are used there.
#include "ChannelFiles.h"

#include "FileDescriptor.h"

#include <krSystem/IChannel.h>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace sys {

namespace {

enum SlotState : int { freeSlot = 0, fillingSlot = 1, readySlot = 2 };

struct ChannelFileSlot {
    std::atomic<int> state{freeSlot};
    char socket[sizeof(sockaddr_un::sun_path)];
    char lock[sizeof(sockaddr_un::sun_path)];
};

constexpr int slotCount = 64;
ChannelFileSlot slots[slotCount];

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void removeIfDead(const std::string& base) {
    const std::string lockPath = base + ".lock";
    sys::FileDescriptor lock(open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat held, named;
    if (!lock.valid() || fstat(lock.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    // Ours while held: a server that now opens this lock file waits for it and then sees it unlinked.
    if (lstat(lockPath.c_str(), &named) != 0 || !sameFile(held, named))
        return;
    const std::string socketPath = base + ".sock";
    struct stat socket;
    if (lstat(socketPath.c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode))
        unlink(socketPath.c_str());
    unlink(lockPath.c_str());
}

} // namespace

int rememberChannelFiles(const std::string& socket, const std::string& lock) noexcept {
    if (socket.size() >= sizeof(ChannelFileSlot::socket) || lock.size() >= sizeof(ChannelFileSlot::lock))
        return -1;
    for (int i = 0; i < slotCount; ++i) {
        int expected = freeSlot;
        if (!slots[i].state.compare_exchange_strong(expected, fillingSlot))
            continue;
        std::memcpy(slots[i].socket, socket.c_str(), socket.size() + 1);
        std::memcpy(slots[i].lock, lock.c_str(), lock.size() + 1);
        slots[i].state = readySlot;
        return i;
    }
    return -1;
}

void forgetChannelFiles(int slot) noexcept {
    if (slot >= 0 && slot < slotCount)
        slots[slot].state = freeSlot;
}

void removeDeadChannelFiles(const std::string& directory) {
    const std::unique_ptr<DIR, DirectoryCloser> entries(opendir(directory.c_str()));
    if (!entries)
        return;
    std::vector<std::string> bases;
    while (const dirent* entry = readdir(entries.get())) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name.ends_with(".lock"))
            bases.push_back(directory + "/" + name.substr(0, name.size() - 5));
    }
    for (const std::string& base : bases)
        removeIfDead(base);
}

} // namespace sys

extern "C" void krRemoveChannelFiles() {
    for (sys::ChannelFileSlot& slot : sys::slots) {
        if (slot.state.load() != sys::readySlot)
            continue;
        unlink(slot.socket);
        unlink(slot.lock);
    }
}
