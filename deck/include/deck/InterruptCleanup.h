// What a run that a signal ends must not leave behind: the temporary files and the directories it
// made, a child that could write them again and the log channel's files. While anything is watched,
// the signals that end a program from a terminal, a kill or a pipe (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE) first kill the watched child's process group, remove the watched files (the
// last watched first), then the watched directories that are empty (the last made first) and the
// channel files, and end the process as the signal would have, also as pid 1 of a container, where
// a signal with its default action is ignored. A signal that the process was started to ignore
// stays ignored. Shared by the solver's deck import and the deck updater.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <sys/types.h>

namespace plm::drv::abq {

namespace interrupt {
struct Entry;
}

// Holds the clean-up signals of the calling thread while it lives; a signal that came meanwhile is
// delivered when it goes. A path made and then watched within its life is never left behind by a
// signal that comes in between.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// A temporary file of this run: removed when the object goes, and by a signal before that.
class TemporaryFile {
public:
    enum class Creation { created, exists, link, failed };

    // Creates the file new and empty (O_CREAT | O_EXCL | O_NOFOLLOW) and watches it, with the
    // signals held in between. Null when the file cannot be made: outcome says why (errno in error
    // for failed); a file or link of that name is left alone.
    static std::unique_ptr<TemporaryFile> create(const std::string& path, Creation& outcome, int& error);
    // Creates a file of a name of its own: the pattern ends in "XXXXXX", which mkostemp replaces.
    // The file is open for writing in fd (close-on-exec, mode 0600). Null, with errno in error, when
    // none can be made.
    static std::unique_ptr<TemporaryFile> createUnique(const std::string& pattern, int& fd, int& error);

    // Watches a file that need not exist yet.
    explicit TemporaryFile(std::string path);
    // Removes the file (a directory of that name too), unless it was kept.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    // The file is no longer temporary (it was renamed into place): neither the destructor nor a
    // signal removes what has that name now.
    void keep() noexcept;

private:
    struct Unwatched {};
    TemporaryFile(std::string path, Unwatched);

    std::string path_;
    interrupt::Entry* entry_ = nullptr;
};

// A directory that a signal removes, when it is empty, while the object lives. The object neither
// makes nor removes it.
class WatchedDirectory {
public:
    explicit WatchedDirectory(const std::string& path);
    ~WatchedDirectory();
    WatchedDirectory(const WatchedDirectory&) = delete;
    WatchedDirectory& operator=(const WatchedDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    interrupt::Entry* entry_;
};

// A child whose process group a signal kills (and reaps) before the temporary files are removed,
// so that it cannot write them again. One at a time per process.
class WatchedChild {
public:
    explicit WatchedChild(pid_t pid);
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;
};

// Removes a file, or an empty directory of that name; true when nothing of that name is left.
bool removePath(const std::string& path);

} // namespace plm::drv::abq
