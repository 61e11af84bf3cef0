// Numbers from deck and command-line texts. Integers are read as strtol reads them (leading white
// space, an optional sign, decimal digits; 0 without digits) and clamped to the 32-bit range instead
// of overflowing; decimals as atof reads them (0 for a text that does not begin with a number).
#pragma once

#include <cstdint>
#include <string_view>

namespace plm::drv::abq {

int32_t readInt32(std::string_view text);
// A null text reads as 0.
double readDouble(const char* text);

} // namespace plm::drv::abq
