// What an interrupted run must not leave behind: the temporary model database, the importer child
// and the log channel's files. While a TemporaryFile lives, the signals that end a run from a
// terminal or a pipe (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) first kill the watched child's
// process group, remove the file and the channel files, then end the process as the signal would
// have, also as pid 1 of a container, where a signal with its default action is ignored.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace brtm::mesh::drv {

class TemporaryFile {
public:
    enum class Creation { created, exists, link, failed };

    // Creates the file new and empty (O_CREAT | O_EXCL | O_NOFOLLOW) and arms the clean-up, with the
    // signals held in between, so that no signal leaves the file behind. Null when the file cannot be
    // made: outcome says why (errno in error for failed); a file or link of that name is left alone.
    static std::unique_ptr<TemporaryFile> create(const std::string& path, Creation& outcome, int& error);

    // Arms the clean-up for a file that need not exist yet. One at a time per process.
    explicit TemporaryFile(std::string path);
    // Removes the file (a directory of that name too).
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    void arm(std::string path) noexcept;

    std::string path_;
};

// A child whose process group an interrupt kills (and reaps) before the temporary file is removed,
// so that it cannot write the file again.
class WatchedChild {
public:
    explicit WatchedChild(pid_t pid);
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;
};

// Removes a file, or an empty directory of that name; true when nothing of that name is left.
bool removePath(const std::string& path);

} // namespace brtm::mesh::drv
