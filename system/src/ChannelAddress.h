// Where a channel lives: its socket and lock files in the per-user channel directory. The directory
// is $XDG_RUNTIME_DIR/krsystem, else /tmp/krsystem-<uid>, mode 0700, and is verified with lstat
// (ours, a directory, not a link, mode 0700) before every use. It holds channel files only.
#pragma once

#include <optional>
#include <string>

namespace sys {

struct ChannelPaths {
    std::string socket; // "<directory>/<file name>.sock"
    std::string lock;   // "<directory>/<file name>.lock", held by the live server
};

// Null when the directory cannot be made or fails the check; then problem, when given, says why.
std::optional<std::string> channelDirectory(bool create, std::string* problem = nullptr);
// A safe file name (SafeName.h) short enough for a socket address.
std::string channelFileName(const std::string& name, const std::string& directory);
std::optional<ChannelPaths> channelPaths(const std::string& name, bool create,
                                         std::string* problem = nullptr);

} // namespace sys
