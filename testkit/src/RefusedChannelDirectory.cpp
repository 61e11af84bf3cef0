// A channel directory made ahead of time by another user, or open to others.
#include <testkit/RefusedChannelDirectory.h>

#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

std::string makeRefusedChannelDirectory(const std::string& runtime) {
    const std::string directory = runtime + "/krsystem";
    if (::mkdir(directory.c_str(), 0700) != 0)
        return "";
    // Without root to play another user, a mode that is not private.
    if (::geteuid() == 0)
        return ::chown(directory.c_str(), 4321, 4321) == 0
                   ? "the channel directory '" + directory + "' belongs to another user (uid 4321)"
                   : "";
    return ::chmod(directory.c_str(), 0755) == 0
               ? "the channel directory '" + directory + "' has mode 0755, not 0700"
               : "";
}

} // namespace testkit
