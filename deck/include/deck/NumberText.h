// Integers from deck and command-line texts, read as strtol reads them (leading white space, an
// optional sign, decimal digits; 0 without digits) and clamped to the 32-bit range instead of
// overflowing.
#pragma once

#include <cstdint>
#include <string_view>

namespace plm::drv::abq {

int32_t readInt32(std::string_view text);

} // namespace plm::drv::abq
