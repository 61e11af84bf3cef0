// The interrupt handlers of the updater. The lists of watched paths change only while SIGINT and
// SIGTERM are blocked, so a handler always sees them whole; it uses only unlink, rmdir, sigaction
// and raise on them.
#include "InterruptCleanup.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace plm::drv::abq::interrupt {

namespace {

// The order matches Watched::previous: index i is the same signal in both.
constexpr int kSignals[] = {SIGINT, SIGTERM};

struct Watched {
    // Owned C strings, which the handler can pass to unlink and rmdir without allocating.
    std::vector<char*> files;
    std::vector<char*> directories;
    struct sigaction previous[2];
    bool installed = false;

    // The handlers go before the lists they read.
    ~Watched() {
        if (installed)
            for (std::size_t i = 0; i < 2; ++i)
                ::sigaction(kSignals[i], &previous[i], nullptr);
    }
};

Watched& watched() {
    // Built by the first watch call, before a handler is installed, so the handler never
    // constructs it.
    static Watched instance;
    return instance;
}

extern "C" void onInterrupt(int signal) {
    const Watched& state = watched();
    for (char* file : state.files)
        ::unlink(file);
    // Last made first, so a nested directory goes before its parent. rmdir leaves a directory that
    // still holds something.
    for (auto directory = state.directories.rbegin(); directory != state.directories.rend(); ++directory)
        ::rmdir(*directory);
    // The earlier disposition is put back before raise. The signal is blocked while the handler
    // runs, so the raised one takes effect when it returns.
    for (std::size_t i = 0; i < 2; ++i)
        if (kSignals[i] == signal)
            ::sigaction(signal, &state.previous[i], nullptr);
    ::raise(signal);
}

void installHandlers(Watched& state) {
    if (state.installed)
        return;
    state.installed = true;
    for (std::size_t i = 0; i < 2; ++i) {
        ::sigaction(kSignals[i], nullptr, &state.previous[i]);
        // An ignored signal gets no handler and stays ignored.
        if (state.previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = onInterrupt;
        sigemptyset(&handler.sa_mask);
        // Both signals are blocked during the handler, so the second cannot interrupt the cleanup
        // of the first.
        for (const int other : kSignals)
            sigaddset(&handler.sa_mask, other);
        ::sigaction(kSignals[i], &handler, nullptr);
    }
}

void add(std::vector<char*>& list, const std::string& path) {
    // Copied before the signals are blocked; if memory runs out, the path is not watched.
    std::unique_ptr<char, decltype(&std::free)> copy(::strdup(path.c_str()), &std::free);
    if (!copy)
        return;
    const Deferred blocked;
    installHandlers(watched());
    // The copy is released only after push_back, so an exception there frees it.
    list.push_back(copy.get());
    copy.release();
}

void remove(std::vector<char*>& list, const std::string& path) {
    // Declared before the block, so the string is freed after the signals are let through, when no
    // list holds it.
    std::unique_ptr<char, decltype(&std::free)> found(nullptr, &std::free);
    const Deferred blocked;
    // Searched from the back: of equal paths, the one added last goes, one per call.
    const auto entry =
        std::find_if(list.rbegin(), list.rend(), [&](const char* item) { return path == item; });
    if (entry == list.rend())
        return;
    found.reset(*entry);
    // A reverse iterator's base() is one element further on, hence the step: for the last of three
    // entries this gives index 2.
    list.erase(std::next(entry).base());
}

} // namespace

// The earlier mask is saved so that these objects nest: the one in add() leaves the signals
// blocked if its caller had blocked them.
Deferred::Deferred() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : kSignals)
        sigaddset(&blocked, signal);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

Deferred::~Deferred() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void watchFile(const std::string& path) {
    add(watched().files, path);
}

void unwatchFile(const std::string& path) {
    remove(watched().files, path);
}

void watchDirectory(const std::string& path) {
    add(watched().directories, path);
}

void unwatchDirectory(const std::string& path) {
    remove(watched().directories, path);
}

} // namespace plm::drv::abq::interrupt
