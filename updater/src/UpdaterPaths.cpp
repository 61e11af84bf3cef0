// Path utilities on POSIX calls.
#include "UpdaterPaths.h"

#include <brtm/PathHelpers.h>

#include <sys/stat.h>

namespace plm::drv::abq {

bool fileExists(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

bool makeDirectories(std::string_view path, std::vector<std::string>* made) {
    bool created = false;
    // Starting at 1 skips the root, and running up to size() takes in the last part: "/a/b" tries
    // "/a", then "/a/b".
    for (size_t position = 1; position <= path.size(); ++position) {
        if (position < path.size() && path[position] != '/')
            continue;
        std::string prefix(path.substr(0, position));
        // An existing directory fails here like any other error, so the loop just goes on; a
        // parent that could not be made lets its children fail too. The process's umask narrows
        // the mode.
        if (::mkdir(prefix.c_str(), 0777) == 0) {
            created = true;
            if (made)
                made->push_back(std::move(prefix));
        }
    }
    return created;
}

std::string absolutePath(std::string_view path) {
    if (path.empty())
        return {};
    if (path.starts_with('/'))
        return std::string(path);
    // Joined to an empty directory the path would name a file under the root instead.
    const std::string current = brtm::currentDirectory();
    if (current.empty())
        return std::string(path);
    return brtm::cleanJoinPath(current, path);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // stat follows links, so a link and the file it points to count as the same file.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace plm::drv::abq
