// Turning a name from a caller into one file name: a name of plain characters ([A-Za-z0-9._-], not
// starting with '.') that fits stays as it is; any other name becomes "~" and a hash of it, so it can
// neither reach outside its directory nor clash with a plain name.
#pragma once

#include <cstddef>
#include <string>

namespace sys {

std::string safeFileName(const std::string& name, size_t longest);

} // namespace sys
