// The interrupt handlers. They use only async-signal-safe calls on state that is written before
// they are armed: a fixed path buffer and two atomics.
#include <brtm/mesh/drv/InterruptCleanup.h>

#include <krSystem/IChannel.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brtm::mesh::drv {

namespace {

std::array<char, 4096> gPath{};
std::atomic<bool> gArmed{false};
std::atomic<pid_t> gChild{0};

// What a terminal (interrupt, hang-up, quit), a kill and a reader that went away send.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t kSignalCount = std::size(kSignals);
struct sigaction gPrevious[kSignalCount];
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
    krRemoveChannelFiles();
    bool endsProcess = false;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) {
            ::sigaction(signal, &gPrevious[i], nullptr);
            endsProcess = gPrevious[i].sa_handler == SIG_DFL;
        }
    // Delivered at once with its default action. Pid 1 of a PID namespace (a container) ignores a
    // signal it has no handler for, and would go on importing: it ends as the signal would end it.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    if (endsProcess)
        ::_exit(128 + signal);
}

// Once per process. A signal that the process was started to ignore (a background job of a
// script ignores SIGINT) stays ignored.
void installHandlers() {
    if (gInstalled.exchange(true))
        return;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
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

// Holds the clean-up signals of the calling thread while it lives; a signal that came meanwhile is
// delivered when it goes.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kSignals)
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace

std::unique_ptr<TemporaryFile> TemporaryFile::create(const std::string& path, Creation& outcome, int& error) {
    error = 0;
    outcome = Creation::failed;
    // Everything that allocates comes first: once the file exists, nothing may throw before it is
    // armed.
    auto file = std::make_unique<TemporaryFile>(std::string());
    std::string armedPath = path;
    const SignalsHeld held;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = errno;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0)
            outcome = S_ISLNK(info.st_mode) ? Creation::link : Creation::exists;
        return nullptr; // unarmed: another run's file or link stays
    }
    ::close(fd);
    outcome = Creation::created;
    file->arm(std::move(armedPath));
    return file;
}

TemporaryFile::TemporaryFile(std::string path) {
    arm(std::move(path));
}

void TemporaryFile::arm(std::string path) noexcept {
    path_ = std::move(path);
    if (path_.empty() || path_.size() >= gPath.size())
        return; // cannot be armed; the destructor still removes it
    std::memcpy(gPath.data(), path_.c_str(), path_.size() + 1);
    installHandlers();
    gArmed = true;
}

TemporaryFile::~TemporaryFile() {
    if (path_.empty())
        return;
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
