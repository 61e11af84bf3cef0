// Statement texts of the inserters.
#include "Inserter.h"

#include <cstdio>

namespace plm::drv::abq {

std::string withLetter(const char* format, char letter) {
    char text[4096] = {};
    std::snprintf(text, sizeof text, format, letter);
    return text;
}

} // namespace plm::drv::abq
