// The per-user channel directory and the file names of a channel in it.
#include "ChannelAddress.h"

#include "SafeName.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sys {

namespace {

constexpr mode_t directoryMode = 0700;

bool isOurPrivateDirectory(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == directoryMode;
}

} // namespace

std::optional<std::string> channelDirectory(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string directory = runtime && runtime[0] == '/' ? std::string(runtime) + "/krsystem"
                                                               : "/tmp/krsystem-" + std::to_string(geteuid());
    // A directory made here gets its mode whatever the umask; one found is only checked.
    if (create && mkdir(directory.c_str(), directoryMode) == 0)
        chmod(directory.c_str(), directoryMode);
    if (!isOurPrivateDirectory(directory))
        return std::nullopt;
    return directory;
}

std::string channelFileName(const std::string& name, const std::string& directory) {
    constexpr size_t longestSuffix = 5; // ".sock", ".lock"
    const size_t room = sizeof(sockaddr_un::sun_path) - 1 - longestSuffix;
    return safeFileName(name, room > directory.size() + 1 ? room - directory.size() - 1 : 0);
}

std::optional<ChannelPaths> channelPaths(const std::string& name, bool create) {
    const auto directory = channelDirectory(create);
    if (!directory)
        return std::nullopt;
    const std::string base = *directory + "/" + channelFileName(name, *directory);
    if (base.size() + 5 >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return ChannelPaths{base + ".sock", base + ".lock"};
}

} // namespace sys
