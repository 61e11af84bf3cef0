// The interrupt handlers. They use only async-signal-safe calls on state that is written before
// they are armed: a fixed path buffer and two atomics.
#include <brtm/mesh/drv/InterruptCleanup.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brtm::mesh::drv {

namespace {

std::array<char, 4096> gPath{};
std::atomic<bool> gArmed{false};
std::atomic<pid_t> gChild{0};

constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction gPrevious[2];
std::atomic<bool> gInstalled{false};

extern "C" void onInterrupt(int signal) {
    if (const pid_t child = gChild.load(); child > 0) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (gArmed.load() && ::unlink(gPath.data()) != 0)
        ::rmdir(gPath.data());
    for (std::size_t i = 0; i < 2; ++i)
        if (kSignals[i] == signal)
            ::sigaction(signal, &gPrevious[i], nullptr);
    ::raise(signal);
}

// Once per process. A signal that the process was started to ignore (a background job of a
// script ignores SIGINT) stays ignored.
void installHandlers() {
    if (gInstalled.exchange(true))
        return;
    for (std::size_t i = 0; i < 2; ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        gPrevious[i] = current;
        if (current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = onInterrupt;
        sigemptyset(&handler.sa_mask);
        for (const int other : kSignals)
            sigaddset(&handler.sa_mask, other);
        ::sigaction(kSignals[i], &handler, nullptr);
    }
}

} // namespace

TemporaryFile::TemporaryFile(std::string path) : path_(std::move(path)) {
    if (path_.size() >= gPath.size())
        return; // cannot be armed; the destructor still removes it
    std::memcpy(gPath.data(), path_.c_str(), path_.size() + 1);
    installHandlers();
    gArmed = true;
}

TemporaryFile::~TemporaryFile() {
    removePath(path_);
    gArmed = false;
}

WatchedChild::WatchedChild(pid_t pid) {
    gChild = pid;
}

WatchedChild::~WatchedChild() {
    gChild = 0;
}

bool removePath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return true;
    return ::unlink(path.c_str()) == 0 || ::rmdir(path.c_str()) == 0;
}

} // namespace brtm::mesh::drv
