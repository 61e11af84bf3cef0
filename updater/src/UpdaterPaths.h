// The deck updater's own path utilities: whether an entry exists, creating a directory chain and
// making a path absolute against the current directory. The shared helpers of <brtm/PathHelpers.h>
// do the cleaning and joining; '/' is the separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plm::drv::abq {

// True when the file system reports an entry (file or directory) at the path.
bool fileExists(const std::string& path);

// Creates every directory of the chain, from the first '/' on; prefixes that exist or cannot be
// made are passed over. True when at least one directory was created; each one created is added to
// made when it is given.
bool makeDirectories(std::string_view path, std::vector<std::string>* made = nullptr);

// The path made absolute against the current directory; empty for an empty text, unchanged when
// it is absolute already or the current directory cannot be read.
std::string absolutePath(std::string_view path);

// The same file reached by both paths (device and inode); false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

} // namespace plm::drv::abq
