// The clean-up signal handlers and the list of watched paths they read. The list only grows: an
// entry, with its path, is complete before it is linked in, and neither changes nor goes after
// that, so a handler on any thread can walk it at any time with atomic loads; only an entry's state
// flips between watched and free. A free entry is taken again for the same kind and path. The
// handlers make only async-signal-safe calls.
#include <deck/InterruptCleanup.h>

#include <krSystem/IChannel.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plm::drv::abq {

namespace interrupt {

enum class Kind { file, directory };
enum State : int { kFree, kClaimed, kWatched };

struct Entry {
    Entry(Kind what, const std::string& name)
        : kind(what), length(name.size()), path(std::make_unique<char[]>(name.size() + 1)) {
        std::memcpy(path.get(), name.c_str(), name.size() + 1);
    }

    std::atomic<int> state{kClaimed};
    const Kind kind;
    const std::size_t length;
    const std::unique_ptr<char[]> path;
    Entry* next = nullptr;
    // In the list; only its owner of the moment reads it.
    bool linked = false;
};

} // namespace interrupt

namespace {

using interrupt::Entry;
using interrupt::Kind;

static_assert(std::atomic<Entry*>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "the handlers read these atomics");

std::atomic<Entry*> gWatched{nullptr};
std::atomic<pid_t> gChild{0};

// What a terminal (interrupt, hang-up, quit), a kill and a reader that went away send.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t kSignalCount = std::size(kSignals);
struct sigaction gPrevious[kSignalCount];
std::once_flag gInstalled;

void removeWatchedFiles() {
    for (Entry* entry = gWatched.load(std::memory_order_acquire); entry; entry = entry->next)
        if (entry->kind == Kind::file &&
            entry->state.load(std::memory_order_acquire) == interrupt::kWatched &&
            ::unlink(entry->path.get()) != 0)
            ::rmdir(entry->path.get());
}

// The last made first; a pass more while one removes anything, as an entry taken again keeps the
// place of its first watch.
void removeWatchedDirectories() {
    for (bool removed = true; removed;) {
        removed = false;
        for (Entry* entry = gWatched.load(std::memory_order_acquire); entry; entry = entry->next)
            if (entry->kind == Kind::directory &&
                entry->state.load(std::memory_order_acquire) == interrupt::kWatched &&
                ::rmdir(entry->path.get()) == 0)
                removed = true;
    }
}

void killWatchedChild() {
    const pid_t child = gChild.load();
    if (child <= 0)
        return;
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

extern "C" void onTerminatingSignal(int signal) {
    const int savedErrno = errno;
    killWatchedChild();
    removeWatchedFiles();
    removeWatchedDirectories();
    krRemoveChannelFiles();
    bool endsProcess = false;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) {
            ::sigaction(signal, &gPrevious[i], nullptr);
            endsProcess = gPrevious[i].sa_handler == SIG_DFL;
        }
    // Delivered at once with its default action. Pid 1 of a PID namespace (a container) ignores a
    // signal it has no handler for, and would go on: it ends as the signal would end it.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    if (endsProcess)
        ::_exit(128 + signal);
    errno = savedErrno;
}

// Once per process. A signal that the process was started to ignore (a background job of a script
// ignores SIGINT) stays ignored.
void installHandlers() {
    std::call_once(gInstalled, [] {
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction current {};
            ::sigaction(kSignals[i], nullptr, &current);
            gPrevious[i] = current;
            if (current.sa_handler == SIG_IGN)
                continue;
            struct sigaction handler {};
            handler.sa_handler = onTerminatingSignal;
            sigemptyset(&handler.sa_mask);
            for (const int other : kSignals)
                sigaddset(&handler.sa_mask, other);
            ::sigaction(kSignals[i], &handler, nullptr);
        }
    });
}

// An entry for the path, not yet watched: a free one of the list when reuse is allowed, else a new
// one outside the list. Everything that allocates or can throw is done here.
Entry* claim(Kind kind, const std::string& path, bool reuse) {
    installHandlers();
    if (reuse)
        for (Entry* entry = gWatched.load(std::memory_order_acquire); entry; entry = entry->next) {
            int expected = interrupt::kFree;
            if (entry->kind == kind && entry->length == path.size() && path == entry->path.get() &&
                entry->state.compare_exchange_strong(expected, interrupt::kClaimed))
                return entry;
        }
    // Never deleted once linked: a handler may be reading it.
    return new Entry(kind, path);
}

void watch(Entry* entry) noexcept {
    if (!entry->linked) {
        entry->linked = true;
        Entry* head = gWatched.load(std::memory_order_relaxed);
        do
            entry->next = head;
        while (!gWatched.compare_exchange_weak(head, entry, std::memory_order_release,
                                               std::memory_order_relaxed));
    }
    entry->state.store(interrupt::kWatched, std::memory_order_release);
}

void release(Entry* entry) noexcept {
    if (!entry)
        return;
    if (!entry->linked)
        delete entry;
    else
        entry->state.store(interrupt::kFree, std::memory_order_release);
}

} // namespace

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kSignals)
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

TemporaryFile::TemporaryFile(std::string path, Unwatched) : path_(std::move(path)) {}

TemporaryFile::TemporaryFile(std::string path) : path_(std::move(path)) {
    if (path_.empty())
        return;
    entry_ = claim(Kind::file, path_, true);
    watch(entry_);
}

std::unique_ptr<TemporaryFile> TemporaryFile::create(const std::string& path, Creation& outcome, int& error) {
    error = 0;
    outcome = Creation::failed;
    // Everything that allocates comes first: once the file exists, nothing may throw before it is
    // watched.
    std::unique_ptr<TemporaryFile> file(new TemporaryFile(path, Unwatched{}));
    Entry* entry = claim(Kind::file, path, true);
    const SignalsHeld held;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = errno;
        release(entry);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0)
            outcome = S_ISLNK(info.st_mode) ? Creation::link : Creation::exists;
        return nullptr; // unwatched: another run's file or link stays
    }
    ::close(fd);
    outcome = Creation::created;
    file->entry_ = entry;
    watch(entry);
    return file;
}

std::unique_ptr<TemporaryFile> TemporaryFile::createUnique(const std::string& pattern, int& fd, int& error) {
    error = 0;
    fd = -1;
    std::unique_ptr<TemporaryFile> file(new TemporaryFile(pattern, Unwatched{}));
    // A new entry: the name mkostemp chooses (as long as the pattern) is written into it before it is
    // linked.
    Entry* entry = claim(Kind::file, pattern, false);
    const SignalsHeld held;
    fd = ::mkostemp(file->path_.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        release(entry);
        return nullptr;
    }
    std::memcpy(entry->path.get(), file->path_.c_str(), entry->length + 1);
    file->entry_ = entry;
    watch(entry);
    return file;
}

TemporaryFile::~TemporaryFile() {
    if (!entry_)
        return;
    removePath(path_);
    release(entry_);
}

void TemporaryFile::keep() noexcept {
    release(entry_);
    entry_ = nullptr;
}

WatchedDirectory::WatchedDirectory(const std::string& path)
    : path_(path), entry_(claim(Kind::directory, path_, true)) {
    watch(entry_);
}

WatchedDirectory::~WatchedDirectory() {
    release(entry_);
}

WatchedChild::WatchedChild(pid_t pid) {
    installHandlers();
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

} // namespace plm::drv::abq
