// What an interrupted run must not leave behind: the temporary model database and the importer
// child. While a TemporaryFile lives, SIGINT and SIGTERM first kill the watched child's process group
// and remove the file, then end the process as the signal would have.
#pragma once

#include <string>
#include <sys/types.h>

namespace brtm::mesh::drv {

class TemporaryFile {
public:
    // The file need not exist yet. One at a time per process.
    explicit TemporaryFile(std::string path);
    // Removes the file (a directory of that name too).
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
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
