// The fixed-width number format of the text result files: at least eight characters, left-aligned,
// a fixed form where it fits and keeps the value, otherwise a compact exponent form without the
// letter e ("1.2346+7", "1.-9").
#pragma once

#include <iosfwd>
#include <string>

namespace brtm::fem::drv {

// The text, blank-filled to eight characters. NaN and infinities give "NaN", "Inf" and "-Inf".
std::string fixedWidthText(double x);
void writeFixedWidth(std::ostream& out, double x);

// Leading '0's removed, then trailing '0's unless the text holds an exponent ('e', 'E', or a sign
// after its first character).
std::string stripZeros(std::string text);
// The compact exponent form, blank-filled to eight characters.
std::string compactExponent(double x);

} // namespace brtm::fem::drv
