// The per-user channel directory and the file names of a channel in it.
#include "ChannelAddress.h"

#include "SafeName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sys {

namespace {

// Turns a channel name into its socket and lock paths. channelPaths gets the directory from
// channelDirectory, which picks it, makes it on request and has privateDirectoryProblem check it,
// and then appends a file name cut to the space a socket address leaves. A refusal comes back as
// nullopt, with the reason in the caller's string if one was given.
constexpr mode_t directoryMode = 0700;

// Empty when the directory is ours, private and no link; otherwise what is wrong with it.
std::string privateDirectoryProblem(const std::string& path, int mkdirError) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return "the channel directory '" + path + "' cannot be created: " + std::strerror(mkdirError);
    // lstat does not follow links, so a link would fail the directory test too; this earlier test
    // only gives the more exact message.
    if (S_ISLNK(info.st_mode))
        return "the channel directory '" + path + "' is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return "the channel directory '" + path + "' is not a directory";
    if (info.st_uid != geteuid())
        return "the channel directory '" + path + "' belongs to another user (uid " +
               std::to_string(info.st_uid) + ")";
    // The mask keeps the setuid, setgid and sticky bits, so a setgid directory of mode 02700 is
    // refused as well.
    if ((info.st_mode & 07777) != directoryMode) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "the channel directory '" + path + "' has mode " + mode + ", not 0700";
    }
    return {};
}

} // namespace

std::optional<std::string> channelDirectory(bool create, std::string* problem) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty or relative value counts as unset: a relative path would change with the working
    // directory.
    const std::string directory = runtime && runtime[0] == '/' ? std::string(runtime) + "/krsystem"
                                                               : "/tmp/krsystem-" + std::to_string(geteuid());
    // A directory made here gets its mode whatever the umask; one found is only checked.
    int mkdirError = ENOENT;
    if (create) {
        // An existing directory also ends in the else branch; its EEXIST is only reported if lstat
        // then fails.
        if (mkdir(directory.c_str(), directoryMode) == 0)
            chmod(directory.c_str(), directoryMode);
        else
            mkdirError = errno;
    }
    std::string wrong = privateDirectoryProblem(directory, mkdirError);
    if (!wrong.empty()) {
        if (problem)
            *problem = std::move(wrong);
        return std::nullopt;
    }
    return directory;
}

std::string channelFileName(const std::string& name, const std::string& directory) {
    constexpr size_t longestSuffix = 5; // ".sock", ".lock"
    const size_t room = sizeof(sockaddr_un::sun_path) - 1 - longestSuffix;
    // The comparison keeps the unsigned subtraction from wrapping. With a 108-byte sun_path, room
    // is 102, and a 23-character directory leaves 78 for the name.
    return safeFileName(name, room > directory.size() + 1 ? room - directory.size() - 1 : 0);
}

std::optional<ChannelPaths> channelPaths(const std::string& name, bool create, std::string* problem) {
    const auto directory = channelDirectory(create, problem);
    if (!directory)
        return std::nullopt;
    const std::string base = *directory + "/" + channelFileName(name, *directory);
    // Needed for a directory so long that no name limit helps: a base of 102 passes, 103 leaves no
    // byte for the terminator.
    if (base.size() + 5 >= sizeof(sockaddr_un::sun_path)) {
        if (problem)
            *problem = "the channel directory '" + *directory + "' is too long a path for a socket";
        return std::nullopt;
    }
    return ChannelPaths{base + ".sock", base + ".lock"};
}

} // namespace sys
